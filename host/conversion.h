// What the host does with a document: a folder of section files with their
// table of contents and sections.json, one file, the section tree, or the
// token stream (batch.h converts many).
#ifndef SECTEX_HOST_CONVERSION_H
#define SECTEX_HOST_CONVERSION_H

#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "host/allocator.h"
#include "host/export_module.h"
#include "host/failure.h"
#include "host/input_source.h"
#include "host/job_session.h"

namespace sectex::host {

struct ConversionReport {
  std::filesystem::path input;   // the input's name for messages (InputSource::DisplayName)
  std::filesystem::path output;  // the folder or file written
  Failure failure;
  std::vector<SectionInfo> sections;
  // The ids of the heading elements written, by anchor (untitled text has none).
  std::map<int32_t, std::string> headingIds;
  std::vector<std::string> images;  // the image files written, relative to the output folder
  std::vector<std::string> diagnostics;
  std::vector<std::string> warnings;  // what a user must hear of even when all went well
  AllocatorStats memory;
};

// Why both conversions below refuse settings asking for embedded images
// in a kind other than HTML (a usage failure).
inline constexpr const char *kEmbedImagesProblem = "--embed-images works with HTML output (-t html) only";

// With embedded images (settings.module.embedImages), images are data: URIs
// in the HTML and no image files are written.
// Writes index.<ext>, one file per section (section-001.<ext>, ...) with the
// section's notes, images/ and sections.json into outDir.
ConversionReport ConvertToDirectory(const ExportModule &module, const JobSettings &settings,
                                    const InputSource &input, const std::filesystem::path &outDir);

// Writes every section in order into one file; "-" is standard output. A
// regular file (or none) is staged and renamed into place; anything else (a
// device, a FIFO, /dev/stdout) is written in place; symlinks are followed.
// Images go to NAME_images/ beside a regular file NAME.ext, never over a
// file already there (none for the other kinds).
ConversionReport ConvertToFile(const ExportModule &module, const JobSettings &settings,
                               const InputSource &input, const std::filesystem::path &file);

// The title of a document: the title its properties give, its blanks
// folded, else the file name without its extension, else "document".
std::string DocumentTitle(const DocumentInfo &info, const InputSource &input);

// The section tree only, its titles tidied (TidyTitle).
ConversionReport ReadSectionTree(const ExportModule &module, const JobSettings &settings,
                                 const InputSource &input);

// The reader's token stream, one token a line.
Failure DumpTokens(const ExportModule &module, const JobSettings &settings, const InputSource &input,
                   std::ostream &out);

// Folder names for documents side by side: their stems, with -2, -3, ...
// for repeats.
std::vector<std::string> BatchFolderNames(const std::vector<std::filesystem::path> &inputs);

// sections.json of a report (with its format, charset and index file when
// index is given), or the JSON section tree of `sectex toc` (without).
std::string SectionsJson(const ConversionReport &report, const JobSettings &settings,
                         const std::string &index);

}  // namespace sectex::host

#endif
