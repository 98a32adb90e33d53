// Numbers in a document are whatever a stranger wrote: list start values at
// the ends of the 32-bit range, ids beyond it and levels out of range must
// give sane labels, never overflow (the sanitizer build aborts on that).
#include <gtest/gtest.h>

#include <string>

#include "tests/readers/fixtures.h"

namespace docx_test {
namespace {

// Reads small word-processing documents with extreme or indirect list numbering and compares the
// list lines they give. ListParagraph makes one item at level 0 of a list, and NumberingPart wraps
// a case's definitions into the numbering part that such items refer to. Each test puts two equal
// items into StandardParts, adds its own numbering part and passes the result to Translate. The
// skip list there leaves only the list lines, so a dump shows the first number and the step to the
// second.
std::string ListParagraph(int numId) {
  return "<w:p><w:pPr><w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"" + std::to_string(numId) +
         "\"/></w:numPr></w:pPr><w:r><w:t>item</w:t></w:r></w:p>";
}

// Abstract list 1 comes first, so inner may bring further abstract lists followed by its w:num
// elements, the order the format asks for. Its level 0 has no w:start; a case that leaves the
// start alone is expected to count 1, 2.
std::string NumberingPart(const std::string &inner) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
         "<w:numbering xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
         "<w:abstractNum w:abstractNumId=\"1\"><w:lvl w:ilvl=\"0\"><w:numFmt w:val=\"decimal\"/>"
         "<w:lvlText w:val=\"%1.\"/></w:lvl></w:abstractNum>" +
         inner + "</w:numbering>";
}

// The clamp applies to the start value and not to the counting after it: a start of -2147483648
// becomes 0 and the next item is 1, while 2147483647 becomes 1000000 and the next item is 1000001.
TEST(DocxHostileNumbers, ListNumbersAtTheEndsOfTheRangeAreClamped) {
  const struct {
    const char *name;
    std::string numbering;
    const char *labels;
  } cases[] = {
      {"StartOverrideAtTheLowestInt",
       "<w:num w:numId=\"1\"><w:abstractNumId w:val=\"1\"/><w:lvlOverride w:ilvl=\"0\">"
       "<w:startOverride w:val=\"-2147483648\"/></w:lvlOverride></w:num>",
       "list 0 ordered 1 \"0.\" format 1 number 0\nlist 0 ordered 1 \"1.\" format 1 number 1"},
      {"StartOverrideAtTheHighestInt",
       "<w:num w:numId=\"1\"><w:abstractNumId w:val=\"1\"/><w:lvlOverride w:ilvl=\"0\">"
       "<w:startOverride w:val=\"2147483647\"/></w:lvlOverride></w:num>",
       "list 0 ordered 1 \"1000000.\" format 1 number 1000000\nlist 0 ordered 1 \"1000001.\" format 1 number "
       "1000001"},
      {"StartOverrideBeyondEveryRange",
       "<w:num w:numId=\"1\"><w:abstractNumId w:val=\"1\"/><w:lvlOverride w:ilvl=\"0\">"
       "<w:startOverride w:val=\"99999999999999999999999\"/></w:lvlOverride></w:num>",
       "list 0 ordered 1 \"1000000.\" format 1 number 1000000\nlist 0 ordered 1 \"1000001.\" format 1 number "
       "1000001"},
      {"LevelStartAtTheHighestInt",
       "<w:num w:numId=\"1\"><w:abstractNumId w:val=\"1\"/><w:lvlOverride w:ilvl=\"0\">"
       "<w:lvl w:ilvl=\"0\"><w:start w:val=\"2147483647\"/><w:lvlText w:val=\"%1)\"/></w:lvl>"
       "</w:lvlOverride></w:num>",
       "list 0 ordered 1 \"1000000)\" format 1 number 1000000\nlist 0 ordered 1 \"1000001)\" format 1 number "
       "1000001"},
      // An id that does not fit 32 bits names no list rather than another one.
      {"AbstractIdBeyondTheRange", "<w:num w:numId=\"1\"><w:abstractNumId w:val=\"4294967297\"/></w:num>",
       ""},
      {"OverrideLevelOutOfRange",
       "<w:num w:numId=\"1\"><w:abstractNumId w:val=\"1\"/><w:lvlOverride w:ilvl=\"-2147483648\">"
       "<w:startOverride w:val=\"7\"/></w:lvlOverride></w:num>",
       "list 0 ordered 1 \"1.\" format 1 number 1\nlist 0 ordered 1 \"2.\" format 1 number 2"},
  };
  // Both items use numId 1, so every case must define its list under that id.
  for (const auto &c : cases) {
    const Translation result = Translate(StandardParts(ListParagraph(1) + ListParagraph(1), "",
                                                       {{"word/numbering.xml", NumberingPart(c.numbering)}}),
                                         {"charset", "font", "pformat", "style", "text", "end"});
    EXPECT_EQ(result.begin, 0) << c.name;
    EXPECT_EQ(result.dump, c.labels) << c.name;
  }
}

// A list that takes its definition from a numbering style through
// w:numStyleLink finds that style by its id.
TEST(DocxHostileNumbers, StyleLinkedListFindsItsStyle) {
  // The linked style stands behind 200 others, so a lookup that took the first numbering style or
  // went by position would miss it.
  std::string styles;
  for (int i = 0; i < 200; ++i)
    styles += "<w:style w:type=\"numbering\" w:styleId=\"Other" + std::to_string(i) + "\"/>";
  styles +=
      "<w:style w:type=\"numbering\" w:styleId=\"Linked\"><w:pPr><w:numPr><w:numId w:val=\"2\"/>"
      "</w:numPr></w:pPr></w:style>";
  // The items reach their definition in steps: numId 1 names abstract list 2, its link names the
  // style Linked, that style names numId 2, and this one names abstract list 3.
  const std::string numbering =
      "<w:abstractNum w:abstractNumId=\"2\"><w:numStyleLink w:val=\"Linked\"/></w:abstractNum>"
      "<w:abstractNum w:abstractNumId=\"3\"><w:lvl w:ilvl=\"0\"><w:start w:val=\"4\"/>"
      "<w:numFmt w:val=\"upperLetter\"/><w:lvlText w:val=\"%1:\"/></w:lvl></w:abstractNum>"
      "<w:num w:numId=\"1\"><w:abstractNumId w:val=\"2\"/></w:num>"
      "<w:num w:numId=\"2\"><w:abstractNumId w:val=\"3\"/></w:num>";
  const Translation result = Translate(StandardParts(ListParagraph(1) + ListParagraph(1), "",
                                                     {{"word/numbering.xml", NumberingPart(numbering)},
                                                      {"word/styles.xml", StylesPart(styles)}}),
                                       {"charset", "font", "pformat", "style", "text", "end"});
  ASSERT_EQ(result.begin, 0);
  // A start of 4 in upper letters is D, and the level text "%1:" makes it "D:"; the second item
  // counts on to 5, "E:".
  EXPECT_EQ(result.dump,
            "list 0 ordered 1 \"D:\" format 3 number 4\nlist 0 ordered 1 \"E:\" format 3 number 5");
}

}  // namespace
}  // namespace docx_test
