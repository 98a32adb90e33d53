// The files of a folder at a split level: every heading of that level or
// above starts a file of its own, holding the deeper headings that follow.
#ifndef SECTEX_HOST_SPLIT_SECTIONS_H
#define SECTEX_HOST_SPLIT_SECTIONS_H

#include <cstdint>
#include <vector>

#include "host/job_session.h"

namespace sectex::host {

// The sections as files for split level 1 to 6, numbered from 1. A part
// that starts at a sub-section keeps the notes of its section (noteAnchor).
std::vector<SectionInfo> SplitSections(const std::vector<SectionInfo> &sections, int32_t level);

}  // namespace sectex::host

#endif
