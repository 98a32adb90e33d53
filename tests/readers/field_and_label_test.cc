// Date pictures to format indexes, field instructions, and list numbers.
#include <gtest/gtest.h>

#include "readers/docx/date_picture.h"
#include "readers/docx/field_instruction.h"
#include "readers/docx/numbering.h"

namespace docx_test {
namespace {

// Checks the DOCX helpers for dates, fields and list numbers by calling them directly on strings
// and numbers, with no document or session. Each test walks a table of inputs and expected
// results, and a failure prints the input or format concerned. Date pictures need not match a
// format exactly: "dd.MM.yyyy" gives 2, as "dd-MM-yy" does, and a picture of the time alone gives
// 9.
TEST(DocxFields, DatePictureGivesTheClosestFormat) {
  const struct {
    const char *picture;
    int index;
  } cases[] = {
      {"d MMMM, yyyy", 0},
      {"d-MMM-yy", 1},
      {"dd-MM-yy", 2},
      {"MMM-yy", 3},
      {"MMMM d, yyyy", 4},
      {"MMMM, yyyy", 5},
      {"MMM d, yyyy", 6},
      {"dddd, MMMM d, yyyy", 7},
      {"dddd, d MMMM, yyyy", 8},
      {"M/d/yy", 9},
      {"d MMMM yyyy", 0},
      {"dd.MM.yyyy", 2},
      {"yyyy-MM-dd", 9},
      {"MMMM yyyy", 5},
      {"h:mm am/pm", 9},
      {"'Day' d 'of' MMMM", 0},
      {"", 9},
  };
  for (const auto &c : cases) EXPECT_EQ(docx::DateFormatIndex(c.picture), c.index) << c.picture;
}

TEST(DocxFields, InstructionsAreClassified) {
  using Kind = docx::FieldInstruction::Kind;
  // Field names match in either case, and a picture after \@ may be quoted or bare. The \l part
  // joins the target after a "#", so "doc.docx" and "part" give "doc.docx#part"; a HYPERLINK with
  // neither is not a link.
  const struct {
    const char *instruction;
    Kind kind;
    int format;
    const char *target;
  } cases[] = {
      {" DATE \\@ \"MMMM d, yyyy\" \\* MERGEFORMAT ", Kind::kDate, 4, ""},
      {"savedate", Kind::kDocumentDate, 9, ""},
      {"PRINTDATE \\@ dd-MM-yy", Kind::kDocumentDate, 2, ""},
      {"CREATEDATE", Kind::kDocumentDate, 9, ""},
      {" HYPERLINK \"http://example.com/\" \\o \"tip\"", Kind::kHyperlink, 9, "http://example.com/"},
      {"HYPERLINK \\l \"_Toc12\"", Kind::kHyperlink, 9, "#_Toc12"},
      {"HYPERLINK \"doc.docx\" \\l \"part\"", Kind::kHyperlink, 9, "doc.docx#part"},
      {"HYPERLINK", Kind::kOther, 9, ""},
      {" PAGE \\* Arabic ", Kind::kOther, 9, ""},
      {"", Kind::kOther, 9, ""},
  };
  for (const auto &c : cases) {
    const docx::FieldInstruction field = docx::ParseFieldInstruction(c.instruction);
    EXPECT_EQ(field.kind, c.kind) << c.instruction;
    // The format is compared for the two date kinds alone; the 9 in the other rows is not checked.
    if (c.kind == Kind::kDate || c.kind == Kind::kDocumentDate) {
      EXPECT_EQ(field.dateFormat, c.format) << c.instruction;
    }
    EXPECT_EQ(field.target, c.target) << c.instruction;
  }
}

TEST(DocxFields, DocumentDatesThroughTheirPictures) {
  // The weekday is worked out from the date, and the time is shown as written, with no shift of
  // zone: 15:07 becomes 3:07 pm. Quoted text is copied, and a date that can't be read gives no
  // text.
  const struct {
    const char *date, *picture, *expected;
  } cases[] = {
      {"2010-06-16T12:23:00Z", "d MMMM yyyy", "16 June 2010"},
      {"2010-06-16T12:23:00Z", "dddd, d MMM yy", "Wednesday, 16 Jun 10"},
      {"2010-06-16T15:07:09Z", "dd/MM/yyyy HH:mm:ss", "16/06/2010 15:07:09"},
      {"2010-06-16T15:07:00Z", "h:mm am/pm 'on' M/d", "3:07 pm on 6/16"},
      {"2024-02-29", "", "2/29/2024"},
      {"yesterday", "d MMMM yyyy", ""},
  };
  for (const auto &c : cases) EXPECT_EQ(docx::FormatDatePicture(c.date, c.picture), c.expected) << c.picture;
}

TEST(DocxLists, NumbersInEachFormat) {
  // Covers the edges: 11 takes "th" although 21 would take "st", letters go on after z with "aa"
  // for 27, and 0, which has no Roman form, is written in decimal, as is chineseCounting.
  const struct {
    int value;
    const char *format;
    const char *text;
  } cases[] = {
      {1994, "upperRoman", "MCMXCIV"}, {4, "lowerRoman", "iv"},   {27, "lowerLetter", "aa"},
      {3, "upperLetter", "C"},         {11, "ordinal", "11th"},   {22, "ordinal", "22nd"},
      {5, "decimalZero", "05"},        {12, "decimalZero", "12"}, {7, "none", ""},
      {8, "chineseCounting", "8"},     {0, "lowerRoman", "0"},
  };
  for (const auto &c : cases) EXPECT_EQ(docx::FormatListNumber(c.value, c.format), c.text) << c.format;
}

}  // namespace
}  // namespace docx_test
