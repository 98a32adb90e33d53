// The styles of styles.xml and the fonts of fontTable.xml, with each style's
// properties resolved through its basedOn chain.
#ifndef SECTEX_DOCX_STYLES_H
#define SECTEX_DOCX_STYLES_H

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "readers/docx/kit.h"
#include "readers/docx/properties.h"
#include "sectex/base.h"

namespace docx {

struct Style {
  enum class Type : uint8_t { kParagraph, kCharacter, kTable, kOther };
  Type type = Type::kParagraph;
  bool isDefault = false;
  std::string id, name, basedOn;
  ParagraphProperties paragraph;       // as written, then resolved through basedOn
  RunProperties run;                   // likewise
  std::optional<int> ownOutlineLevel;  // the style's own w:outlineLvl, before inheritance
  std::optional<bool> tableBorders;    // table styles: w:tblBorders draws a line, through basedOn
  RunFormat baseFormat;                // paragraph styles: document defaults under the style's run properties
  int32_t number = 0;                  // paragraph styles: the module's number for it, 0 for none
  SxText nameText{};                   // the name as sent to the module; lives as long as the style
};

class StyleSheet {
 public:
  // Reads the styles part (if any) with fonts numbered by the font table.
  static std::unique_ptr<StyleSheet> Read(const Package &package, std::string_view part,
                                          const FontTable &fonts);

  // The paragraph style with that id, else the default paragraph style, else null.
  const Style *Paragraph(std::string_view id) const;
  // The character style with that id, or null.
  const Style *Character(std::string_view id) const;
  // The table style with that id, else the default table style, else null.
  const Style *Table(std::string_view id) const;
  // The style of any type with that id (the first of that id), or null.
  const Style *ById(std::string_view id) const;
  const RunFormat &defaultFormat() const { return defaultFormat_; }
  const ParagraphProperties &defaultParagraph() const { return defaultParagraph_; }
  // w:lang w:val of the default run properties, as written; empty for none.
  const std::string &defaultLanguage() const { return defaultLanguage_; }
  // Every style in the order of the part.
  const std::vector<std::unique_ptr<Style>> &all() const { return styles_; }
  std::vector<std::unique_ptr<Style>> &all() { return styles_; }

 private:
  friend class StylesHandler;
  void Resolve();

  std::vector<std::unique_ptr<Style>> styles_;
  std::unordered_map<std::string, Style *> byId_;
  const Style *defaultParagraphStyle_ = nullptr;
  const Style *defaultTableStyle_ = nullptr;
  RunProperties defaultRun_;
  ParagraphProperties defaultParagraph_;
  RunFormat defaultFormat_;
  std::string defaultLanguage_;
};

// Reads the fonts part and the theme's fonts (either part may be missing).
FontTable ReadFontTable(const Package &package, std::string_view part, std::string_view themePart);

}  // namespace docx

#endif
