// Text before the first heading as a section of its own. The module's first
// anchor is the document's start, so that text and the first heading's
// section share it; the host renders the anchor in two parts, split where
// the module says the heading's paragraph begins.
#ifndef SECTEX_HOST_OPENING_SECTION_H
#define SECTEX_HOST_OPENING_SECTION_H

#include <vector>

#include "host/job_session.h"

namespace sectex::host {

// Puts an untitled opening section before the first one when the module's
// first section entry says that its heading comes after some text, and
// numbers the sections again.
void SplitOpeningText(const SectionEntry &first, std::vector<SectionInfo> &sections);

// Narrows the render state of a section's first anchor to the section's
// part, and keeps the first paragraph of an untitled section from being
// taken for its heading (the section level the converter asks for is 0).
void LimitToPart(const SectionInfo &section, SectionRenderState &state);

}  // namespace sectex::host

#endif
