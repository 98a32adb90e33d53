// Date fields: DATE and TIME show the conversion's date; CREATEDATE,
// SAVEDATE and PRINTDATE show the document's own, as stored in the field or
// else from the document's properties through the field's picture.
#include <gtest/gtest.h>

#include "docx_fixture.h"
#include "e2e_kit.h"
#include "host/conversion.h"
#include "run_cli.h"

namespace sectex::test {
namespace {

std::string Field(const std::string &instruction, const std::string &result) {
  std::string xml = "<w:p><w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText>" + instruction +
                    "</w:instrText></w:r><w:r><w:fldChar w:fldCharType=\"separate\"/></w:r>";
  if (!result.empty()) xml += "<w:r><w:t>" + result + "</w:t></w:r>";
  return xml + "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r></w:p>";
}

TEST(DocumentDatesTest, OnlyDateAndTimeAreLive) {
  TempDir dir;
  DocxFixture fixture;
  fixture.Raw(Field(" CREATEDATE \\@ \"d MMMM yyyy\" ", "16 June 2010"))
      .Raw(Field(" SAVEDATE \\@ \"dd.MM.yyyy\" ", ""))
      .Raw(Field(" PRINTDATE \\@ \"d MMMM yyyy\" ", ""))
      .Raw(Field(" DATE \\@ \"d MMMM yyyy\" ", "1 January 1990"));
  auto parts = fixture.Parts();
  parts["docProps/core.xml"] =
      "<?xml version=\"1.0\"?><cp:coreProperties "
      "xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
      "xmlns:dcterms=\"http://purl.org/dc/terms/\"><dcterms:created>2010-06-16T12:23:00Z</dcterms:created>"
      "<dcterms:modified>2011-03-04T08:00:00Z</dcterms:modified></cp:coreProperties>";
  WriteZip(dir.path() / "dates.docx", parts);
  host::JobSettings settings;
  settings.kind = host::OutputKind::kText;
  settings.moduleDirectory = SECTEX_MODULE_DIR;
  settings.module.fixedDate = true;
  const host::ConversionReport report =
      host::ConvertToFile(BuiltModule(), settings, dir.path() / "dates.docx", dir.path() / "out.txt");
  ASSERT_FALSE(report.failure) << report.failure.message;
  const std::string text = ReadText(dir.path() / "out.txt");
  // The stored result; the property's date without one; no property, no text; the live date.
  EXPECT_EQ(text, "16 June 2010\n\n04.03.2011\n\n01/01/2000\n\n");
}

}  // namespace
}  // namespace sectex::test
