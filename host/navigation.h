// What makes a folder of section files browsable: the bar at the top and
// the bottom of each section page (the index, the previous and the next
// section), and the map that tells converters which file holds each link
// target, so that links across section files reach their targets.
#ifndef SECTEX_HOST_NAVIGATION_H
#define SECTEX_HOST_NAVIGATION_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/job_session.h"
#include "host/output_kind.h"

namespace sectex::host {

// The navigation bar of section `index` (from 0) in UTF-8, for HTML and
// Markdown files; empty for the other kinds.
std::string NavigationBar(OutputKind kind, const std::vector<SectionInfo> &sections, size_t index,
                          const std::string &indexFile);

// The file of every link target, by the name id of the links to it. A
// target lies in the section whose first anchor the link table gives; when
// an untitled opening section shares that anchor, the section of the
// heading holds it.
std::unordered_map<int32_t, std::string> TargetFiles(const std::vector<LinkTarget> &targets,
                                                     const std::vector<SectionInfo> &sections);

}  // namespace sectex::host

#endif
