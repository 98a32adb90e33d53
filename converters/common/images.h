// Images: the image token's fields, and the copy of the image into the
// output folder that a section file then refers to.
#ifndef SECTEX_CONVERTERS_COMMON_IMAGES_H
#define SECTEX_CONVERTERS_COMMON_IMAGES_H

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "converters/common/requests.h"
#include "converters/common/token_view.h"
#include "sectex/options.h"

namespace sectex::conv {

struct ImageToken {
  std::string name;  // a path, or the name of an object of the document
  uint32_t width = 0, height = 0, flags = 0;
  std::string alt;
};
// Null when the token's length cannot hold its fields.
std::optional<ImageToken> ParseImage(const TokenView &token);

struct PlacedImage {
  std::string reference;  // how the output refers to the copy; empty when not copied
  int32_t width = 0;      // twips, 0 when unknown
  int32_t height = 0;
  bool writeFailed = false;  // an image file could not be written: the document fails
};

class ImageSink;

class ImageExporter {
 public:
  // output_dir null: nothing is copied. prefix is put before file names.
  // embed: every image is referred to by a data: URI of its bytes, and
  // output_dir is not used. report (may be null) holds the byte budget and
  // receives the bytes written, the first write error and the images left out.
  ImageExporter(const Requests &requests, const char *outputDir, const char *prefix, bool embed,
                SxImageReport *report);
  // Asks the module for the image behind token, copies it once per source
  // (or embeds it) and releases the module's target again.
  PlacedImage Place(const uint8_t *token, const ImageToken &image);

 private:
  void Copy(sx_word *request, const ImageToken &image, PlacedImage &placed);
  // Hands the image's bytes to out; false when there are none to be had.
  bool Fetch(const sx_word *request, const ImageToken &image, ImageSink &out);
  // The image as a data: URI, SVG sanitised.
  std::optional<std::string> EmbedImage(const sx_word *request, const ImageToken &image);
  // Whether the document's budget, rather than the limit for one image,
  // bounds the next image.
  bool BudgetBound() const;
  // The copy's file name, named after the source with the extension of its
  // format.
  std::optional<std::string> CopyImage(const sx_word *request, const ImageToken &image);
  std::string SourceKey(const sx_word *request, const ImageToken &image) const;
  std::string UniqueFileName(const std::string &source, const char *extension);
  void WriteFailed(int error);
  uint64_t BytesLeft() const;

  const Requests &requests_;
  std::string outputDir_;
  std::string prefix_;
  bool embed_;
  bool enabled_;
  std::unordered_map<std::string, std::optional<std::string>> copies_;  // file names, by source
  std::unordered_set<std::string> fileNames_;
  std::unordered_map<std::string, int> nextSuffix_;  // by the first name of a stem
  SxImageReport *report_;
  int writeError_ = 0;
};

}  // namespace sectex::conv

#endif
