// Which reader serves a document: first by its content, read from the
// job's input stream, then by the extension of its name, and plain text
// for content that is text but no other format.
#ifndef SECTEX_HOST_READER_LOOKUP_H
#define SECTEX_HOST_READER_LOOKUP_H

#include <cstdint>
#include <filesystem>
#include <string>

#include "host/file_streams.h"

namespace sectex::host {

// A format number of export.h (SX_FORMAT_*); SX_FORMAT_UNKNOWN when no
// reader serves the document. name may be empty (standard input, memory).
uint32_t DetectFormat(const InputStream &document, const std::filesystem::path &name);

// The format that the extension of a name stands for (any letter case:
// .docx/.docm/.dotx, .odt/.ott/.fodt, .txt/.text, ...), or SX_FORMAT_UNKNOWN.
uint32_t FormatByExtension(const std::filesystem::path &name);

struct ReaderChoice {
  std::string modulePath;  // <module dir>/docxread.so
  std::string entryName;   // SX_READER_ENTRY_NAME
};

// The reader of a format, or false for SX_FORMAT_UNKNOWN.
bool ReaderFor(uint32_t format, const std::filesystem::path &moduleDirectory, ReaderChoice &choice);

}  // namespace sectex::host

#endif
