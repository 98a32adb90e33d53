/*
 * Turns names into ids that stay distinct. IdFor remembers the id given to a name, and Unique
 * cleans a new name before Distinct settles clashes against the shared set of taken ids.
 */
#include "converters/common/identifiers.h"

#include <cctype>

#include "slug/heading_slug.h"

namespace sectex::conv {
namespace {

bool IsNameByte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

}  // namespace

// Works on bytes, not characters: a two-byte UTF-8 letter becomes "__", and the cut at maxLength
// may fall inside one.
std::string SanitizeName(std::string_view text, size_t maxLength) {
  std::string name;
  for (char c : text.substr(0, maxLength)) name += IsNameByte(c) ? c : '_';
  return name;
}

const std::string &TargetIds::IdFor(std::string_view name) {
  std::string key(name);
  if (auto found = ids_.find(key); found != ids_.end()) return found->second;
  return ids_.emplace(std::move(key), Unique(name)).first->second;
}

std::string TargetIds::Unique(std::string_view name) {
  std::string base = SanitizeName(name);
  // Ids start with a letter or '_', so they are XML names too.
  bool named = !base.empty() && (isalpha(static_cast<unsigned char>(base[0])) || base[0] == '_');
  // The prefix also moves names that look like note ids out of the way: "1st" becomes "t-1st".
  if (!named || slug::LooksLikeNoteId(base)) base = "t-" + base;
  return Distinct(base);
}

std::string TargetIds::Distinct(const std::string &base) {
  std::string id = base;
  if (taken_.count(id)) {
    // Counting starts at 2, and the loop steps over suffixes taken by another route: with "a" and
    // "a-2" taken, the next is "a-3".
    int &next = nextSuffix_.try_emplace(base, 2).first->second;
    do id = base + "-" + std::to_string(next++);
    while (taken_.count(id));
  }
  taken_.insert(id);
  return id;
}

}  // namespace sectex::conv
