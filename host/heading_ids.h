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
#include <string_view>
#include <vector>

#include "host/job_session.h"

namespace sectex::host {

// A title's ASCII letters and digits in lower case, other runs of
// characters as one '-'; "heading" when none are left. Ids that would not
// start with a letter, or would look like the converters' note ids
// ("fn-2"), get the prefix "h-".
std::string HeadingSlug(std::string_view title);

// The proposals for the titled sections and sub-sections, by anchor.
std::map<int32_t, std::string> ProposeHeadingIds(const std::vector<SectionInfo> &sections);

}  // namespace sectex::host

#endif
