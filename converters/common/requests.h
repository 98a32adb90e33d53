// The converter's side of the module's request callback: every call passes
// the job address that Open received.
#ifndef SECTEX_CONVERTERS_COMMON_REQUESTS_H
#define SECTEX_CONVERTERS_COMMON_REQUESTS_H

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "sectex/converter.h"
#include "sectex/reader.h"

namespace sectex::conv {

// What a style record tells a converter: its name and the heading level
// that the job's heading styles give it (0: none, -1: never a heading).
struct StyleInfo {
  std::string name;
  int level = 0;
};

class Requests {
 public:
  Requests(ExportJob *job, SxConverterRequestFn request) : job_(job), request_(request) {}

  // Writes text (zero-terminated for the module's marker test).
  void Write(const std::string &text) const;
  // The text of link name id (negative: a detected address).
  std::optional<std::string> Name(int32_t id) const;
  std::optional<StyleInfo> Style(int32_t number) const;
  // The heading level of the section being rendered, 0 when none.
  int SectionLevel() const;
  // Image request 16: acquire (false) or release (true) the request record.
  void Image(sx_word *request, bool release) const;
  // Asks the reader to stream the bytes of an image held in the document.
  bool ReaderImageBytes(SxImageBytes *bytes) const;
  // The label that the document shows for footnote (kind 0) or endnote
  // (kind 1) id, in UTF-8, when the reader knows it.
  std::optional<std::string> ReaderNoteLabel(int32_t kind, int32_t id) const;
  // The id that the host gives the heading of the anchor being rendered,
  // told the target id of a bookmark in the heading (empty for none).
  std::optional<std::string> HeadingId(const std::string &bookmark) const;
  // The reader's number of the object that an image name reaches.
  std::optional<uint64_t> ReaderImagePart(const char *name) const;
  // Hands the host a chunk event record (sectex/host.h).
  void ChunkEvent(const sx_word *record) const;
  // The file that holds the target of internal link nameId, when it is not
  // the file being written; empty otherwise.
  std::string TargetFile(int32_t nameId) const;

 private:
  intptr_t Call(int32_t code, intptr_t p, intptr_t n) const { return request_(job_, code, p, n); }
  ExportJob *job_;
  SxConverterRequestFn request_;
};

}  // namespace sectex::conv

#endif
