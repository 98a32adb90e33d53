// What a reader of the output sees of sections and notes: only detected
// headings are heading elements, text before the first heading is a
// section of its own, and each section file holds exactly its own notes.
#include <gtest/gtest.h>

#include <regex>

#include "docx_fixture.h"
#include "e2e_kit.h"
#include "host/conversion.h"
#include "run_cli.h"

namespace sectex::test {
namespace {

namespace fs = std::filesystem;

// Runs one conversion with the built module and returns the report as it is: a failure stays in
// the report, so each test has to assert on it before looking at sections or files.
host::ConversionReport Convert(const fs::path &input, const fs::path &out,
                               host::OutputKind kind = host::OutputKind::kHtml) {
  host::JobSettings settings;
  settings.kind = kind;
  settings.moduleDirectory = SECTEX_MODULE_DIR;
  settings.module.fixedDate = true;
  return host::ConvertToDirectory(BuiltModule(), settings, input, out);
}

// Counts matches that do not overlap, since each search resumes behind the last match: "aa" is
// found once in "aaa". The text searched for must not be empty, because an empty match would not
// move the position and the loop would not end.
size_t Count(const std::string &text, const std::string &what) {
  size_t count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++count;
  return count;
}

// Three level 1 headings give three sections. The middle note hangs on the heading itself, not on
// body text, so it must go with the section that its heading opens.
TEST(SectionNotesTest, EachSectionFileHoldsExactlyItsOwnNotes) {
  TempDir dir;
  DocxFixture doc;
  doc.Heading(1, "One")
      .ParagraphWithFootnote("Body one.", "Note of one.")
      .HeadingWithFootnote(1, "Two", "Note in two's heading.")
      .Paragraph("Body two.")
      .Heading(1, "Three")
      .ParagraphWithFootnote("Body three.", "Note of three.");
  doc.Write(dir.path() / "notes.docx");
  for (host::OutputKind kind : {host::OutputKind::kHtml, host::OutputKind::kText, host::OutputKind::kXml}) {
    const fs::path out = dir.path() / ("out-" + std::string(host::OutputKindName(kind)));
    const host::ConversionReport report = Convert(dir.path() / "notes.docx", out, kind);
    ASSERT_FALSE(report.failure) << report.failure.message;
    ASSERT_EQ(report.sections.size(), 3u);
    const char *notes[] = {"Note of one.", "Note in two&#39;s heading.", "Note of three."};
    for (size_t i = 0; i < 3; ++i) {
      // All spellings of the apostrophe are brought to the one used in the expected notes: "two's"
      // from plain text and "two&apos;s" from markup both become "two&#39;s", and a text that
      // already has that form is left unchanged.
      std::string text = ReadText(out / report.sections[i].file);
      // The apostrophe is escaped in markup only.
      text = std::regex_replace(text, std::regex("'|&apos;|&#x27;"), "&#39;");
      // Nine checks per output kind: a note missing from its own file, printed twice there, or
      // leaking into another section's file each breaks one of them.
      for (size_t j = 0; j < 3; ++j) {
        EXPECT_EQ(Count(text, notes[j]), i == j ? 1u : 0u)
            << host::OutputKindName(kind) << " " << report.sections[i].file << " and \"" << notes[j] << "\"\n"
            << text;
      }
    }
  }
}

// The heading elements of an HTML file: their texts, tags stripped.
std::vector<std::string> Headings(const std::string &html) {
  std::vector<std::string> found;
  // The back reference makes the closing tag match the opening level, and the lazy [\s\S] lets a
  // heading span lines yet stop at its first closing tag.
  static const std::regex heading("<h([1-6])[^>]*>([\\s\\S]*?)</h\\1>"), tag("<[^>]*>");
  for (auto it = std::sregex_iterator(html.begin(), html.end(), heading); it != std::sregex_iterator(); ++it)
    found.push_back(std::regex_replace((*it)[2].str(), tag, ""));
  return found;
}

TEST(SectionNotesTest, TextBeforeTheFirstHeadingIsAnUntitledSectionOfItsOwn) {
  TempDir dir;
  DocxFixture doc;
  doc.Paragraph("Opening words.")
      .ParagraphWithFootnote("More opening.", "Opening note.")
      .HeadingWithFootnote(1, "One", "Heading note.")
      .Paragraph("Body one.")
      .Heading(1, "Two")
      .Paragraph("Body two.");
  doc.Write(dir.path() / "opening.docx");
  const host::ConversionReport report = Convert(dir.path() / "opening.docx", dir.path() / "out");
  ASSERT_FALSE(report.failure) << report.failure.message;
  // Two headings, three sections: the opening text takes index 0 and moves "One" to index 1.
  ASSERT_EQ(report.sections.size(), 3u);
  EXPECT_EQ(report.sections[0].title, "");
  EXPECT_EQ(report.sections[0].level, 0);
  EXPECT_EQ(report.sections[1].title, "One");
  EXPECT_EQ(report.sections[2].title, "Two");
  const std::string opening = ReadText(dir.path() / "out" / report.sections[0].file);
  const std::string one = ReadText(dir.path() / "out" / report.sections[1].file);
  EXPECT_TRUE(Headings(opening).empty()) << opening;
  EXPECT_NE(opening.find("Opening words."), std::string::npos);
  EXPECT_EQ(Count(opening, "Opening note."), 1u) << opening;
  EXPECT_EQ(Count(opening, "Heading note."), 0u) << opening;
  EXPECT_EQ(opening.find("Body one."), std::string::npos);
  // The opening note took number 1, so the mark in this heading is 2. Comparing the whole list
  // also rejects a second heading element in the file.
  EXPECT_EQ(Headings(one), std::vector<std::string>{"One2"}) << one;  // the title and its note's mark
  EXPECT_EQ(one.find("Opening words."), std::string::npos);
  EXPECT_EQ(Count(one, "Heading note."), 1u) << one;
  EXPECT_EQ(Count(one, "Opening note."), 0u) << one;
  const std::string json = ReadText(dir.path() / "out" / "sections.json");
  // Numbers in the JSON start at 1, while the report's list starts at 0. Both this entry and the
  // one for "One" have anchor 0, so the anchor alone does not tell whether a section has a
  // heading; level 0 and the empty title do.
  EXPECT_NE(json.find("{\"number\": 1, \"title\": \"\", \"level\": 0, \"anchor\": 0"), std::string::npos)
      << json;
  EXPECT_NE(json.find("{\"number\": 2, \"title\": \"One\", \"level\": 1, \"anchor\": 0, \"id\": \"one\""),
            std::string::npos)
      << json;
  // The id in the HTML must be the one listed in the JSON, or a link built from the list would
  // lead nowhere.
  EXPECT_NE(one.find("<h1 id=\"one\">"), std::string::npos) << one;
}

TEST(SectionNotesTest, HeadingIdsAreListedInSectionsJson) {
  TempDir dir;
  DocxFixture doc;
  doc.Heading(1, "Same").Heading(2, "Inner part").Heading(1, "Same").Paragraph("Body.");
  // This heading carries a bookmark in front of its text, and the bookmark's name is expected as
  // its id in place of one made from the title "Marked".
  doc.Raw(
      "<w:p><w:pPr><w:pStyle w:val=\"Heading1\"/></w:pPr><w:bookmarkStart w:id=\"1\" w:name=\"_Toc42\"/>"
      "<w:r><w:t>Marked</w:t></w:r></w:p>");
  doc.Write(dir.path() / "ids.docx");
  for (host::OutputKind kind : {host::OutputKind::kHtml, host::OutputKind::kXml}) {
    const fs::path out = dir.path() / host::OutputKindName(kind);
    const host::ConversionReport report = Convert(dir.path() / "ids.docx", out, kind);
    ASSERT_FALSE(report.failure) << report.failure.message;
    // Four headings make three sections, because the level 2 heading stays inside the first one as
    // a subsection.
    ASSERT_EQ(report.sections.size(), 3u);
    ASSERT_EQ(report.sections[0].subsections.size(), 1u);
    // The repeated title gets a suffix, "same-2". Keys are anchors, so the four headings need four
    // different ones, and comparing whole maps also catches an id too many.
    const std::map<int32_t, std::string> ids = {{report.sections[0].anchor, "same"},
                                                {report.sections[0].subsections[0].anchor, "inner-part"},
                                                {report.sections[1].anchor, "same-2"},
                                                {report.sections[2].anchor, "_Toc42"}};
    EXPECT_EQ(report.headingIds, ids);
    const std::string json = ReadText(out / "sections.json");
    EXPECT_NE(json.find("\"anchor\": 1, \"id\": \"inner-part\"}"), std::string::npos) << json;
    if (kind == host::OutputKind::kHtml) {
      const std::string index = ReadText(out / "index.html");
      EXPECT_NE(index.find("<a href=\"" + report.sections[0].file + "#inner-part\">Inner part</a>"),
                std::string::npos)
          << index;
    }
    const std::string third = ReadText(out / report.sections[2].file);
    EXPECT_NE(third.find("id=\"_Toc42\""), std::string::npos) << third;
    // A separate target element for the bookmark beside the heading's own id would raise this
    // count to 2.
    EXPECT_EQ(Count(third, "_Toc42"), 1u) << "the bookmark names the heading only\n" << third;
  }
}

}  // namespace
}  // namespace sectex::test
