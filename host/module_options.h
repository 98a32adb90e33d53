// The module's options as a host user sets them, and the records built from
// them for BeginJob: the ExportOptions words, the HeadingStyle records and
// the HeadingSettings with their descriptors.
#ifndef SECTEX_HOST_MODULE_OPTIONS_H
#define SECTEX_HOST_MODULE_OPTIONS_H

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "sectex/base.h"
#include "sectex/options.h"
#include "sectex/reader.h"

namespace sectex::host {

struct HeadingStyleRule {
  std::string name;
  int level = 1;  // 1 to 6; 0: paragraphs of the style are never headings
};

struct ModuleOptions {
  // Rules given by the user; they come before the defaults, so they win.
  std::vector<HeadingStyleRule> headingStyles;
  // Descriptors given by the user, by level 1 to 6.
  std::array<std::optional<HeadingDescriptor>, 6> descriptors;
  bool defaultHeadings = true;  // the default styles and the level-1 descriptor
  bool headingsInRegions = false;
  bool keepDetecting = false;
  bool autoLinks = true;
  bool fixedDate = false;
  bool skipOutline = false;
  bool embedImages = false;  // images inline as data: URIs (HTML), not files
  int32_t pageMemoryLimit = 32 * 1024 * 1024;
  uint32_t targetCharset = SX_CHARSET_UTF8;
  // What the reader makes of comments and tracked changes.
  bool comments = true;
  int32_t trackChanges = SX_TRACK_ACCEPT;
  // What the readers of the other formats are told.
  std::string inputCharset;  // empty: the reader detects it
  int32_t maxParseMiB = 0;   // 0: the reader's default
  bool mainContent = false;
  int32_t textHeadings = 0;  // SX_TEXT_HEADINGS_* bits
  std::string password;      // empty: none
};

// "Title" and "Heading 1" to "Heading 6", in the spellings of both the
// style names and the style ids that documents use; "h1" to "h6", the
// styles of web pages' heading elements.
std::vector<HeadingStyleRule> DefaultHeadingStyles();
// Bold paragraphs of 1 to 120 characters at 16 points or more.
HeadingDescriptor DefaultTitleDescriptor();
// Any paragraph: the starting point of a descriptor that the user describes.
HeadingDescriptor OpenDescriptor();

// The records of one job; they stay put while the job uses them.
class JobRecords {
 public:
  // outputDir and imagePrefix: where converters put image files and how the
  // section files refer to them (null for none); imageReport: their budget
  // and what became of them (may be null).
  JobRecords(const ModuleOptions &options, const char *outputDir, const char *imagePrefix,
             SxImageReport *imageReport = nullptr);
  JobRecords(const JobRecords &) = delete;
  JobRecords &operator=(const JobRecords &) = delete;

  sx_word *options() { return options_.data(); }
  const HeadingSettings *settings() const { return &settings_; }
  // For the services word SX_HOST_READER_SETTINGS.
  const SxReaderSettings *readerSettings() const { return &reader_; }

 private:
  std::array<sx_word, SX_OPTIONS_WORDS> options_{};
  std::deque<std::string> names_;
  std::vector<sx_word> styles_;
  std::array<HeadingDescriptor, 6> descriptors_{};
  HeadingSettings settings_{};
  SxReaderSettings reader_{};
};

}  // namespace sectex::host

#endif
