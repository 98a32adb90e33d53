// Section titles on one tidy line, as the section tree shows them.
#ifndef SECTEX_HOST_TIDY_TITLE_H
#define SECTEX_HOST_TIDY_TITLE_H

#include <string>
#include <string_view>
#include <vector>

#include "host/job_session.h"

namespace sectex::host {

// The title with runs of blanks (spaces, tabs, line breaks) folded into one
// space and none at either end.
std::string TidyTitle(std::string_view title);

// Tidies the titles of the sections and their sub-sections.
void TidyTitles(std::vector<SectionInfo> &sections);

}  // namespace sectex::host

#endif
