/*
 * Chooses the document's language by trying its sources in order and taking the first that has the
 * form of a language tag. The settings part is parsed only when the style language fails that
 * test, and the core properties are consulted last. A source with a malformed value is passed over
 * just like one with none.
 */
#include "readers/docx/document_language.h"

#include "readers/docx/kit.h"

namespace docx {
namespace {

bool IsAlpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// w:themeFontLang w:val, a child of the settings root; the parse stops there.
class ThemeLanguageHandler : public XmlHandler {
 public:
  void Attach(XmlParser *parser) { parser_ = parser; }
  void StartElement(const XmlName &name, const char **attributes, int depth) override {
    // Depth 1 is the root, so depth 2 accepts the element only as its direct child.
    if (depth != 2 || name.ns != Ns::kW || name.local != "themeFontLang") return;
    if (const char *value = FindAttribute(attributes, Ns::kW, "val")) language_ = value;
    parser_->Stop();
  }
  void EndElement(const XmlName &, int) override {}
  void Text(std::string_view) override {}
  const std::string &language() const { return language_; }

 private:
  XmlParser *parser_ = nullptr;
  std::string language_;
};

std::string ThemeLanguage(const Package &package, std::string_view settingsPart) {
  const auto entry = settingsPart.empty() ? std::nullopt : package.Find(settingsPart);
  if (!entry) return {};
  ThemeLanguageHandler handler;
  PartCursor cursor(package, *entry);
  XmlParser parser(handler);
  // The handler needs the parser before the parse starts, since StartElement calls Stop through
  // this pointer.
  handler.Attach(&parser);
  ParseWhole(cursor, parser);
  return handler.language();
}

}  // namespace

bool IsLanguageTag(std::string_view text) {
  constexpr size_t kMaxTag = 35;
  if (text.empty() || text.size() > kMaxTag) return false;
  size_t partLength = 0;
  bool first = true;
  for (const char c : text) {
    if (c == '-') {
      // Refuses a leading hyphen and two in a row; the final return refuses a trailing one.
      if (partLength == 0) return false;
      partLength = 0;
      first = false;
    } else if (IsAlpha(c) || (!first && IsDigit(c))) {
      // Counts the current part alone, as each hyphen resets it: "zh-Hant-TW" passes with parts of
      // 2, 4 and 2.
      if (++partLength > 8) return false;
    } else {
      return false;
    }
  }
  return partLength > 0;
}

std::string DocumentLanguage(std::string_view styleLanguage, const Package &package,
                             std::string_view settingsPart, const CoreProperties &core) {
  if (IsLanguageTag(styleLanguage)) return std::string(styleLanguage);
  if (std::string theme = ThemeLanguage(package, settingsPart); IsLanguageTag(theme)) return theme;
  const auto found = core.find(std::string_view("language"));
  if (found != core.end() && IsLanguageTag(found->second)) return found->second;
  return {};
}

}  // namespace docx
