// Reading and resolving the styles.
#include "readers/odt/styles.h"

#include <charconv>
#include <cstring>

#include "readers/common/date_format.h"
#include "readers/common/lengths.h"
#include "sectex/tokens.h"

namespace odt {
namespace {

using kit::FindAttribute;
using kit::Ns;
using kit::XmlName;

// Chains longer than this are broken or cyclic; they end there.
constexpr int kMaxChain = 64;

// Reads the integer at the start and ignores what follows: "-33% 58%" gives -33. Null, text
// without a leading number and values too large for an int give nothing, so callers keep their
// defaults.
std::optional<int> Number(const char *text) {
  if (!text) return std::nullopt;
  int value = 0;
  const char *end = text + std::strlen(text);
  const auto [stop, error] = std::from_chars(text, end, value);
  if (error != std::errc() || stop == text) return std::nullopt;
  return value;
}

bool Is(const char *value, std::string_view text) { return value && text == value; }

// Names encode blanks and other characters as _xx_ (hexadecimal).
std::string DecodeName(std::string_view name) {
  std::string out;
  for (size_t i = 0; i < name.size(); ++i) {
    // "Text_20_body" has underscores three places apart around "20", which is a blank, so it
    // becomes "Text body". Only codes from 0x20 to 0x7F are decoded; anything else stays as
    // written.
    if (name[i] == '_' && i + 3 < name.size() && name[i + 3] == '_') {
      unsigned value = 0;
      const auto [end, error] = std::from_chars(name.data() + i + 1, name.data() + i + 3, value, 16);
      if (error == std::errc() && end == name.data() + i + 3 && value >= 0x20 && value < 0x80) {
        out += static_cast<char>(value);
        i += 3;
        continue;
      }
    }
    out += name[i];
  }
  return out;
}

// Sets only the properties whose attributes are present. The rest stay unset, which is how Inherit
// later knows to take them from the parent.
void ReadTextProperties(const char **attributes, TextProperties &text, uint32_t font) {
  if (const char *size = FindAttribute(attributes, Ns::kFo, "font-size")) {
    const std::string_view value(size);
    if (!value.empty() && value.back() == '%') {
      if (auto percent = Number(std::string(value.substr(0, value.size() - 1)).c_str())) {
        // A percentage outside 1 to 10000 is dropped as if it had not been given.
        if (*percent > 0 && *percent <= 10000) text.percent = *percent;
      }
    } else if (auto halfPoints = kit::LengthInHalfPoints(value)) {
      // An absolute size replaces a relative one: "12pt" gives 24 half points and clears the
      // percentage.
      text.halfPoints = *halfPoints;
      text.percent.reset();
    }
  }
  if (const char *weight = FindAttribute(attributes, Ns::kFo, "font-weight")) {
    const auto numeric = Number(weight);
    // Weights are names or numbers, so "bold" and "700" are both bold. "normal" stores false
    // rather than nothing, and so switches off a parent's bold.
    text.bold = Is(weight, "bold") || (numeric && *numeric >= 600);
  }
  if (const char *style = FindAttribute(attributes, Ns::kFo, "font-style")) {
    text.italic = Is(style, "italic") || Is(style, "oblique");
  }
  if (const char *underline = FindAttribute(attributes, Ns::kStyle, "text-underline-style")) {
    text.underline = !Is(underline, "none");
  }
  if (const char *strike = FindAttribute(attributes, Ns::kStyle, "text-line-through-style")) {
    text.strike = !Is(strike, "none");
  }
  if (const char *variant = FindAttribute(attributes, Ns::kFo, "font-variant")) {
    text.smallCaps = Is(variant, "small-caps");
  }
  if (const char *position = FindAttribute(attributes, Ns::kStyle, "text-position")) {
    const std::string_view value(position);
    // The value is a keyword or a signed percentage, perhaps followed by a size. "super 58%" gives
    // 1, "-33% 58%" gives 2, and "0% 100%" gives 0, which clears both positions.
    if (value.rfind("super", 0) == 0) {
      text.vertical = 1;
    } else if (value.rfind("sub", 0) == 0) {
      text.vertical = 2;
    } else if (auto percent = Number(position)) {
      text.vertical = *percent > 0 ? 1 : *percent < 0 ? 2 : 0;
    }
  }
  // Number 0 means that no font was named, so the font stays open to inheritance.
  if (font) text.font = font;
}

void ReadParagraphProperties(const char **attributes, ParagraphProperties &paragraph) {
  if (const char *align = FindAttribute(attributes, Ns::kFo, "text-align")) {
    const std::string_view value(align);
    // Any value not listed, "start" included, counts as left.
    paragraph.alignment = value == "center"                    ? SX_ALIGN_CENTER
                          : value == "end" || value == "right" ? SX_ALIGN_RIGHT
                          : value == "justify"                 ? SX_ALIGN_JUSTIFY
                                                               : SX_ALIGN_LEFT;
  }
  if (const char *margin = FindAttribute(attributes, Ns::kFo, "margin-left")) {
    if (auto twips = kit::LengthInTwips(margin)) paragraph.leftIndent = *twips;
  }
  if (const char *before = FindAttribute(attributes, Ns::kFo, "break-before")) {
    paragraph.pageBreakBefore = Is(before, "page");
  }
  if (const char *keep = FindAttribute(attributes, Ns::kFo, "keep-with-next")) {
    paragraph.keepNext = Is(keep, "always");
  }
  if (const char *mode = FindAttribute(attributes, Ns::kStyle, "writing-mode")) {
    const std::string_view value(mode);
    // "rl-tb" and "lr-tb" settle the direction; a value such as "page" leaves it unset, to be
    // inherited.
    if (value.rfind("rl", 0) == 0) paragraph.rightToLeft = true;
    if (value.rfind("lr", 0) == 0) paragraph.rightToLeft = false;
  }
}

// fo:border, or one of its sides, is a line: not "none", not of width 0.
bool DrawsABorder(const char **attributes) {
  for (const char *side : {"border", "border-top", "border-bottom", "border-left", "border-right"}) {
    const char *value = FindAttribute(attributes, Ns::kFo, side);
    if (!value) continue;
    const std::string_view border(value);
    // Zero widths are matched with their unit or a blank, so a thin line such as "0.05pt solid"
    // still counts as a border.
    if (border != "none" && border.rfind("hidden", 0) != 0 && border.rfind("0pt", 0) != 0 &&
        border.rfind("0in", 0) != 0 && border.rfind("0cm", 0) != 0 && border.rfind("0 ", 0) != 0) {
      return true;
    }
  }
  return false;
}

// A missing format means decimal, while one that is present but empty means the level shows no
// number.
uint8_t ListFormat(const char *format) {
  if (!format) return LIST_FORMAT_DECIMAL;
  const std::string_view value(format);
  if (value.empty()) return LIST_FORMAT_NONE;
  if (value == "a") return LIST_FORMAT_LOWER_LETTER;
  if (value == "A") return LIST_FORMAT_UPPER_LETTER;
  if (value == "i") return LIST_FORMAT_LOWER_ROMAN;
  if (value == "I") return LIST_FORMAT_UPPER_ROMAN;
  if (value == "1") return LIST_FORMAT_DECIMAL;
  return LIST_FORMAT_UNKNOWN;
}

}  // namespace

// Lays these properties over a format. An unset value leaves the format's bit alone, while an
// explicit false clears it, so a style can undo what lies beneath it.
void TextProperties::ApplyTo(RunFormat &format) const {
  const auto set = [&format](const std::optional<bool> &value, int32_t bit) {
    if (!value) return;
    if (*value) {
      format.attributes |= static_cast<uint32_t>(bit);
    } else {
      format.attributes &= ~static_cast<uint32_t>(bit);
    }
  };
  set(bold, ATTR_BOLD);
  set(italic, ATTR_ITALIC);
  set(underline, ATTR_UNDERLINE);
  set(strike, ATTR_STRIKE);
  set(smallCaps, ATTR_SMALL_CAPS);
  // Both bits are written together, so superscript and subscript never stay set side by side.
  if (vertical) {
    set(*vertical == 1, ATTR_SUPERSCRIPT);
    set(*vertical == 2, ATTR_SUBSCRIPT);
  }
  if (font) format.font = *font;
  if (halfPoints) format.halfPoints = *halfPoints;
  // The percentage scales the size already in the format, so the absolute size must be applied
  // first. 50% of 24 half points gives 12; the product is taken in 64 bits and then held to 1 to
  // 32768.
  if (percent) {
    const int64_t scaled = int64_t{format.halfPoints} * *percent / 100;
    format.halfPoints = static_cast<int32_t>(scaled < 1 ? 1 : scaled > 32768 ? 32768 : scaled);
  }
}

// Fills the gaps from the style below; values already set win. ResolveStyle calls it with a parent
// whose own chain has been worked in, so one call takes in all the ancestors.
void TextProperties::Inherit(const TextProperties &below) {
  if (!bold) bold = below.bold;
  if (!italic) italic = below.italic;
  if (!underline) underline = below.underline;
  if (!strike) strike = below.strike;
  if (!smallCaps) smallCaps = below.smallCaps;
  if (!vertical) vertical = below.vertical;
  if (!font) font = below.font;
  // The two size fields are taken as a pair, since a size may be either absolute or relative.
  if (!halfPoints && !percent) {
    halfPoints = below.halfPoints;
    percent = below.percent;
  } else if (!halfPoints && below.halfPoints) {
    // A relative size over an absolute one becomes absolute.
    RunFormat format;
    // 80% over 24 half points gives 19, rounded down, and the result no longer depends on what
    // lies beneath.
    format.halfPoints = *below.halfPoints;
    TextProperties relative;
    relative.percent = percent;
    relative.ApplyTo(format);
    halfPoints = format.halfPoints;
    percent.reset();
  } else if (!halfPoints && below.percent) {
    // Two relative sizes multiply: 80% over 50% leaves 40%, still waiting for an absolute size.
    percent = static_cast<int32_t>(int64_t{*percent} * *below.percent / 100);
  }
}

void ParagraphProperties::Inherit(const ParagraphProperties &below) {
  if (!alignment) alignment = below.alignment;
  if (!leftIndent) leftIndent = below.leftIndent;
  if (!keepNext) keepNext = below.keepNext;
  if (!pageBreakBefore) pageBreakBefore = below.pageBreakBefore;
  if (!rightToLeft) rightToLeft = below.rightToLeft;
}

// Numbers fonts from 1 in the order they are first named, and a known name gets its old number
// back. Since the next number comes from the map's size, entries must never be removed. Past 4096
// fonts a new name gets 0, the same as no font.
uint32_t StyleSheet::FontNumber(const char *name) {
  if (!name) return 0;
  const auto found = fonts_.find(name);
  if (found != fonts_.end()) return found->second;
  if (fonts_.size() >= 4096) return 0;
  const auto number = static_cast<uint32_t>(fonts_.size() + 1);
  fonts_.emplace(name, number);
  return number;
}

void StyleSheet::StartStyle(const char **attributes, Family family, bool isDefault) {
  auto style = std::make_unique<Style>();
  style->family = family;
  style->common = inStyles_;
  if (isDefault) {
    // Taken before the move, which hands over ownership but leaves the object where it is, so the
    // properties that follow still reach it.
    current_ = style.get();
    (family == Family::kParagraph ? defaultParagraph_ : defaultText_) = std::move(style);
    return;
  }
  const char *name = FindAttribute(attributes, Ns::kStyle, "name");
  // With current_ null, the property elements inside this style are passed over.
  if (!name || family == Family::kOther) {
    current_ = nullptr;
    return;
  }
  style->name = name;
  const char *display = FindAttribute(attributes, Ns::kStyle, "display-name");
  // Without a display name the encoded one is decoded, so the user sees blanks rather than "_20_".
  style->displayName = display ? std::string(display) : DecodeName(name);
  if (const char *parent = FindAttribute(attributes, Ns::kStyle, "parent-style-name")) style->parent = parent;
  if (auto level = Number(FindAttribute(attributes, Ns::kStyle, "default-outline-level"))) {
    if (*level >= 1 && *level <= 10) style->outlineLevel = *level;
  }
  // For a repeated name the table points at the later style, while styles_ goes on owning both.
  current_ = style.get();
  (family == Family::kParagraph ? paragraphs_ : texts_)[style->name] = style.get();
  styles_.push_back(std::move(style));
}

void StyleSheet::StartListLevel(const char **attributes, bool bullet) {
  currentLevel_ = nullptr;
  const auto level = Number(FindAttribute(attributes, Ns::kText, "level"));
  // Levels count from 1. For a bad one currentLevel_ stays null, so the indents inside it are not
  // read either.
  if (!currentList_ || !level || *level < 1 || *level > kListLevels) return;
  ListLevel &entry = currentList_->levels[static_cast<size_t>(*level - 1)];
  // Starts afresh, so nothing remains of an earlier definition of the same level.
  entry = ListLevel{};
  entry.bullet = bullet;
  if (bullet) {
    entry.format = LIST_FORMAT_BULLET;
    if (const char *text = FindAttribute(attributes, Ns::kText, "bullet-char")) {
      if (*text) entry.bulletText = std::string(text).substr(0, 16);
    }
  } else {
    const char *format = FindAttribute(attributes, Ns::kStyle, "num-format");
    // A heading level without a number format shows no number, whereas an ordinary list level
    // without one counts in decimal.
    entry.format = !format && currentList_ == outline_.get() ? static_cast<uint8_t>(LIST_FORMAT_NONE)
                                                             : ListFormat(format);
    if (const char *prefix = FindAttribute(attributes, Ns::kStyle, "num-prefix"))
      entry.prefix = std::string(prefix).substr(0, 64);
    if (const char *suffix = FindAttribute(attributes, Ns::kStyle, "num-suffix"))
      entry.suffix = std::string(suffix).substr(0, 64);
    if (auto start = Number(FindAttribute(attributes, Ns::kText, "start-value"))) {
      // Held to 0 to 2^24, which leaves room to count on from the start value without overflow.
      entry.start = std::max(0, std::min(*start, 1 << 24));
    }
    if (auto shown = Number(FindAttribute(attributes, Ns::kText, "display-levels"))) {
      // A level can show no more numbers than it has levels above it plus itself: 5 on level 2
      // becomes 2.
      entry.displayLevels = std::max(1, std::min(*shown, *level));
    }
  }
  currentLevel_ = &entry;
}

// Depth tells what an element is: 2 a section, 3 a style, 4 its properties or list levels, 5 and
// more the details of a list level. What depth 3 selects (cell, date, style or list) decides how
// depth 4 is read, so the order of the tests below matters.
void StyleSheet::StartElement(const XmlName &name, const char **attributes, int depth) {
  if (skipping_) return;
  if (depth == 2) {
    if (name.Is(Ns::kOffice, "body")) {
      // All the styles come before the body, so parsing can end here. Without an attached parser
      // there is nothing to stop.
      if (parser_) parser_->Stop();
      return;
    }
    // Font faces, common styles and (unless left out) automatic styles are
    // read; meta data, settings, master pages and scripts are not.
    inStyles_ = name.Is(Ns::kOffice, "styles");
    inAutomatic_ = name.Is(Ns::kOffice, "automatic-styles");
    const bool read =
        inStyles_ || (inAutomatic_ && !skipAutomatic_) || name.Is(Ns::kOffice, "font-face-decls");
    // Holds until the section's end tag, where EndElement clears it, so everything inside an
    // unread section is ignored.
    skipping_ = !read;
    return;
  }
  if (depth == 3) {
    // Clears what the previous style selected; otherwise this one's properties could land there.
    current_ = nullptr;
    currentList_ = nullptr;
    dateStyle_.clear();
    datePicture_.clear();
    cellStyle_.clear();
    if (name.Is(Ns::kNumber, "date-style")) {
      const char *styleName = FindAttribute(attributes, Ns::kStyle, "name");
      // Beyond 10000 formats, dateStyle_ stays empty and the parts of the date style are ignored.
      if (styleName && dateFormats_.size() < 10000) dateStyle_ = styleName;
      return;
    }
    if (name.Is(Ns::kStyle, "font-face")) {
      // Called only to give the font its number, so declared fonts are numbered before the styles
      // that use them.
      FontNumber(FindAttribute(attributes, Ns::kStyle, "name"));
      return;
    }
    const char *familyName = FindAttribute(attributes, Ns::kStyle, "family");
    const Family family = Is(familyName, "paragraph") ? Family::kParagraph
                          : Is(familyName, "text")    ? Family::kText
                                                      : Family::kOther;
    // For table cells only the presence of a border is kept, so they get no Style object.
    if (name.Is(Ns::kStyle, "style") && Is(familyName, "table-cell")) {
      const char *cellName = FindAttribute(attributes, Ns::kStyle, "name");
      if (cellName && cellBorders_.size() < 100000) cellStyle_ = cellName;
    } else if (name.Is(Ns::kStyle, "style")) {
      StartStyle(attributes, family, false);
    } else if (name.Is(Ns::kStyle, "default-style") && family != Family::kOther) {
      StartStyle(attributes, family, true);
    } else if (name.Is(Ns::kText, "outline-style")) {
      // Heading numbers: levels without a format show none.
      outline_ = std::make_unique<ListStyle>();
      for (ListLevel &level : outline_->levels) level.format = LIST_FORMAT_NONE;
      currentList_ = outline_.get();
    } else if (name.Is(Ns::kText, "list-style")) {
      const char *listName = FindAttribute(attributes, Ns::kStyle, "name");
      if (listName) {
        auto &slot = lists_[listName];
        slot = std::make_unique<ListStyle>();
        currentList_ = slot.get();
      }
    }
    return;
  }
  if (depth == 4 && !cellStyle_.empty()) {
    if (name.Is(Ns::kStyle, "table-cell-properties")) cellBorders_[cellStyle_] = DrawsABorder(attributes);
    return;
  }
  if (depth == 4 && !dateStyle_.empty()) {
    AddDatePart(name, attributes);
    return;
  }
  if (depth == 4 && current_) {
    if (name.Is(Ns::kStyle, "text-properties")) {
      ReadTextProperties(attributes, current_->text,
                         FontNumber(FindAttribute(attributes, Ns::kStyle, "font-name")));
    } else if (name.Is(Ns::kStyle, "paragraph-properties")) {
      ReadParagraphProperties(attributes, current_->paragraph);
    }
    return;
  }
  if (depth == 4 && currentList_) {
    if (name.Is(Ns::kText, "list-level-style-number") || name.Is(Ns::kText, "outline-level-style"))
      StartListLevel(attributes, false);
    else if (name.Is(Ns::kText, "list-level-style-bullet"))
      StartListLevel(attributes, true);
    else
      currentLevel_ = nullptr;
    return;
  }
  if (currentLevel_ && depth >= 5) {
    // style:list-level-properties, and inside it style:list-level-label-alignment.
    if (const char *margin = FindAttribute(attributes, Ns::kFo, "margin-left")) {
      if (auto twips = kit::LengthInTwips(margin)) currentLevel_->indent = *twips;
    } else if (const char *before = FindAttribute(attributes, Ns::kText, "space-before")) {
      // The older form of indent adds the gap before the label to the label's width: 0.25in and
      // 0.25in make 360 + 360 = 720 twips. A margin-left on an element nested inside comes later
      // and replaces it.
      uint32_t indent = kit::LengthInTwips(before).value_or(0);
      if (const char *width = FindAttribute(attributes, Ns::kText, "min-label-width"))
        indent += kit::LengthInTwips(width).value_or(0);
      currentLevel_->indent = indent;
    }
  }
}

void StyleSheet::AddDatePart(const XmlName &name, const char **attributes) {
  // The size limit keeps a date style with endless parts from growing the picture without bound.
  if (name.ns != Ns::kNumber || datePicture_.size() > 256) return;
  // "long" picks the fuller form. Long day, text ".", long month, text "." and long year build
  // dd'.'MM'.'yyyy.
  const bool isLong = Is(FindAttribute(attributes, Ns::kNumber, "style"), "long");
  if (name.local == "day") {
    datePicture_ += isLong ? "dd" : "d";
  } else if (name.local == "month") {
    const bool textual = Is(FindAttribute(attributes, Ns::kNumber, "textual"), "true");
    datePicture_ += textual ? (isLong ? "MMMM" : "MMM") : (isLong ? "MM" : "M");
  } else if (name.local == "year") {
    datePicture_ += isLong ? "yyyy" : "yy";
  } else if (name.local == "day-of-week") {
    datePicture_ += isLong ? "dddd" : "ddd";
  } else if (name.local == "text") {
    // Lets Text add the characters that follow; the next end tag switches it off again.
    inDateText_ = true;
  }
}

void StyleSheet::Text(std::string_view text) {
  // Literal text of a date picture: quoted, so its letters are no fields.
  if (inDateText_ && datePicture_.size() <= 256)
    datePicture_.append("'").append(text.substr(0, 64)).append("'");
}

void StyleSheet::EndElement(const XmlName &, int depth) {
  inDateText_ = false;
  if (depth == 3 && !dateStyle_.empty()) {
    // The picture is complete only at the style's end tag, so it is turned into a format index
    // here.
    dateFormats_[dateStyle_] = kit::DateFormatIndex(datePicture_);
    dateStyle_.clear();
  }
  if (depth == 2) {
    skipping_ = false;
    inStyles_ = inAutomatic_ = false;
  }
}

// Works out a style's full values by resolving its parent first and then filling in what the style
// leaves unset. The resolved flag makes each style's work happen once, however many children ask
// for it.
void StyleSheet::ResolveStyle(Style &style, int depth) {
  if (style.resolved) return;
  style.resolved = true;  // a cycle ends here
  // Copied before the parent is followed, so a style met again in a cycle already offers its own
  // values.
  style.fullText = style.text;
  style.fullParagraph = style.paragraph;
  style.fullOutlineLevel = style.outlineLevel;
  Style *parent = nullptr;
  if (!style.parent.empty() && depth < kMaxChain) {
    // Parents are looked up within the same family. An unknown parent, or a style naming itself,
    // counts as none.
    auto &table = style.family == Family::kParagraph ? paragraphs_ : texts_;
    const auto found = table.find(style.parent);
    if (found != table.end() && found->second != &style) parent = found->second;
  }
  if (parent) {
    ResolveStyle(*parent, depth + 1);
    style.fullText.Inherit(parent->fullText);
    style.fullParagraph.Inherit(parent->fullParagraph);
    if (!style.fullOutlineLevel) style.fullOutlineLevel = parent->fullOutlineLevel;
    // An automatic style takes over its parent's named style, so "P1" based on the common "Heading
    // 1" leads to "Heading 1". A common style is its own.
    style.named = style.common ? &style : parent->named;
  } else {
    // The defaults enter only at the top of a chain and reach the children through Inherit. Text
    // styles get none, so they carry only what their own chain sets.
    if (style.family == Family::kParagraph && defaultParagraph_) {
      style.fullText.Inherit(defaultParagraph_->text);
      style.fullParagraph.Inherit(defaultParagraph_->paragraph);
    }
    style.named = style.common ? &style : nullptr;
  }
  // Starts from the plain format, so a size that is still relative here scales that format's own
  // size.
  style.format = RunFormat{};
  style.fullText.ApplyTo(style.format);
}

// The order of styles_ does not matter, because a parent that comes later is resolved on demand.
void StyleSheet::Resolve() {
  for (auto &style : styles_) ResolveStyle(*style, 0);
}

// The format for text without any style: the default paragraph style's text properties over the
// plain format.
RunFormat StyleSheet::defaultFormat() const {
  RunFormat format;
  if (defaultParagraph_) defaultParagraph_->text.ApplyTo(format);
  return format;
}

// Null means the document defines no such style. The sheet owns the result, so it must outlive the
// pointer.
const Style *StyleSheet::Paragraph(std::string_view name) const {
  const auto found = paragraphs_.find(std::string(name));
  return found == paragraphs_.end() ? nullptr : found->second;
}

const Style *StyleSheet::TextStyle(std::string_view name) const {
  const auto found = texts_.find(std::string(name));
  return found == texts_.end() ? nullptr : found->second;
}

// An unknown cell style, or one without cell properties, has no borders.
bool StyleSheet::CellBorders(std::string_view cellStyle) const {
  const auto found = cellBorders_.find(std::string(cellStyle));
  return found != cellBorders_.end() && found->second;
}

uint8_t StyleSheet::DateFormat(std::string_view dataStyle) const {
  const auto found = dateFormats_.find(std::string(dataStyle));
  return found == dateFormats_.end() ? kit::kDefaultDateFormat : found->second;
}

// The outline style is held apart in outline_, so it is not found by name here.
const ListStyle *StyleSheet::List(std::string_view name) const {
  const auto found = lists_.find(std::string(name));
  return found == lists_.end() ? nullptr : found->second.get();
}

}  // namespace odt
