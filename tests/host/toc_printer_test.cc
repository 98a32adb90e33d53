// The section tree that `sectex toc` prints: tidy titles and the
// indentation of every level.
#include "host/cli/toc_printer.h"

#include <gtest/gtest.h>

#include "host/tidy_title.h"

namespace sectex::cli {
namespace {

// Tabs, returns and newlines count as blanks too. A run inside the title becomes one space and a
// run at either end disappears, so a title of blanks alone ends up empty.
TEST(TidyTitle, FoldsRunsOfBlanksAndTrimsBothEnds) {
  const struct {
    const char *title;
    const char *tidy;
  } kCases[] = {
      {"Introduction", "Introduction"},
      {"2.   Umgang mit dem Tod ", "2. Umgang mit dem Tod"},
      {"\t Lead\tand\r\ntrail  \t", "Lead and trail"},
      {"   ", ""},
      {"", ""},
      {"Caf\xc3\xa9  au lait", "Caf\xc3\xa9 au lait"},
  };
  for (const auto &c : kCases) EXPECT_EQ(host::TidyTitle(c.title), c.tidy) << '"' << c.title << '"';
}

// Each level below the first indents by two spaces: level 2 gives 2, level 8 gives 14 and level 9
// gives 16. Levels may jump, and a section without a title prints its number alone, with no space
// after it.
TEST(TocText, NumbersSectionsAndIndentsSubSectionsByLevel) {
  std::vector<host::SectionInfo> sections(2);
  sections[0].number = 1;
  sections[0].level = 0;  // the text before the first heading
  sections[0].subsections = {{"Contents", 8, 1}};
  sections[1].number = 2;
  sections[1].level = 1;
  sections[1].title = "  Methods ";
  sections[1].subsections = {{"Tools", 2, 3}, {" Deep\ttool ", 9, 4}, {"Back", 3, 5}};
  host::TidyTitles(sections);
  EXPECT_EQ(TocText(sections),
            "1\n"
            "              Contents\n"
            "2 Methods\n"
            "  Tools\n"
            "                Deep tool\n"
            "    Back\n");
}

}  // namespace
}  // namespace sectex::cli
