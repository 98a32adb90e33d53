// Stable ids for the heading elements: the host proposes for each heading
// a slug of its title, unique in the document in document order, so that
// the ids do not depend on which sections are rendered or in what order;
// the converter takes the proposal, or the heading's bookmark when it has
// one, and says which it took.
#ifndef SECTEX_HOST_HEADING_IDS_H
#define SECTEX_HOST_HEADING_IDS_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "host/job_session.h"

namespace sectex::host {

// The proposals for the titled sections and sub-sections, by anchor: each
// title's heading id (slug/heading_slug.h), with -2, -3, ... for repeats.
std::map<int32_t, std::string> ProposeHeadingIds(const std::vector<SectionInfo> &sections);

}  // namespace sectex::host

#endif
