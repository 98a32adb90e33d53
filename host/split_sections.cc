/*
 * Flattens sections into a list of output files by cutting each one at its sub-sections of the
 * split level or above.
 */
#include "host/split_sections.h"

namespace sectex::host {

std::vector<SectionInfo> SplitSections(const std::vector<SectionInfo> &sections, int32_t level) {
  std::vector<SectionInfo> files;
  for (const SectionInfo &section : sections) {
    files.push_back(section);
    files.back().subsections.clear();
    for (const SubSectionInfo &sub : section.subsections) {
      if (sub.level > level) {
        files.back().subsections.push_back(sub);
        continue;
      }
      // The file so far ends where this heading starts. With a section ending at 90 and cuts at 20
      // and 50, the ends become 20, 50 and 90.
      files.back().endAnchor = sub.anchor;
      SectionInfo part;
      part.title = sub.title;
      part.level = sub.level;
      part.anchor = sub.anchor;
      part.endAnchor = section.endAnchor;
      part.noteAnchor = section.anchor;
      files.push_back(std::move(part));
    }
  }
  for (size_t i = 0; i < files.size(); ++i) files[i].number = static_cast<int32_t>(i + 1);
  return files;
}

}  // namespace sectex::host
