#include "host/reader_lookup.h"

#include <zip.h>

#include <algorithm>
#include <cctype>
#include <fstream>

#include "sectex/export.h"

namespace sectex::host {
namespace {

bool StartsLikeZip(const std::filesystem::path &document) {
  std::ifstream in(document, std::ios::binary);
  char magic[4] = {};
  return in.read(magic, sizeof(magic)) && magic[0] == 'P' && magic[1] == 'K' && magic[2] == 3 &&
         magic[3] == 4;
}

bool ZipHolds(const std::filesystem::path &document, const char *entry) {
  int error = 0;
  zip_t *archive = zip_open(document.c_str(), ZIP_RDONLY, &error);
  if (!archive) return false;
  const bool found = zip_name_locate(archive, entry, 0) >= 0;
  zip_discard(archive);
  return found;
}

uint32_t FormatByContent(const std::filesystem::path &document) {
  if (StartsLikeZip(document) && ZipHolds(document, "word/document.xml")) return SX_FORMAT_DOCX;
  return SX_FORMAT_UNKNOWN;
}

uint32_t FormatByExtension(const std::filesystem::path &document) {
  std::string extension = document.extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (extension == ".docx" || extension == ".docm" || extension == ".dotx") return SX_FORMAT_DOCX;
  return SX_FORMAT_UNKNOWN;
}

}  // namespace

uint32_t DetectFormat(const std::filesystem::path &document) {
  const uint32_t byContent = FormatByContent(document);
  return byContent != SX_FORMAT_UNKNOWN ? byContent : FormatByExtension(document);
}

bool ReaderFor(uint32_t format, const std::filesystem::path &moduleDirectory, ReaderChoice &choice) {
  switch (format) {
    case SX_FORMAT_DOCX:
      choice.modulePath = (moduleDirectory / "docxread.so").string();
      choice.entryName = SX_READER_ENTRY_NAME;
      return true;
    default:
      return false;
  }
}

}  // namespace sectex::host
