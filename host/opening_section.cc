/*
 * Turns one module anchor into two host sections and narrows the render state to either half.
 * SplitOpeningText stores the heading's page and offset in both halves; LimitToPart later uses
 * that position as the end of the first and the start of the second.
 */
#include "host/opening_section.h"

namespace sectex::host {

void SplitOpeningText(const SectionEntry &first, std::vector<SectionInfo> &sections) {
  // Two zero words mean there is nothing to split off.
  if (sections.empty() || first.firstAnchor != 0 || (first.reserved[0] == 0 && first.reserved[1] == 0))
    return;
  SectionInfo opening;
  opening.anchor = 0;
  opening.endAnchor = 1;
  opening.part = SectionInfo::Part::kBeforeHeading;
  opening.heading.page = static_cast<int32_t>(first.reserved[0]);
  opening.heading.offset = static_cast<int32_t>(first.reserved[1]);
  sections.front().part = SectionInfo::Part::kFromHeading;
  sections.front().heading = opening.heading;
  sections.insert(sections.begin(), opening);
  // The insertion shifts the list, so the former first section becomes number 2.
  for (size_t i = 0; i < sections.size(); ++i) sections[i].number = static_cast<int32_t>(i + 1);
}

void LimitToPart(const SectionInfo &section, SectionRenderState &state) {
  switch (section.part) {
    case SectionInfo::Part::kWhole:
      break;
    case SectionInfo::Part::kBeforeHeading:
      state.sectionEnd.page = section.heading.page;
      state.sectionEnd.offset = section.heading.offset;
      break;
    case SectionInfo::Part::kFromHeading:
      state.position.page = section.heading.page;
      state.position.offset = section.heading.offset;
      state.position.thirdWord = 0;
      break;
  }
  if (section.title.empty()) state.position.level = 0;
}

}  // namespace sectex::host
