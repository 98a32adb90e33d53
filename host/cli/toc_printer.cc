#include "host/cli/toc_printer.h"

#include <algorithm>

namespace sectex::cli {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

}  // namespace

std::string TidyTitle(std::string_view title) {
  std::string tidy;
  tidy.reserve(title.size());
  bool blank = false;
  for (const char c : title) {
    if (IsBlank(c)) {
      blank = true;
      continue;
    }
    if (blank && !tidy.empty()) tidy += ' ';
    blank = false;
    tidy += c;
  }
  return tidy;
}

void TidyTitles(std::vector<host::SectionInfo> &sections) {
  for (host::SectionInfo &section : sections) {
    section.title = TidyTitle(section.title);
    for (host::SubSectionInfo &sub : section.subsections) sub.title = TidyTitle(sub.title);
  }
}

std::string TocText(const std::vector<host::SectionInfo> &sections) {
  std::string text;
  for (const host::SectionInfo &section : sections) {
    text += std::to_string(section.number);
    if (!section.title.empty()) text += " " + section.title;
    text += '\n';
    for (const host::SubSectionInfo &sub : section.subsections) {
      text += std::string(2 * static_cast<size_t>(std::max(1, sub.level - 1)), ' ') + sub.title + '\n';
    }
  }
  return text;
}

}  // namespace sectex::cli
