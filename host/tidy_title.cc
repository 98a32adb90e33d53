/*
 * Rewrites section and sub-section titles in place, holding back blanks in a flag until it is
 * known that more text follows.
 */
#include "host/tidy_title.h"

namespace sectex::host {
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
    // Waiting for the next character drops trailing blanks: " a \n b " becomes "a b".
    if (blank && !tidy.empty()) tidy += ' ';
    blank = false;
    tidy += c;
  }
  return tidy;
}

void TidyTitles(std::vector<SectionInfo> &sections) {
  for (SectionInfo &section : sections) {
    section.title = TidyTitle(section.title);
    for (SubSectionInfo &sub : section.subsections) sub.title = TidyTitle(sub.title);
  }
}

}  // namespace sectex::host
