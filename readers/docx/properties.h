// Run and paragraph properties as written in one rPr or pPr, and the
// character formatting that results when they are layered.
#ifndef SECTEX_DOCX_PROPERTIES_H
#define SECTEX_DOCX_PROPERTIES_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "readers/docx/kit.h"

namespace docx {

// The fonts of fontTable.xml, numbered from 1 in their order there, and the
// theme's major and minor fonts that theme references name.
class FontTable {
 public:
  void Add(std::string name);
  void SetThemeFonts(std::string major, std::string minor);
  // The font's number, 0 for a font the table lacks.
  uint32_t NumberOf(std::string_view name) const;
  // The number of a theme reference ("majorHAnsi", "minorBidi", ...).
  uint32_t NumberOfTheme(std::string_view reference) const;

 private:
  std::unordered_map<std::string, uint32_t> numbers_;
  uint32_t count_ = 0;
  std::string major_, minor_;
};

// The formatting of a run as the token stream carries it.
struct RunFormat {
  uint32_t attributes = 0;  // ATTR_* bits
  uint32_t font = 0;
  int32_t halfPoints = 20;
  bool operator==(const RunFormat &) const = default;
};

// One layer of run properties: only what the layer sets.
struct RunProperties {
  std::optional<bool> bold, italic, underline, strike, smallCaps, rightToLeft;
  std::optional<uint8_t> vertical;  // 0 baseline, 1 superscript, 2 subscript
  std::optional<uint32_t> font;
  std::optional<int32_t> halfPoints;
  std::string characterStyle;  // w:rStyle of direct formatting

  // Lays over the layer below: what this one sets wins.
  void ApplyTo(RunFormat &format) const;
  void Inherit(const RunProperties &below);
};

struct ParagraphProperties {
  std::string style;                 // w:pStyle
  std::optional<uint8_t> alignment;  // SX_ALIGN_*
  std::optional<uint32_t> leftIndent;
  std::optional<bool> keepNext, pageBreakBefore;
  std::optional<int> outlineLevel;  // 0 to 8; 9 is body text
  std::optional<int> numberingId, numberingLevel;
  std::optional<bool> rightToLeft;  // w:bidi
  bool dropCap = false;             // w:framePr w:dropCap: the frame's letter starts the next paragraph

  void Inherit(const ParagraphProperties &below);
};

// Reads one child of rPr (or of a style's rPr) into properties.
void ReadRunProperty(const XmlName &name, const char **attributes, const FontTable &fonts,
                     RunProperties &out);
// Reads one child of pPr, or of its numPr, into properties.
void ReadParagraphProperty(const XmlName &name, const char **attributes, ParagraphProperties &out);

// The w:val of an element as an on/off switch (absent: on).
bool SwitchValue(const char **attributes);
// A decimal attribute value, or nullopt.
std::optional<int64_t> NumberValue(const char *text);
// A decimal attribute value that must lie in [min, max] to mean anything (an
// index, an id): nullopt when absent, not a number or outside the range.
std::optional<int32_t> NumberIn(const char *text, int32_t min, int32_t max);
// A decimal attribute value brought into [min, max] (a count, a start
// value): nullopt only when absent or not a number.
std::optional<int32_t> ClampedNumber(const char *text, int32_t min, int32_t max);

}  // namespace docx

#endif
