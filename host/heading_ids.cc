/*
 * Walks the sections and their sub-sections in document order and gives each titled section and
 * each sub-section an id not used before.
 */
#include "host/heading_ids.h"

#include <set>

#include "slug/heading_slug.h"

namespace sectex::host {

std::map<int32_t, std::string> ProposeHeadingIds(const std::vector<SectionInfo> &sections) {
  std::map<int32_t, std::string> ids;
  std::set<std::string> taken;
  auto propose = [&](int32_t anchor, const std::string &title) {
    const std::string base = slug::HeadingId(title);
    std::string id = base;
    // Two titles with base "intro" get "intro" and "intro-2"; if an earlier title already took
    // "intro-2", the second gets "intro-3".
    for (int n = 2; taken.count(id); ++n) id = base + "-" + std::to_string(n);
    taken.insert(id);
    ids[anchor] = std::move(id);
  };
  for (const SectionInfo &section : sections) {
    if (!section.title.empty()) propose(section.anchor, section.title);
    for (const SubSectionInfo &sub : section.subsections) propose(sub.anchor, sub.title);
  }
  return ids;
}

}  // namespace sectex::host
