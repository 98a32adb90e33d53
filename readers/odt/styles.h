// The styles of an OpenDocument text: paragraph and text styles with their
// formatting resolved through style:parent-style-name and the default
// styles, and the list styles' level formats.
#ifndef SECTEX_ODT_STYLES_H
#define SECTEX_ODT_STYLES_H

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "readers/common/xml_parser.h"
#include "sectex/reader.h"
#include "sectex/tokens.h"

namespace odt {

// The formatting the tokens carry for a run of text.
struct RunFormat {
  uint32_t attributes = 0;  // ATTR_* bits
  uint32_t font = 0;        // font face number from 1, 0 none
  int32_t halfPoints = 24;
  bool operator==(const RunFormat &) const = default;
};

// One layer of text properties: only what the layer sets.
struct TextProperties {
  std::optional<bool> bold, italic, underline, strike, smallCaps;
  std::optional<uint8_t> vertical;  // 0 baseline, 1 superscript, 2 subscript
  std::optional<uint32_t> font;
  std::optional<int32_t> halfPoints;
  std::optional<int32_t> percent;  // of the size below

  void ApplyTo(RunFormat &format) const;
  void Inherit(const TextProperties &below);
};

struct ParagraphProperties {
  std::optional<uint8_t> alignment;  // SX_ALIGN_*
  std::optional<uint32_t> leftIndent;
  std::optional<bool> keepNext, pageBreakBefore, rightToLeft;
  void Inherit(const ParagraphProperties &below);
};

enum class Family : uint8_t { kParagraph, kText, kOther };

struct Style {
  Family family = Family::kOther;
  bool common = false;  // of office:styles, not automatic
  std::string name, displayName, parent;
  std::optional<int> outlineLevel;  // style:default-outline-level
  TextProperties text;
  ParagraphProperties paragraph;

  // Resolved through the parents, then the family's default style.
  bool resolved = false;
  TextProperties fullText;
  ParagraphProperties fullParagraph;
  std::optional<int> fullOutlineLevel;
  RunFormat format;              // paragraph styles: their text's formatting
  const Style *named = nullptr;  // the nearest common style up the chain
  SxText nameText{};             // points into displayName, for request 12
  int32_t number = 0;            // request 12's answer
};

struct ListLevel {
  bool bullet = false;
  std::string bulletText = "\xE2\x80\xA2";
  uint8_t format = LIST_FORMAT_DECIMAL;
  std::string prefix, suffix;
  int start = 1;
  int displayLevels = 1;
  uint32_t indent = 0;  // twips
};

constexpr int kListLevels = 10;
struct ListStyle {
  std::array<ListLevel, kListLevels> levels;
};

class StyleSheet : public kit::XmlHandler {
 public:
  // Reading: the parser to stop at office:body (content.xml, flat files).
  void Attach(kit::XmlParser *parser) { parser_ = parser; }
  // Styles of styles.xml's own office:automatic-styles belong to its page
  // layouts and may share names with content.xml's: they are left out.
  void SetSkipAutomatic(bool skip) { skipAutomatic_ = skip; }
  void StartElement(const kit::XmlName &name, const char **attributes, int depth) override;
  void EndElement(const kit::XmlName &name, int depth) override;
  void Text(std::string_view text) override;

  // After every part is read.
  void Resolve();

  const Style *Paragraph(std::string_view name) const;
  const Style *TextStyle(std::string_view name) const;
  const ListStyle *List(std::string_view name) const;
  // text:outline-style: how headings are numbered, or null.
  const ListStyle *Outline() const { return outline_.get(); }
  // Whether a table-cell style draws a border around its cells.
  bool CellBorders(std::string_view cellStyle) const;
  // The date format index (kit::DateFormatIndex) of a date data style.
  uint8_t DateFormat(std::string_view dataStyle) const;
  const Style *defaultParagraph() const { return defaultParagraph_.get(); }
  RunFormat defaultFormat() const;
  std::vector<std::unique_ptr<Style>> &all() { return styles_; }
  // The style number of paragraphs without a common style: "Standard", the
  // default paragraph style, which the module must see on every paragraph so
  // that none inherits the number of the one before.
  int32_t fallbackNumber() const { return fallbackNumber_; }
  void SetFallbackNumber(int32_t number) { fallbackNumber_ = number; }

 private:
  void StartStyle(const char **attributes, Family family, bool isDefault);
  void StartListLevel(const char **attributes, bool bullet);
  void AddDatePart(const kit::XmlName &name, const char **attributes);
  void ResolveStyle(Style &style, int depth);
  uint32_t FontNumber(const char *name);

  kit::XmlParser *parser_ = nullptr;
  bool skipAutomatic_ = false;
  bool inStyles_ = false, inAutomatic_ = false;
  bool skipping_ = false;
  Style *current_ = nullptr;
  ListStyle *currentList_ = nullptr;
  ListLevel *currentLevel_ = nullptr;
  std::string dateStyle_;  // the date style being read, and its picture
  std::string datePicture_;
  bool inDateText_ = false;
  std::unordered_map<std::string, uint8_t> dateFormats_;
  std::string cellStyle_;  // the table-cell style being read
  std::unordered_map<std::string, bool> cellBorders_;
  std::vector<std::unique_ptr<Style>> styles_;
  std::unique_ptr<Style> defaultParagraph_, defaultText_;
  std::unordered_map<std::string, Style *> paragraphs_, texts_;
  std::unordered_map<std::string, std::unique_ptr<ListStyle>> lists_;
  std::unique_ptr<ListStyle> outline_;
  std::unordered_map<std::string, uint32_t> fonts_;
  int32_t fallbackNumber_ = 0;
};

}  // namespace odt

#endif
