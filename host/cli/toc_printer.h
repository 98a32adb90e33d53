// What `sectex toc` prints: the section tree, one line per section and
// sub-section.
#ifndef SECTEX_HOST_CLI_TOC_PRINTER_H
#define SECTEX_HOST_CLI_TOC_PRINTER_H

#include <string>
#include <vector>

#include "host/job_session.h"

namespace sectex::cli {

// "N title" for each section (the number alone for the untitled one), then
// its sub-sections, each indented two spaces per level below the first.
std::string TocText(const std::vector<host::SectionInfo> &sections);

}  // namespace sectex::cli

#endif
