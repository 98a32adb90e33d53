// Names that the converters put into id and class attributes and into file
// names: only [A-Za-z0-9_-] (and '.' in file names) survive. Heading ids
// come from slug/heading_slug.h and keep the letters of every script.
#ifndef SECTEX_CONVERTERS_COMMON_IDENTIFIERS_H
#define SECTEX_CONVERTERS_COMMON_IDENTIFIERS_H

#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace sectex::conv {

// Every other byte becomes '_'; the result is at most max_length bytes.
std::string SanitizeName(std::string_view text, size_t maxLength = 64);

// The ids that link targets get, from their names. One name always maps to
// the same id; two names that sanitise alike get distinct ids, and no id can
// collide with the note ids of the converters ("fn-1", "fnref-1", ...).
class TargetIds {
 public:
  const std::string &IdFor(std::string_view name);
  // A fresh id from base, sanitised, unique among all ids given so far:
  // base, base-2, ...
  std::string Unique(std::string_view base);
  // The same for an id that is fit as it is (a heading's, which may hold
  // letters of any script).
  std::string Distinct(const std::string &base);
  // Keeps id from being given to a target.
  void Reserve(const std::string &id) { taken_.insert(id); }

 private:
  std::unordered_map<std::string, std::string> ids_;
  std::unordered_set<std::string> taken_;
  // The next suffix to try for each base, so that n names of one base cost
  // O(n) rather than a probe past every suffix already given.
  std::unordered_map<std::string, int> nextSuffix_;
};

}  // namespace sectex::conv

#endif
