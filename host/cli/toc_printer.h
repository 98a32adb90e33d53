// What `sectex toc` prints: the section tree, one line per section and
// sub-section, with every title on one tidy line.
#ifndef SECTEX_HOST_CLI_TOC_PRINTER_H
#define SECTEX_HOST_CLI_TOC_PRINTER_H

#include <string>
#include <string_view>
#include <vector>

#include "host/job_session.h"

namespace sectex::cli {

// The title with runs of blanks (spaces, tabs, line breaks) folded into one
// space and none at either end.
std::string TidyTitle(std::string_view title);

// Tidies the titles of the sections and their sub-sections.
void TidyTitles(std::vector<host::SectionInfo> &sections);

// "N title" for each section (the number alone for the untitled one), then
// its sub-sections, each indented two spaces per level below the first.
std::string TocText(const std::vector<host::SectionInfo> &sections);

}  // namespace sectex::cli

#endif
