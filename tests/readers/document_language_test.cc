// The document's default language, as the "language" property: the default
// run language of the styles, else the theme's language in the settings,
// else the core properties' dc:language; what is no language tag counts as
// none given.
#include <gtest/gtest.h>

#include "tests/readers/docx_builder.h"
#include "tests/readers/reader_harness.h"

namespace docx_test {
namespace {

// The lang element goes inside the default run properties, next to a font that is there in every
// case. With an empty lang the defaults exist but name no language, which is different from having
// no styles part.
std::string DocDefaults(const std::string &lang) {
  return "<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii=\"Calibri\"/>" + lang +
         "</w:rPr></w:rPrDefault><w:pPrDefault><w:pPr/></w:pPrDefault></w:docDefaults>";
}

std::string Settings(const std::string &children) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:settings "
         "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">" +
         children + "</w:settings>";
}

std::string Core(const std::string &children) {
  return "<cp:coreProperties "
         "xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
         "xmlns:dc=\"http://purl.org/dc/elements/1.1/\">" +
         children + "</cp:coreProperties>";
}

TEST(DocumentLanguage, FromStylesThenSettingsThenCoreProperties) {
  // Settings put the theme's language after w:rsids, which can be long.
  const std::string rsids = "<w:rsids><w:rsidRoot w:val=\"00A1\"/><w:rsid w:val=\"00B2\"/></w:rsids>";
  // Each case fills the sources in order of precedence, and an empty language means that none is
  // expected. In "theme without w:val" the settings name only an East Asian language, so the
  // answer falls through to fr-CA. In "no tag, no language" every source holds a value, but markup
  // characters, a space in "en US" and the leading digit of "1en" rule each one out.
  const struct {
    const char *name;
    std::string styles, settings, core;
    std::string language;
  } cases[] = {
      {"styles first", DocDefaults("<w:lang w:val=\"en-GB\" w:eastAsia=\"zh-CN\"/>"),
       Settings(rsids + "<w:themeFontLang w:val=\"de-DE\"/>"), Core("<dc:language>fr</dc:language>"),
       "en-GB"},
      {"settings next", DocDefaults(""), Settings(rsids + "<w:themeFontLang w:val=\"de-DE\"/>"),
       Core("<dc:language>fr</dc:language>"), "de-DE"},
      {"theme without w:val", DocDefaults(""), Settings("<w:themeFontLang w:eastAsia=\"ja-JP\"/>"),
       Core("<dc:language>fr-CA</dc:language>"), "fr-CA"},
      {"core last", "", "", Core("<dc:language>sr-Latn-RS</dc:language>"), "sr-Latn-RS"},
      {"a style's own language is no default",
       StylesPart("<w:style w:type=\"paragraph\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/><w:rPr>"
                  "<w:lang w:val=\"it-IT\"/></w:rPr></w:style>",
                  DocDefaults("")),
       "", "", ""},
      {"no tag, no language", DocDefaults("<w:lang w:val=\"&quot;&gt;&lt;script&gt;\"/>"),
       Settings("<w:themeFontLang w:val=\"en US\"/>"), Core("<dc:language>1en</dc:language>"), ""},
      {"none at all", "", "", "", ""},
  };
  for (const auto &c : cases) {
    PartMap extra;
    // Styles come either as a complete part, known by its XML declaration, or as bare defaults
    // that still need the w:styles root. An empty string leaves the part out of the package.
    if (!c.styles.empty())
      extra["word/styles.xml"] = c.styles.rfind("<?xml", 0) == 0 ? c.styles : StylesPart("", c.styles);
    if (!c.settings.empty()) extra["word/settings.xml"] = c.settings;
    // Written even when the case gives no core properties, because the package relationships from
    // DocumentParts point to this part in every package.
    extra["docProps/core.xml"] = c.core.empty() ? Core("") : c.core;
    TempFile file;
    WriteZip(file.path(), DocumentParts("<w:p><w:r><w:t>a</w:t></w:r></w:p>", "", extra));
    ReaderSession session;
    ASSERT_EQ(session.Begin(file.path()), 0) << c.name;
    EXPECT_EQ(session.Property("language"), c.language.empty() ? "<none>" : c.language) << c.name;
  }
}

}  // namespace
}  // namespace docx_test
