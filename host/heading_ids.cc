#include "host/heading_ids.h"

#include <set>

namespace sectex::host {
namespace {

constexpr size_t kMaxSlug = 64;

bool LooksLikeNoteId(std::string_view id) {
  for (std::string_view prefix : {"fn", "en", "cm", "rf"}) {
    if (id.substr(0, prefix.size()) != prefix) continue;
    std::string_view rest = id.substr(prefix.size());
    if (rest.substr(0, 3) == "ref") rest.remove_prefix(3);
    if (!rest.empty() && rest.front() == '-') return true;
  }
  return false;
}

}  // namespace

std::string HeadingSlug(std::string_view title) {
  std::string slug;
  for (char c : title) {
    if (slug.size() >= kMaxSlug) break;
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      slug += c;
    } else if (c >= 'A' && c <= 'Z') {
      slug += static_cast<char>(c - 'A' + 'a');
    } else if (!slug.empty() && slug.back() != '-') {
      slug += '-';
    }
  }
  while (!slug.empty() && slug.back() == '-') slug.pop_back();
  if (slug.empty()) return "heading";
  if (slug[0] < 'a' || LooksLikeNoteId(slug)) slug = "h-" + slug;
  return slug;
}

std::map<int32_t, std::string> ProposeHeadingIds(const std::vector<SectionInfo> &sections) {
  std::map<int32_t, std::string> ids;
  std::set<std::string> taken;
  auto propose = [&](int32_t anchor, const std::string &title) {
    const std::string base = HeadingSlug(title);
    std::string id = base;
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
