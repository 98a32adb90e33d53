// Reading styles.xml and fontTable.xml.
#include "readers/docx/styles.h"

#include <cstring>

#include "readers/docx/kit.h"

namespace docx {

namespace {
constexpr int kMaxChain = 32;  // basedOn links followed; also ends cycles
}

class StylesHandler : public XmlHandler {
 public:
  StylesHandler(StyleSheet &sheet, const FontTable &fonts) : sheet_(sheet), fonts_(fonts) {}

  void StartElement(const XmlName &name, const char **attributes, int depth) override {
    if (skipUntil_) return;
    if (depth >= 2 && (name.ns != Ns::kW || IsRevision(name.local))) {
      skipUntil_ = depth;
      return;
    }
    if (depth == 2) {
      StartTopLevel(name, attributes);
      return;
    }
    if (depth == 3) {
      section_ = name.local == "pPr" || name.local == "pPrDefault"   ? Section::kParagraph
                 : name.local == "rPr" || name.local == "rPrDefault" ? Section::kRun
                 : name.local == "tblPr"                             ? Section::kTable
                                                                     : Section::kNone;
      if (style_) ReadStyleChild(name, attributes);
      return;
    }
    if (depth == 4 && !style_) {
      // docDefaults: rPrDefault/rPr and pPrDefault/pPr
      if (name.local == "rPr") section_ = Section::kRun;
      if (name.local == "pPr") section_ = Section::kParagraph;
      if (name.local != "rPr" && name.local != "pPr") ReadProperty(name, attributes);
      return;
    }
    ReadProperty(name, attributes);
  }

  void EndElement(const XmlName &, int depth) override {
    if (skipUntil_) {
      if (depth == skipUntil_) skipUntil_ = 0;
      return;
    }
    if (depth == 2) {
      style_ = nullptr;
      inDefaults_ = false;
    }
    if (depth == 3) section_ = Section::kNone;
    if (depth == 4 && section_ == Section::kTableBorders) section_ = Section::kTable;
  }

  void Text(std::string_view) override {}

 private:
  enum class Section { kNone, kParagraph, kRun, kTable, kTableBorders };

  // rPrChange, pPrChange and the like hold the properties before a revision.
  static bool IsRevision(std::string_view local) {
    return local.size() > 6 && local.substr(local.size() - 6) == "Change";
  }

  void StartTopLevel(const XmlName &name, const char **attributes) {
    if (name.local == "docDefaults") {
      inDefaults_ = true;
      return;
    }
    if (name.local != "style") return;
    auto style = std::make_unique<Style>();
    const char *type = FindAttribute(attributes, Ns::kW, "type");
    const std::string_view t = type ? type : "paragraph";
    style->type = t == "paragraph"   ? Style::Type::kParagraph
                  : t == "character" ? Style::Type::kCharacter
                  : t == "table"     ? Style::Type::kTable
                                     : Style::Type::kOther;
    const char *id = FindAttribute(attributes, Ns::kW, "styleId");
    style->id = id ? id : "";
    const char *isDefault = FindAttribute(attributes, Ns::kW, "default");
    style->isDefault = isDefault && (std::strcmp(isDefault, "1") == 0 || std::strcmp(isDefault, "true") == 0);
    style_ = style.get();
    sheet_.styles_.push_back(std::move(style));
  }

  void ReadStyleChild(const XmlName &name, const char **attributes) {
    const char *value = FindAttribute(attributes, Ns::kW, "val");
    if (name.local == "name") style_->name = value ? value : "";
    if (name.local == "basedOn") style_->basedOn = value ? value : "";
  }

  void ReadProperty(const XmlName &name, const char **attributes) {
    if (!style_ && !inDefaults_) return;
    if (section_ == Section::kRun && !style_ && name.local == "lang") {
      const char *value = FindAttribute(attributes, Ns::kW, "val");
      sheet_.defaultLanguage_ = value ? value : "";
    }
    if (section_ == Section::kRun) {
      ReadRunProperty(name, attributes, fonts_, style_ ? style_->run : sheet_.defaultRun_);
    } else if (section_ == Section::kParagraph) {
      ReadParagraphProperty(name, attributes, style_ ? style_->paragraph : sheet_.defaultParagraph_);
    } else if (section_ == Section::kTable && style_ && name.local == "tblBorders") {
      style_->tableBorders = false;
      section_ = Section::kTableBorders;
    } else if (section_ == Section::kTableBorders && style_) {
      const char *value = FindAttribute(attributes, Ns::kW, "val");
      if (value && std::strcmp(value, "nil") != 0 && std::strcmp(value, "none") != 0)
        style_->tableBorders = true;
    }
  }

  StyleSheet &sheet_;
  const FontTable &fonts_;
  Style *style_ = nullptr;
  bool inDefaults_ = false;
  Section section_ = Section::kNone;
  int skipUntil_ = 0;  // depth of an element whose content is skipped (other namespaces, revisions)
};

std::unique_ptr<StyleSheet> StyleSheet::Read(const Package &package, std::string_view part,
                                             const FontTable &fonts) {
  auto sheet = std::make_unique<StyleSheet>();
  if (!part.empty()) {
    StylesHandler handler(*sheet, fonts);
    ParsePart(package, part, handler);
  }
  sheet->Resolve();
  return sheet;
}

void StyleSheet::Resolve() {
  for (auto &style : styles_) {
    if (!style->id.empty()) byId_.emplace(style->id, style.get());
  }
  for (auto &style : styles_) {
    if (style->type == Style::Type::kParagraph && style->isDefault && !defaultParagraphStyle_) {
      defaultParagraphStyle_ = style.get();
    }
    if (style->type == Style::Type::kTable && style->isDefault && !defaultTableStyle_) {
      defaultTableStyle_ = style.get();
    }
  }
  // Every paragraph must name a style: the module keeps a heading style's
  // level in force until the next Style token. Without a default, take the
  // style with the id Normal, or add one.
  if (!defaultParagraphStyle_) {
    const auto normal = byId_.find("Normal");
    if (normal != byId_.end() && normal->second->type == Style::Type::kParagraph) {
      defaultParagraphStyle_ = normal->second;
    } else {
      auto added = std::make_unique<Style>();
      added->isDefault = true;
      added->id = normal == byId_.end() ? "Normal" : "";
      added->name = "Normal";
      defaultParagraphStyle_ = added.get();
      if (!added->id.empty()) byId_.emplace(added->id, added.get());
      styles_.push_back(std::move(added));
    }
  }
  // Resolve against the styles as written, so that the order does not matter.
  std::vector<std::pair<ParagraphProperties, RunProperties>> written;
  std::vector<std::optional<bool>> writtenBorders;
  written.reserve(styles_.size());
  writtenBorders.reserve(styles_.size());
  for (auto &style : styles_) {
    style->ownOutlineLevel = style->paragraph.outlineLevel;
    written.emplace_back(style->paragraph, style->run);
    writtenBorders.push_back(style->tableBorders);
  }
  std::unordered_map<const Style *, size_t> position;
  for (size_t i = 0; i < styles_.size(); ++i) position.emplace(styles_[i].get(), i);

  for (auto &style : styles_) {
    const Style *below = style.get();
    for (int link = 0; link < kMaxChain; ++link) {
      const auto found = byId_.find(below->basedOn);
      if (below->basedOn.empty() || found == byId_.end() || found->second == style.get()) break;
      below = found->second;
      const auto &[paragraph, run] = written[position.at(below)];
      // A style's own pStyle is no property; only numbering and the rest inherit.
      ParagraphProperties inherited = paragraph;
      inherited.style.clear();
      style->paragraph.Inherit(inherited);
      style->run.Inherit(run);
      if (!style->tableBorders) style->tableBorders = writtenBorders[position.at(below)];
    }
  }
  defaultRun_.ApplyTo(defaultFormat_);
  for (auto &style : styles_) {
    style->baseFormat = defaultFormat_;
    style->run.ApplyTo(style->baseFormat);
  }
}

const Style *StyleSheet::Paragraph(std::string_view id) const {
  if (!id.empty()) {
    const auto found = byId_.find(std::string(id));
    if (found != byId_.end() && found->second->type == Style::Type::kParagraph) return found->second;
  }
  return defaultParagraphStyle_;
}

const Style *StyleSheet::Character(std::string_view id) const {
  if (id.empty()) return nullptr;
  const auto found = byId_.find(std::string(id));
  return found != byId_.end() && found->second->type == Style::Type::kCharacter ? found->second : nullptr;
}

const Style *StyleSheet::Table(std::string_view id) const {
  if (!id.empty()) {
    const auto found = byId_.find(std::string(id));
    if (found != byId_.end() && found->second->type == Style::Type::kTable) return found->second;
  }
  return defaultTableStyle_;
}

const Style *StyleSheet::ById(std::string_view id) const {
  const auto found = byId_.find(std::string(id));
  return found != byId_.end() ? found->second : nullptr;
}

FontTable ReadFontTable(const Package &package, std::string_view part, std::string_view themePart) {
  class FontsHandler : public XmlHandler {
   public:
    explicit FontsHandler(FontTable &fonts) : fonts_(fonts) {}
    void StartElement(const XmlName &name, const char **attributes, int depth) override {
      if (depth != 2 || !name.Is(Ns::kW, "font")) return;
      const char *font = FindAttribute(attributes, Ns::kW, "name");
      fonts_.Add(font ? font : "");
    }
    void EndElement(const XmlName &, int) override {}
    void Text(std::string_view) override {}

   private:
    FontTable &fonts_;
  };
  // a:fontScheme: a:majorFont and a:minorFont, each with an a:latin typeface.
  class ThemeHandler : public XmlHandler {
   public:
    void StartElement(const XmlName &name, const char **attributes, int) override {
      if (name.Is(Ns::kA, "majorFont")) current_ = &major;
      if (name.Is(Ns::kA, "minorFont")) current_ = &minor;
      if (name.Is(Ns::kA, "latin") && current_) {
        const char *typeface = FindAttribute(attributes, Ns::kNone, "typeface");
        if (typeface && current_->empty()) *current_ = typeface;
      }
    }
    void EndElement(const XmlName &name, int) override {
      if (name.Is(Ns::kA, "majorFont") || name.Is(Ns::kA, "minorFont")) current_ = nullptr;
    }
    void Text(std::string_view) override {}
    std::string major, minor;

   private:
    std::string *current_ = nullptr;
  };
  FontTable fonts;
  if (!part.empty()) {
    FontsHandler handler(fonts);
    ParsePart(package, part, handler);
  }
  if (!themePart.empty()) {
    ThemeHandler theme;
    ParsePart(package, themePart, theme);
    fonts.SetThemeFonts(std::move(theme.major), std::move(theme.minor));
  }
  return fonts;
}

}  // namespace docx
