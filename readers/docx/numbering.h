// List definitions of numbering.xml and the counters that number a
// document's list items.
#ifndef SECTEX_DOCX_NUMBERING_H
#define SECTEX_DOCX_NUMBERING_H

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "readers/docx/kit.h"
#include "readers/docx/styles.h"

namespace docx {

constexpr int kListLevels = 9;

struct ListLevel {
  int start = 1;
  std::string format = "decimal";  // w:numFmt
  std::string text;                // w:lvlText, with %1 to %9
  int restart = -1;                // w:lvlRestart; -1 when absent
  uint32_t leftIndent = 0;         // w:pPr/w:ind w:left (or w:start), twips
};

struct AbstractList {
  std::array<ListLevel, kListLevels> levels;
  std::string styleLink;  // w:numStyleLink: the definition lies with that numbering style
};

struct ListInstance {
  int abstractId = -1;
  std::array<std::optional<int>, kListLevels> startOverride;
  std::array<std::optional<ListLevel>, kListLevels> levelOverride;
};

class Numbering {
 public:
  static std::unique_ptr<Numbering> Read(const Package &package, std::string_view part);

  const ListInstance *Instance(int numId) const;
  // The abstract list behind an instance, following style links; -1 for none.
  int AbstractOf(int numId, const StyleSheet &styles) const;
  const AbstractList *Abstract(int abstractId) const;

 private:
  friend class NumberingHandler;
  std::unordered_map<int, AbstractList> abstracts_;
  std::unordered_map<int, ListInstance> instances_;
};

struct ListLabel {
  std::string text;
  uint8_t kind = 0;     // LIST_BULLET or LIST_ORDERED
  uint8_t format = 0;   // LIST_FORMAT_* of the item's own level
  int number = 0;       // the item's own number
  uint32_t indent = 0;  // the level's left indent, twips (0: none)
};

// The running counters of one token stream.
class ListCounters {
 public:
  // The label of the next item of list numId at level; nullopt when that
  // list does not exist.
  std::optional<ListLabel> Next(const Numbering &numbering, const StyleSheet &styles, int numId, int level);

 private:
  struct Counters {
    std::array<int, kListLevels> value{};
    std::array<bool, kListLevels> started{};
  };
  std::unordered_map<int, Counters> byAbstract_;
  std::unordered_set<int> instancesSeen_;
};

// The token's code for a list format (LIST_FORMAT_*); formats without one
// are LIST_FORMAT_UNKNOWN.
uint8_t ListFormatCode(std::string_view format);
// A number in a list format ("decimal", "lowerRoman", ...).
std::string FormatListNumber(int value, std::string_view format);

}  // namespace docx

#endif
