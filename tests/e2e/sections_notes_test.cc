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

host::ConversionReport Convert(const fs::path &input, const fs::path &out,
                               host::OutputKind kind = host::OutputKind::kHtml) {
  host::JobSettings settings;
  settings.kind = kind;
  settings.moduleDirectory = SECTEX_MODULE_DIR;
  settings.module.fixedDate = true;
  return host::ConvertToDirectory(BuiltModule(), settings, input, out);
}

size_t Count(const std::string &text, const std::string &what) {
  size_t count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++count;
  return count;
}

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
      std::string text = ReadText(out / report.sections[i].file);
      // The apostrophe is escaped in markup only.
      text = std::regex_replace(text, std::regex("'|&apos;|&#x27;"), "&#39;");
      for (size_t j = 0; j < 3; ++j) {
        EXPECT_EQ(Count(text, notes[j]), i == j ? 1u : 0u)
            << host::OutputKindName(kind) << " " << report.sections[i].file << " and \"" << notes[j] << "\"\n"
            << text;
      }
    }
  }
}

}  // namespace
}  // namespace sectex::test
