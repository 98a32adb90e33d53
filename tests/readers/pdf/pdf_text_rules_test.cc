// The reader's text rules on their own: page numbers, list markers, joining
// lines and dates.
#include <gtest/gtest.h>

#include "readers/pdf/layout.h"
#include "readers/pdf/pdf_date.h"

namespace pdf {
namespace {

// The whole text has to be a page number: "Page 4 of 9" and "xiv" pass, while "12 apples" and
// "2019 Report" fail although they start with digits. Length counts too, since "123456" is
// rejected, and so is empty text.
TEST(PdfTextRules, PageNumbers) {
  const struct {
    const char *text;
    bool number;
  } cases[] = {{"12", true},          {"- 3 -", true},   {"Page 4 of 9", true}, {"page 7", true},
               {"xiv", true},         {"4/10", true},    {"[5]", true},         {"", false},
               {"Chapter 3", false},  {"123456", false}, {"12 apples", false},  {"Page four", false},
               {"2019 Report", false}};
  for (const auto &test : cases) EXPECT_EQ(IsPageNumber(test.text), test.number) << test.text;
}

TEST(PdfTextRules, ListMarkers) {
  const struct {
    const char *text;
    bool found;
    // The label keeps its punctuation, as in "(b)" or "12.".
    const char *label;
    uint8_t format;
    // Letters count from one, so "(b)" gives 2 and "C)" gives 3. Bullets give 0, and so does the
    // roman marker "iv.", whose value is not worked out here.
    uint32_t number;
    const char *rest;
  } cases[] = {
      {"\u2022 bullet item", true, "\u2022", LIST_FORMAT_BULLET, 0, "bullet item"},
      {"- dash item", true, "-", LIST_FORMAT_BULLET, 0, "dash item"},
      {"12. twelfth", true, "12.", LIST_FORMAT_DECIMAL, 12, "twelfth"},
      {"3) third", true, "3)", LIST_FORMAT_DECIMAL, 3, "third"},
      {"(b) second", true, "(b)", LIST_FORMAT_LOWER_LETTER, 2, "second"},
      {"C) third", true, "C)", LIST_FORMAT_UPPER_LETTER, 3, "third"},
      {"iv. fourth", true, "iv.", LIST_FORMAT_LOWER_ROMAN, 0, "fourth"},
      {"1.2 Methods", false, "", 0, 0, ""},
      {"2019. A year", false, "", 0, 0, ""},
      {"-dash without space", false, "", 0, 0, ""},
      {"- ", false, "", 0, 0, ""},
      {"Word. Then", false, "", 0, 0, ""},
  };
  for (const auto &test : cases) {
    SCOPED_TRACE(test.text);
    const ListMarker marker = FindListMarker(test.text);
    EXPECT_EQ(marker.found, test.found);
    // Rows without a marker stop here, so their label, format, number and rest are only
    // placeholders.
    if (!test.found) continue;
    EXPECT_EQ(marker.label, test.label);
    EXPECT_EQ(marker.format, test.format);
    EXPECT_EQ(marker.number, test.number);
    // The marker's length is a byte offset that takes in the space after the label: for "12.
    // twelfth" it must be 4, leaving "twelfth".
    EXPECT_EQ(std::string(test.text).substr(marker.length), test.rest);
  }
}

// A hyphen at the line end disappears only where the rows show a word running on in lower case:
// "exam-" and "ple here" give "example here". Before a capital or a digit, or after a space, it
// stays and a space is added. A soft hyphen vanishes, and a line already ending in a space gets no
// second one.
TEST(PdfTextRules, JoiningLines) {
  const struct {
    const char *first, *second, *joined;
  } cases[] = {
      {"an exam-", "ple here", "an example here"},
      {"a well-", "Known name", "a well- Known name"},
      {"numbers 1990-", "2000 span", "numbers 1990- 2000 span"},
      {"soft hy\u00AD", "phen", "soft hyphen"},
      {"ends here ", "next line", "ends here next line"},
      {"caf\u00E9-", "\u00E9l\u00E8ve", "caf\u00E9\u00E9l\u00E8ve"},
      {"a dash -", "then more", "a dash - then more"},
  };
  for (const auto &test : cases) {
    // Both lines get the same values apart from their text, so the text alone decides the outcome.
    std::vector<Span> spans{Span{test.first, 1, 10, false, false, -1}};
    JoinLine(spans, {Span{test.second, 1, 10, false, false, -1}});
    std::string text;
    // Comparing the concatenated text keeps the test independent of how many spans the join
    // leaves.
    for (const Span &span : spans) text += span.text;
    EXPECT_EQ(text, test.joined) << test.first;
  }
}

// The result is only as precise as the input: "D:201501" becomes "2015-01" with no invented day.
// The "D:" prefix is optional, offsets are accepted with or without apostrophes, and text that is
// no date gives an empty string.
TEST(PdfTextRules, Dates) {
  const struct {
    const char *pdf, *iso;
  } cases[] = {{"D:20150102030405+01'00'", "2015-01-02T03:04:05+01:00"},
               {"D:20150102030405Z", "2015-01-02T03:04:05Z"},
               {"D:20150102030405-0530", "2015-01-02T03:04:05-05:30"},
               {"D:201501", "2015-01"},
               {"20150102", "2015-01-02"},
               {"D:2015", "2015"},
               {"yesterday", ""},
               {"", ""}};
  for (const auto &test : cases) EXPECT_EQ(IsoDate(test.pdf), test.iso) << test.pdf;
}

}  // namespace
}  // namespace pdf
