// Which reader serves a document: first by content, then by extension.
#ifndef SECTEX_HOST_READER_LOOKUP_H
#define SECTEX_HOST_READER_LOOKUP_H

#include <cstdint>
#include <filesystem>
#include <string>

namespace sectex::host {

// A format number of export.h (SX_FORMAT_*); SX_FORMAT_UNKNOWN when no
// reader serves the document.
uint32_t DetectFormat(const std::filesystem::path &document);

struct ReaderChoice {
  std::string modulePath;  // <module dir>/docxread.so
  std::string entryName;   // SX_READER_ENTRY_NAME
};

// The reader of a format, or false for SX_FORMAT_UNKNOWN.
bool ReaderFor(uint32_t format, const std::filesystem::path &moduleDirectory, ReaderChoice &choice);

}  // namespace sectex::host

#endif
