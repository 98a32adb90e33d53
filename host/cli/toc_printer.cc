/*
 * Builds the section tree as text in one pass, ending each line with a newline; no sections give
 * an empty string.
 */
#include "host/cli/toc_printer.h"

#include <algorithm>

namespace sectex::cli {

std::string TocText(const std::vector<host::SectionInfo> &sections) {
  std::string text;
  for (const host::SectionInfo &section : sections) {
    text += std::to_string(section.number);
    if (!section.title.empty()) text += " " + section.title;
    text += '\n';
    for (const host::SubSectionInfo &sub : section.subsections) {
      // Levels 1 and 2 both indent by two spaces, level 3 by four.
      text += std::string(2 * static_cast<size_t>(std::max(1, sub.level - 1)), ' ') + sub.title + '\n';
    }
  }
  return text;
}

}  // namespace sectex::cli
