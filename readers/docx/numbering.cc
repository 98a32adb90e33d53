// Reading numbering.xml and computing list labels.
#include "readers/docx/numbering.h"

#include <algorithm>
#include <cstdint>

#include "readers/common/list_numbers.h"
#include "readers/docx/kit.h"
#include "readers/docx/properties.h"
#include "sectex/tokens.h"

namespace docx {

// Fills a Numbering as the part is parsed. Each element at depth 2 selects the definition to write
// to, and the elements nested in it find their target through abstract_, instance_, level_ and
// overrideLevel_, so what is stored depends on document order.
class NumberingHandler : public XmlHandler {
 public:
  explicit NumberingHandler(Numbering &numbering) : numbering_(numbering) {}

  void StartElement(const XmlName &name, const char **attributes, int depth) override {
    if (skipUntil_) return;
    // Alternatives name formats of later versions; their fallback is plain.
    if (name.Is(Ns::kMc, "Choice")) {
      skipUntil_ = depth;
      return;
    }
    if (name.ns != Ns::kW) return;
    const std::string_view local = name.local;
    const char *value = FindAttribute(attributes, Ns::kW, "val");
    // Clearing all three pointers first keeps the contents of an unknown element, or of a
    // definition without a usable id, from being written into the previous definition.
    if (depth == 2) {
      level_ = nullptr;
      abstract_ = nullptr;
      instance_ = nullptr;
      if (local == "abstractNum") {
        const auto id = NumberIn(FindAttribute(attributes, Ns::kW, "abstractNumId"), INT32_MIN, INT32_MAX);
        // operator[] creates the entry or reopens the one with the same id. References to
        // unordered_map elements survive later insertions, so the pointer can be held from one
        // element to the next.
        if (id) abstract_ = &numbering_.abstracts_[*id];
      } else if (local == "num") {
        const auto id = NumberIn(FindAttribute(attributes, Ns::kW, "numId"), INT32_MIN, INT32_MAX);
        if (id) instance_ = &numbering_.instances_[*id];
      }
      return;
    }
    if (local == "lvl") {
      // Without a usable ilvl level_ stays null, and the properties nested in that level are
      // dropped instead of changing the level before it.
      const auto levelNumber = NumberIn(FindAttribute(attributes, Ns::kW, "ilvl"), 0, kListLevels - 1);
      level_ = nullptr;
      if (!levelNumber) return;
      if (abstract_) level_ = &abstract_->levels[*levelNumber];
      // emplace() starts from a default ListLevel, so an overriding level replaces the abstract
      // one whole: what it leaves out takes the defaults, not the abstract list's values.
      if (instance_) level_ = &instance_->levelOverride[*levelNumber].emplace();
    } else if (local == "lvlOverride") {
      // The -1 makes the startOverride branch ignore its element when the level number is
      // unusable.
      overrideLevel_ = NumberIn(FindAttribute(attributes, Ns::kW, "ilvl"), 0, kListLevels - 1).value_or(-1);
    } else if (local == "startOverride" && instance_ && overrideLevel_ >= 0) {
      if (const auto start = ClampedNumber(value, 0, kMaxListStart))
        instance_->startOverride[overrideLevel_] = *start;
    } else if (local == "abstractNumId" && instance_) {
      if (const auto id = NumberIn(value, INT32_MIN, INT32_MAX)) instance_->abstractId = *id;
    } else if (local == "numStyleLink" && abstract_ && value) {
      abstract_->styleLink = value;
    } else if (level_) {
      // These names match at any depth below the level, so w:ind is found without tracking the
      // w:pPr around it.
      if (local == "start") {
        if (const auto start = ClampedNumber(value, 0, kMaxListStart)) level_->start = *start;
      }
      if (local == "numFmt" && value) level_->format = value;
      if (local == "lvlText" && value) level_->text = std::string(value).substr(0, kMaxLabelBytes);
      // 0 means that the level never restarts; 1 to 9 name a level counted from 1, which Next
      // compares with levels counted from 0.
      if (local == "lvlRestart") {
        if (const auto restart = NumberIn(value, 0, kListLevels)) level_->restart = *restart;
      }
      if (local == "ind") {
        const char *left = FindAttribute(attributes, Ns::kW, "left");
        const auto indent = NumberValue(left ? left : FindAttribute(attributes, Ns::kW, "start"));
        // Zero and negative indents leave leftIndent at 0, which stands for none.
        if (indent && *indent > 0 && *indent < INT32_MAX) level_->leftIndent = static_cast<uint32_t>(*indent);
      }
    }
  }

  void EndElement(const XmlName &, int depth) override {
    // Nested elements end at greater depths, so only the end of the skipped Choice itself resumes
    // reading.
    if (skipUntil_ && depth == skipUntil_) skipUntil_ = 0;
  }

  void Text(std::string_view) override {}

 private:
  Numbering &numbering_;
  AbstractList *abstract_ = nullptr;
  ListInstance *instance_ = nullptr;
  ListLevel *level_ = nullptr;
  int overrideLevel_ = -1;
  int skipUntil_ = 0;
};

// An empty part name gives a Numbering without definitions, not null, so callers need no separate
// case: Instance finds nothing and Next returns nullopt.
std::unique_ptr<Numbering> Numbering::Read(const Package &package, std::string_view part) {
  auto numbering = std::make_unique<Numbering>();
  if (!part.empty()) {
    NumberingHandler handler(*numbering);
    ParsePart(package, part, handler);
  }
  return numbering;
}

// The pointer leads into the map, so it must not outlive this Numbering.
const ListInstance *Numbering::Instance(int numId) const {
  const auto found = instances_.find(numId);
  return found == instances_.end() ? nullptr : &found->second;
}

const AbstractList *Numbering::Abstract(int abstractId) const {
  const auto found = abstracts_.find(abstractId);
  return found == abstracts_.end() ? nullptr : &found->second;
}

// Walks from instance to abstract list to linked style to that style's instance. Say num 3 uses
// abstract 7, whose styleLink names a style with numberingId 5, and num 5 uses abstract 2, which
// has no link: the result is 2. At most four instances are visited, so links that form a circle
// end in -1.
int Numbering::AbstractOf(int numId, const StyleSheet &styles) const {
  constexpr int kMaxLinks = 4;
  for (int link = 0; link < kMaxLinks; ++link) {
    const ListInstance *instance = Instance(numId);
    if (!instance) return -1;
    const AbstractList *abstract = Abstract(instance->abstractId);
    if (!abstract) return -1;
    if (abstract->styleLink.empty()) return instance->abstractId;
    const Style *style = styles.ById(abstract->styleLink);
    // When the style is missing, has no numbering or points back to the same instance, there is
    // nothing further to follow and the abstract list at hand counts despite its link.
    if (!style || !style->paragraph.numberingId || *style->paragraph.numberingId == numId) {
      return instance->abstractId;
    }
    numId = *style->paragraph.numberingId;
  }
  return -1;
}

namespace {

std::string Ordinal(int value) {
  const int lastTwo = value % 100;
  const int last = value % 10;
  // The teens are tested before the last digit: 112 gives "112th", while 122 gives "122nd".
  const char *suffix = (lastTwo >= 11 && lastTwo <= 13) ? "th"
                       : last == 1                      ? "st"
                       : last == 2                      ? "nd"
                       : last == 3                      ? "rd"
                                                        : "th";
  return std::to_string(value) + suffix;
}

// Bullets drawn from symbol fonts use private code points; show their look.
std::string BulletText(const std::string &text) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == 0xEF && i + 2 < text.size()) {  // U+F000 to U+FFFF
      // For example, the bytes EF 82 A7 give 0xF000 | 0x80 | 0x27 = 0xF0A7, the small square
      // below.
      const unsigned codePoint = ((c & 0x0F) << 12) |
                                 ((static_cast<unsigned char>(text[i + 1]) & 0x3F) << 6) |
                                 (static_cast<unsigned char>(text[i + 2]) & 0x3F);
      // Other characters with this lead byte fall through and are copied byte by byte.
      if (codePoint >= 0xF000 && codePoint <= 0xF0FF) {
        switch (codePoint) {
          case 0xF0A7:
            out += "\xE2\x96\xAA";
            break;  // small square
          case 0xF0D8:
            out += "\xE2\x9E\xA2";
            break;  // arrowhead
          case 0xF0FC:
            out += "\xE2\x9C\x93";
            break;  // check mark
          default:
            out += "\xE2\x80\xA2";
            break;  // bullet
        }
        i += 3;
        continue;
      }
    }
    out.push_back(text[i]);
    ++i;
  }
  return out;
}

}  // namespace

// "ordinal" and "decimalZero" have no code here although FormatListNumber can write them, so for
// these only the label's text shows the format.
uint8_t ListFormatCode(std::string_view format) {
  static constexpr std::pair<std::string_view, uint8_t> kCodes[] = {{"decimal", LIST_FORMAT_DECIMAL},
                                                                    {"lowerLetter", LIST_FORMAT_LOWER_LETTER},
                                                                    {"upperLetter", LIST_FORMAT_UPPER_LETTER},
                                                                    {"lowerRoman", LIST_FORMAT_LOWER_ROMAN},
                                                                    {"upperRoman", LIST_FORMAT_UPPER_ROMAN},
                                                                    {"bullet", LIST_FORMAT_BULLET},
                                                                    {"none", LIST_FORMAT_NONE}};
  for (const auto &[name, code] : kCodes) {
    if (format == name) return code;
  }
  return LIST_FORMAT_UNKNOWN;
}

// "decimalZero" turns 7 into "07" and 12 into "12", and an unlisted format falls back to decimal
// digits. "none" and "bullet" give empty text, so a placeholder for such a level vanishes from the
// label.
std::string FormatListNumber(int value, std::string_view format) {
  if (format == "lowerRoman") return kit::RomanNumber(value, false);
  if (format == "upperRoman") return kit::RomanNumber(value, true);
  if (format == "lowerLetter") return kit::LetterNumber(value, false);
  if (format == "upperLetter") return kit::LetterNumber(value, true);
  if (format == "ordinal") return Ordinal(value);
  if (format == "none" || format == "bullet") return {};
  if (format == "decimalZero" && value >= 0 && value < 10)
    return std::string(1, '0').append(std::to_string(value));
  return std::to_string(value);
}

// Counters belong to the resolved abstract list, not to numId, so instances that share one
// continue a single count unless a start override steps in. Each successful call counts an item:
// call it once per item, in document order.
std::optional<ListLabel> ListCounters::Next(const Numbering &numbering, const StyleSheet &styles, int numId,
                                            int level) {
  const ListInstance *instance = numbering.Instance(numId);
  const int abstractId = numbering.AbstractOf(numId, styles);
  const AbstractList *abstract = numbering.Abstract(abstractId);
  // Tested before any counter is touched, so an unknown list or a level outside 0 to 8 leaves the
  // state as it was.
  if (!instance || !abstract || level < 0 || level >= kListLevels) return std::nullopt;
  auto definition = [&](int l) -> const ListLevel & {
    return instance->levelOverride[l] ? *instance->levelOverride[l] : abstract->levels[l];
  };

  Counters &counters = byAbstract_[abstractId];
  // Start overrides apply once, when an instance is first seen. For an item at the overridden
  // level, an override of 5 stores 4 and marks the level started, so the increment below yields 5
  // and the next item gets 6.
  if (instancesSeen_.insert(numId).second) {
    for (int l = 0; l < kListLevels; ++l) {
      if (instance->startOverride[l]) {
        counters.value[l] = *instance->startOverride[l] - 1;
        counters.started[l] = true;
      }
    }
  }
  if (counters.started[level]) {
    ++counters.value[level];
  } else {
    counters.value[level] = definition(level).start;
    counters.started[level] = true;
  }
  // Deeper levels that lose their started mark begin again from their start value. With restart 1
  // on level 2, an item at level 0 resets it (0 < 1) but one at level 1 does not. A restart of 0
  // never resets; an absent one (-1) always does.
  for (int deeper = level + 1; deeper < kListLevels; ++deeper) {
    const int restart = definition(deeper).restart;
    if (restart != 0 && (restart < 0 || level < restart)) counters.started[deeper] = false;
  }

  const ListLevel &own = definition(level);
  ListLabel label;
  label.kind = own.format == "bullet" ? LIST_BULLET : LIST_ORDERED;
  label.format = ListFormatCode(own.format);
  label.number = counters.value[level];
  label.indent = own.leftIndent;
  if (own.format == "bullet") {
    label.text = BulletText(own.text);
  } else {
    for (size_t i = 0; i < own.text.size(); ++i) {
      const char c = own.text[i];
      if (c == '%' && i + 1 < own.text.size() && own.text[i + 1] >= '1' && own.text[i + 1] <= '9') {
        const int referenced = own.text[i + 1] - '1';
        // A level without a running count shows its start value but is not marked started. With
        // default starts, "%1.%2" on a first item at level 1 gives "1.1", and the next item at
        // level 0 is still number 1.
        const int value =
            counters.started[referenced] ? counters.value[referenced] : definition(referenced).start;
        label.text += FormatListNumber(value, definition(referenced).format);
        ++i;
      } else {
        label.text.push_back(c);
      }
    }
  }
  // The pattern was capped when read, but the numbers put in for its placeholders can make it
  // longer again.
  if (label.text.size() > kMaxLabelBytes) label.text.resize(kMaxLabelBytes);
  return label;
}

}  // namespace docx
