// The texts of link ids: hyperlink addresses and "#bookmark" names, shared by
// the main stream and the sub-streams. Equal texts share one id, so a
// bookmark's target id is the id of the links that lead to it.
#ifndef SECTEX_READER_KIT_NAME_TABLE_H
#define SECTEX_READER_KIT_NAME_TABLE_H

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace kit {

class NameTable {
 public:
  int32_t IdOf(const std::string &text) {
    // One look-up for a text seen before and a new one alike.
    const auto [entry, added] = ids_.try_emplace(text, static_cast<int32_t>(texts_.size()));
    if (added) {
      try {
        texts_.push_back(text);
      } catch (...) {
        ids_.erase(entry);
        throw;
      }
    }
    return entry->second;
  }
  const std::string *Text(int32_t id) const {
    return id >= 0 && static_cast<size_t>(id) < texts_.size() ? &texts_[static_cast<size_t>(id)] : nullptr;
  }

 private:
  std::vector<std::string> texts_;
  std::unordered_map<std::string, int32_t> ids_;
};

}  // namespace kit

#endif
