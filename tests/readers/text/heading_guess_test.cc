// The heading guesses on single lines: which lines they take, and at which level.
#include "readers/text/heading_guess.h"

#include <gtest/gtest.h>

#include <string>

#include "sectex/reader.h"

namespace text_test {
namespace {

// Checks the heading guesses without a reader around them. First each line goes alone through the
// three separate tests for numbers, keywords and capitals, which may agree on the same line. Then
// sequences of lines go through a HeadingGuess, whose answer depends on the rules asked for and on
// the lines it has already seen.
TEST(HeadingGuess, NumberedKeywordAndCapitalLines) {
  struct Case {
    std::string line;
    // How many numbers the line leads with: 2 for "2.3 Title", 0 when it is no numbered heading.
    int depth;    // NumberedDepth
    // 1 for a part, 2 for a chapter or an appendix, 0 for neither.
    int keyword;  // KeywordKind
    bool capitals;
  };
  // A bare "12" is refused where "1." passes, and a title after the number must not start in lower
  // case. "CHAPTER IV" is both a keyword line and a capital line, while a single "A" and 61
  // capitals are not.
  const Case cases[] = {
      {"1.", 1, 0, false},
      {"2.3.", 2, 0, false},
      {"2.3 Title", 2, 0, false},
      {"  10.2.7 Indented \xC3\x89tude", 3, 0, false},
      {"3 Results", 1, 0, false},
      {"4. What next?", 1, 0, false},
      {"12", 0, 0, false},
      {"1234. Too many digits", 0, 0, false},
      {"3 apples fell.", 0, 0, false},
      {"4 lower case", 0, 0, false},
      {"1) item", 0, 0, false},
      {"1.5kg", 0, 0, false},
      {"3rd place", 0, 0, false},
      {"1. " + std::string(130, 'A'), 0, 0, false},  // too long for a title
      {"Part II", 0, 1, false},
      {"PART 3: The End", 0, 1, false},
      {"Chapter 4", 0, 2, false},
      {"CHAPTER IV", 0, 2, true},
      {"Chapter iv. A Quiet Day", 0, 2, false},
      {"Appendix A", 0, 2, false},
      {"Appendix B - Tables", 0, 2, false},
      {"Chapter", 0, 0, false},
      {"Chapters 1 and 2", 0, 0, false},
      {"Part of it", 0, 0, false},
      {"Part I was hard.", 0, 0, false},
      {"Chapter 12345", 0, 0, false},
      {"INTRODUCTION", 0, 0, true},
      {"THE END", 0, 0, true},
      {"\xD0\x93\xD0\x9B\xD0\x90\xD0\x92\xD0\x90", 0, 0, true},   // Cyrillic capitals
      {"\xD0\x93\xD0\xBB\xD0\xB0\xD0\xB2\xD0\xB0", 0, 0, false},  // and mixed case
      {"A", 0, 0, false},
      {"* * *", 0, 0, false},
      {std::string(61, 'X'), 0, 0, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(text::NumberedDepth(c.line), c.depth);
    EXPECT_EQ(text::KeywordKind(c.line), c.keyword);
    EXPECT_EQ(text::IsCapitalLine(c.line), c.capitals);
  }
}

// Levels: parts push chapters and numbered lines one deeper once seen;
// the rules apply only when asked for.
TEST(HeadingGuess, LevelsFollowTheRulesAskedFor) {
  struct Case {
    int32_t rules;
    std::vector<std::string> lines;
    std::vector<int> levels;
  };
  const int32_t both = SX_TEXT_HEADINGS_NUMBERED | SX_TEXT_HEADINGS_CAPS;
  // In the first case seven numbers are held to level 6. In the second, "2.1 A" has depth 2 and
  // moves to 3 because a part came before it. With capitals alone, "CHAPTER 2" counts as a capital
  // line and "Chapter 1" as nothing.
  const Case cases[] = {
      {SX_TEXT_HEADINGS_NUMBERED, {"Chapter 1", "1.1 A", "1.1.1.1.1.1.1 Deep", "INDEX"}, {1, 2, 6, 0}},
      {SX_TEXT_HEADINGS_NUMBERED,
       {"Chapter 1", "Part II", "Chapter 2", "2.1 A", "Appendix A"},
       {1, 1, 2, 3, 2}},
      {SX_TEXT_HEADINGS_CAPS, {"Chapter 1", "1.1 A", "INDEX", "CHAPTER 2"}, {0, 0, 1, 1}},
      {both, {"CHAPTER 2", "2.1 A", "INDEX"}, {1, 2, 1}},
      {0, {"Chapter 1", "INDEX"}, {0, 0}},
  };
  for (const Case &c : cases) {
    // The guess remembers earlier parts, so each case needs a new one and its lines must go in
    // order.
    text::HeadingGuess guess(c.rules);
    std::vector<int> levels;
    for (const std::string &line : c.lines) levels.push_back(guess.LevelOf(line));
    EXPECT_EQ(levels, c.levels) << c.rules;
  }
}

}  // namespace
}  // namespace text_test
