// Reading rPr and pPr children and layering them.
#include "readers/docx/properties.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "sectex/tokens.h"

namespace docx {

// The count advances even when the name is already there, and the first number stays: adding A, B,
// A and C leaves A at 1, B at 2 and C at 4. A new name's number is thus its position among the
// calls.
void FontTable::Add(std::string name) { numbers_.emplace(std::move(name), ++count_); }

uint32_t FontTable::NumberOf(std::string_view name) const {
  const auto found = numbers_.find(std::string(name));
  return found == numbers_.end() ? 0 : found->second;
}

void FontTable::SetThemeFonts(std::string major, std::string minor) {
  // The names are looked up when a reference is resolved, so fonts may be added before or after
  // this call.
  major_ = std::move(major);
  minor_ = std::move(minor);
}

// The rest of the reference is ignored: majorHAnsi and majorBidi both give the major font.
uint32_t FontTable::NumberOfTheme(std::string_view reference) const {
  if (reference.substr(0, 5) == "major") return NumberOf(major_);
  if (reference.substr(0, 5) == "minor") return NumberOf(minor_);
  return 0;
}

std::optional<int64_t> NumberValue(const char *text) {
  if (!text || !*text) return std::nullopt;
  char *end = nullptr;
  // strtoll stops at the first character that is no digit, so "12pt" reads as 12. It saturates on
  // overflow, which NumberIn then rejects and ClampedNumber brings to a bound. Text without a
  // leading number leaves end at text.
  const long long value = std::strtoll(text, &end, 10);
  if (end == text) return std::nullopt;
  return static_cast<int64_t>(value);
}

std::optional<int32_t> NumberIn(const char *text, int32_t min, int32_t max) {
  const auto value = NumberValue(text);
  if (!value || *value < min || *value > max) return std::nullopt;
  return static_cast<int32_t>(*value);
}

std::optional<int32_t> ClampedNumber(const char *text, int32_t min, int32_t max) {
  const auto value = NumberValue(text);
  if (!value) return std::nullopt;
  // The clamp is done in 64 bits, before the cast could lose high bits: 5000000000 with a max of
  // 99 gives 99.
  return static_cast<int32_t>(std::clamp<int64_t>(*value, min, max));
}

bool SwitchValue(const char **attributes) {
  const char *value = FindAttribute(attributes, Ns::kW, "val");
  if (!value) return true;
  return !(std::strcmp(value, "0") == 0 || std::strcmp(value, "false") == 0 ||
           std::strcmp(value, "off") == 0);
}

namespace {

template <typename T>
void Take(std::optional<T> &self, const std::optional<T> &below) {
  // A set value stays even when it is false, which is how a layer turns off what lies below.
  if (!self) self = below;
}

void SetBit(uint32_t &bits, uint32_t bit, const std::optional<bool> &on) {
  if (on) bits = *on ? (bits | bit) : (bits & ~bit);
}

}  // namespace

// Overwrites format with what this layer sets, so layers are applied from the lowest up. Inherit
// instead fills the gaps of the upper layer it is called on. Neither of them touches
// characterStyle.
void RunProperties::ApplyTo(RunFormat &format) const {
  SetBit(format.attributes, ATTR_BOLD, bold);
  SetBit(format.attributes, ATTR_ITALIC, italic);
  SetBit(format.attributes, ATTR_UNDERLINE, underline);
  SetBit(format.attributes, ATTR_STRIKE, strike);
  SetBit(format.attributes, ATTR_SMALL_CAPS, smallCaps);
  SetBit(format.attributes, ATTR_RTL, rightToLeft);
  if (vertical) {
    // Both bits are cleared first, so that superscript and subscript never stand together; a
    // vertical of 0 then leaves the run on the baseline.
    format.attributes &= ~uint32_t{ATTR_SUPERSCRIPT | ATTR_SUBSCRIPT};
    if (*vertical == 1) format.attributes |= ATTR_SUPERSCRIPT;
    if (*vertical == 2) format.attributes |= ATTR_SUBSCRIPT;
  }
  if (font) format.font = *font;
  if (halfPoints) format.halfPoints = *halfPoints;
}

void RunProperties::Inherit(const RunProperties &below) {
  Take(bold, below.bold);
  Take(italic, below.italic);
  Take(underline, below.underline);
  Take(strike, below.strike);
  Take(smallCaps, below.smallCaps);
  Take(rightToLeft, below.rightToLeft);
  Take(vertical, below.vertical);
  Take(font, below.font);
  Take(halfPoints, below.halfPoints);
}

void ParagraphProperties::Inherit(const ParagraphProperties &below) {
  // The style is no optional and counts as unset when empty. dropCap is not passed on.
  if (style.empty()) style = below.style;
  Take(alignment, below.alignment);
  Take(leftIndent, below.leftIndent);
  Take(keepNext, below.keepNext);
  Take(pageBreakBefore, below.pageBreakBefore);
  Take(outlineLevel, below.outlineLevel);
  Take(numberingId, below.numberingId);
  Take(numberingLevel, below.numberingLevel);
  Take(rightToLeft, below.rightToLeft);
}

void ReadRunProperty(const XmlName &name, const char **attributes, const FontTable &fonts,
                     RunProperties &out) {
  if (name.ns != Ns::kW) return;
  const std::string_view local = name.local;
  if (local == "b") {
    out.bold = SwitchValue(attributes);
  } else if (local == "i") {
    out.italic = SwitchValue(attributes);
  } else if (local == "u") {
    const char *value = FindAttribute(attributes, Ns::kW, "val");
    // An absent value or a kind such as "double" turns underline on; "none" turns it off
    // explicitly, against the layers below.
    out.underline = !(value && std::strcmp(value, "none") == 0);
  } else if (local == "strike" || local == "dstrike") {
    out.strike = SwitchValue(attributes);
  } else if (local == "smallCaps") {
    out.smallCaps = SwitchValue(attributes);
  } else if (local == "rtl") {
    out.rightToLeft = SwitchValue(attributes);
  } else if (local == "vertAlign") {
    const char *value = FindAttribute(attributes, Ns::kW, "val");
    const std::string_view v = value ? value : "";
    // Anything else, "baseline" or a missing value included, sets 0, which overrides a raised or
    // lowered layer below.
    out.vertical = v == "superscript" ? 1 : v == "subscript" ? 2 : 0;
  } else if (local == "rFonts") {
    // A theme reference takes precedence over the font named beside it.
    for (const char *key : {"asciiTheme", "ascii", "hAnsiTheme", "hAnsi", "eastAsia", "cs"}) {
      if (const char *font = FindAttribute(attributes, Ns::kW, key)) {
        const bool theme = std::strstr(key, "Theme") != nullptr;
        // The first key present decides. The result counts as set even when the table lacks the
        // font and the number is 0.
        out.font = theme ? fonts.NumberOfTheme(font) : fonts.NumberOf(font);
        break;
      }
    }
  } else if (local == "sz") {
    // A size outside the range leaves halfPoints as it was. The unit is half a point: 24 is 12
    // points.
    const auto size = NumberIn(FindAttribute(attributes, Ns::kW, "val"), 1, 99999);
    if (size) out.halfPoints = *size;
  } else if (local == "rStyle") {
    const char *value = FindAttribute(attributes, Ns::kW, "val");
    out.characterStyle = value ? value : "";
  }
}

void ReadParagraphProperty(const XmlName &name, const char **attributes, ParagraphProperties &out) {
  if (name.ns != Ns::kW) return;
  const std::string_view local = name.local;
  const char *value = FindAttribute(attributes, Ns::kW, "val");
  if (local == "pStyle") {
    out.style = value ? value : "";
  } else if (local == "jc") {
    const std::string_view v = value ? value : "";
    out.alignment = v == "center"                                        ? SX_ALIGN_CENTER
                    : v == "right" || v == "end"                         ? SX_ALIGN_RIGHT
                    : v == "both" || v == "distribute" || v == "justify" ? SX_ALIGN_JUSTIFY
                                                                         : SX_ALIGN_LEFT;
  } else if (local == "ind") {
    const char *left = FindAttribute(attributes, Ns::kW, "left");
    if (!left) left = FindAttribute(attributes, Ns::kW, "start");
    const auto indent = NumberValue(left);
    // Negative and oversized indents become 0, so -720 gives 0 while 720 stays; a value that is no
    // number leaves the field as it was.
    if (indent) out.leftIndent = *indent > 0 && *indent < INT32_MAX ? static_cast<uint32_t>(*indent) : 0;
  } else if (local == "bidi") {
    out.rightToLeft = SwitchValue(attributes);
  } else if (local == "framePr") {
    const char *dropCap = FindAttribute(attributes, Ns::kW, "dropCap");
    out.dropCap = dropCap && (std::strcmp(dropCap, "drop") == 0 || std::strcmp(dropCap, "margin") == 0);
  } else if (local == "keepNext") {
    out.keepNext = SwitchValue(attributes);
  } else if (local == "pageBreakBefore") {
    out.pageBreakBefore = SwitchValue(attributes);
  } else if (local == "outlineLvl") {
    if (const auto level = NumberIn(value, 0, 9)) out.outlineLevel = *level;
  } else if (local == "numId") {
    // 0 is let through because in WordprocessingML it takes a paragraph out of the numbering its
    // style gives.
    if (const auto id = NumberIn(value, 0, INT32_MAX - 1)) out.numberingId = *id;
  } else if (local == "ilvl") {
    if (const auto level = NumberIn(value, 0, 8)) out.numberingLevel = *level;
  }
}

}  // namespace docx
