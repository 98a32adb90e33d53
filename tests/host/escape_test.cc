/*
 * Checks the text that the host writes around converted content: escaping for markup and JSON, the
 * opening lines of output files, the section list in JSON and the folder names of a batch. The
 * tests call the functions directly with values built in place and touch no files.
 */
#include "host/escape.h"

#include <gtest/gtest.h>

#include "host/conversion.h"
#include "host/output_kind.h"

namespace sectex::test {
namespace {

TEST(Escape, MarkupAndJson) {
  EXPECT_EQ(host::EscapeMarkup("a<b>&\"c\"'d'"), "a&lt;b&gt;&amp;&quot;c&quot;&#39;d&#39;");
  // Byte 1 disappears from markup while the tab and line feed stay; JSON, in the next check, keeps
  // byte 2 as an escape instead.
  EXPECT_EQ(host::EscapeMarkup(std::string("x\x01y\tz\n", 6)), "xy\tz\n");
  EXPECT_EQ(host::EscapeJson("say \"hi\"\\\n\x02 \u00e9"), "say \\\"hi\\\"\\\\\\n\\u0002 \u00e9");
}

// JSON is UTF-8 whatever the bytes given: a file name in Latin-1, a cut or
// overlong sequence, a surrogate become U+FFFD; valid sequences stay.
TEST(Escape, JsonIsAlwaysValidUtf8) {
  // Invalid input gives one replacement for each byte, not for each sequence: the overlong pair C0
  // AF gives two and the surrogate ED A0 80 three. The replacement is written as an ASCII escape,
  // whereas valid characters stay as raw bytes.
  const struct {
    std::string in, out;
  } cases[] = {
      {"caf\xe9.docx", "caf\\ufffd.docx"},
      {"\xc3", "\\ufffd"},
      {"\xc0\xaf", "\\ufffd\\ufffd"},
      {"\xed\xa0\x80", "\\ufffd\\ufffd\\ufffd"},
      {"\xf4\x90\x80\x80", "\\ufffd\\ufffd\\ufffd\\ufffd"},
      {"\xe2\x82\xac \xf0\x9f\x98\x80", "\xe2\x82\xac \xf0\x9f\x98\x80"},
  };
  for (const auto &c : cases) EXPECT_EQ(host::EscapeJson(c.in), c.out) << c.in;
}

TEST(FileWrapper, TitlesAreEscapedAndTheCharsetAndLanguageNamed) {
  const std::string html =
      host::FileWrapper::Open(host::OutputKind::kHtml, "Q&A <intro>", "windows-1252", 1, "de-CH");
  EXPECT_NE(html.find("<html lang=\"de-CH\">"), std::string::npos);
  EXPECT_NE(html.find("<meta charset=\"windows-1252\">"), std::string::npos);
  EXPECT_NE(html.find("<title>Q&amp;A &lt;intro&gt;</title>"), std::string::npos);
  // rfind from position 0 can match only at the start, so nothing may come before the doctype.
  EXPECT_EQ(html.rfind("<!DOCTYPE html>", 0), 0u);
  const std::string xml = host::FileWrapper::Open(host::OutputKind::kXml, "\"x\"", "UTF-8", 2, "fr");
  EXPECT_EQ(xml.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u);
  EXPECT_NE(xml.find("<section xml:lang=\"fr\" title=\"&quot;x&quot;\" level=\"2\""), std::string::npos);
  // No language, no attribute.
  EXPECT_NE(host::FileWrapper::Open(host::OutputKind::kHtml, "T", "UTF-8", 1, "").find("<html>\n"),
            std::string::npos);
  EXPECT_EQ(host::FileWrapper::Open(host::OutputKind::kText, "T", "UTF-8", 1, "en"), "");
  EXPECT_NE(host::FileWrapper::NotesOpen(host::OutputKind::kHtml, host::kFootnotes)
                .find("<section class=\"notes\""),
            std::string::npos);
}

TEST(SectionsJson, ListsSectionsWithTheirFilesAndSubsections) {
  host::ConversionReport report;
  report.input = "/docs/a \"b\".docx";
  host::SectionInfo section;
  section.number = 1;
  section.title = "Intro \"one\"";
  section.level = 1;
  section.anchor = 0;
  section.file = "section-001.html";
  section.characters = 12;
  section.bytes = 14;
  section.subsections = {{"Part", 2, 3}};
  report.sections = {section};
  // Pairs anchor 3 with an id; the subsection above has anchor 3 and so carries that id in the
  // JSON.
  report.headingIds = {{3, "part"}};
  host::JobSettings settings;
  const std::string json = host::SectionsJson(report, settings, "index.html");
  EXPECT_NE(json.find("\"source\": \"a \\\"b\\\".docx\""), std::string::npos) << json;
  EXPECT_NE(json.find("\"title\": \"Intro \\\"one\\\"\", \"level\": 1, \"anchor\": 0, \"file\": "
                      "\"section-001.html\", \"characters\": 12, \"bytes\": 14"),
            std::string::npos)
      << json;
  EXPECT_NE(
      json.find("\"subsections\": [{\"title\": \"Part\", \"level\": 2, \"anchor\": 3, \"id\": \"part\"}]"),
      std::string::npos)
      << json;
  // An empty index name leaves the key out instead of writing an empty value.
  EXPECT_EQ(host::SectionsJson(host::ConversionReport{}, settings, "").find("\"index\""), std::string::npos);
}

TEST(BatchFolderNames, RepeatsGetNumbers) {
  // Input order decides: the second report takes report-2, so the file whose own stem is report-2
  // becomes report-2-2, and the next report goes on to report-3. A name that is only an extension
  // becomes document.docx.
  EXPECT_EQ(
      host::BatchFolderNames({"a/report.docx", "b/report.docx", "report-2.docx", "c/report.docx", ".docx"}),
      (std::vector<std::string>{"report", "report-2", "report-2-2", "report-3", "document.docx"}));
}

}  // namespace
}  // namespace sectex::test
