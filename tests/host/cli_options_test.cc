/*
 * Checks the parsing and spelling help behind the command line by calling the functions directly,
 * without starting the program. The host parsers turn option values into numbers, style rules and
 * heading descriptors, and refuse malformed input through an empty optional or a false result. The
 * cli functions build on edit distance: the nearest known word is found first, then worked into
 * the message for a wrong command or option. The tests share no state, and only the command word
 * test puts a file on disk.
 */
#include "host/cli/cli_options.h"

#include <gtest/gtest.h>

#include "host/option_parsers.h"
#include "run_cli.h"

namespace sectex::test {
namespace {

TEST(CliOptions, Sizes) {
  EXPECT_EQ(host::ParseSize("4096"), 4096u);
  // Suffixes are binary multiples and may be in either case: 64m is 64 * 1024 * 1024 = 67108864.
  EXPECT_EQ(host::ParseSize("512K"), 512u * 1024);
  EXPECT_EQ(host::ParseSize("64m"), 64u * 1024 * 1024);
  // The product is 2147483648, one more than a 32-bit int can hold, hence the ull.
  EXPECT_EQ(host::ParseSize("2G"), 2ull * 1024 * 1024 * 1024);
  // In order: nothing, a suffix without digits, a sign, a fraction, an unknown suffix, and a
  // number beyond 64 bits, which must be refused and not wrapped round.
  for (const char *bad : {"", "K", "-1", "1.5M", "12Q", "99999999999999999999"}) {
    EXPECT_EQ(host::ParseSize(bad), std::nullopt) << bad;
  }
}

TEST(CliOptions, HeadingStyles) {
  host::HeadingStyleRule rule;
  std::string error;
  ASSERT_TRUE(host::ParseHeadingStyle("Chapter Title=2", rule, error));
  EXPECT_EQ(rule.name, "Chapter Title");
  EXPECT_EQ(rule.level, 2);
  // The split is at the last equals sign, so a style name may contain one itself. NONE gives level
  // 0.
  ASSERT_TRUE(host::ParseHeadingStyle("a=b=NONE", rule, error));
  EXPECT_EQ(rule.name, "a=b");
  EXPECT_EQ(rule.level, 0);
  // The first has no equals sign and the second no name. A literal 0 is refused although level 0
  // exists: it has to be asked for by word.
  for (const char *bad : {"Heading", "=1", "Heading=7", "Heading=0", "Heading=x"}) {
    EXPECT_FALSE(host::ParseHeadingStyle(bad, rule, error)) << bad;
  }
}

TEST(CliOptions, Descriptors) {
  int level = 0;
  HeadingDescriptor d{};
  std::string error;
  // The number before the colon is the level and the rest are conditions. A bare "bold" counts as
  // 1 and "italic=0" demands its absence. What is not named gets a default, here minChars 1 and
  // styleId2 -1.
  ASSERT_TRUE(host::ParseDescriptor("2:bold,min-size=14,max-chars=80,italic=0,style1=3", level, d, error))
      << error;
  EXPECT_EQ(level, 2);
  EXPECT_EQ(d.needAttribute1, 1);
  EXPECT_EQ(d.needAttribute2, 0);
  EXPECT_EQ(d.minSize, 14);
  EXPECT_EQ(d.maxChars, 80);
  EXPECT_EQ(d.minChars, 1);
  EXPECT_EQ(d.styleId1, 3);
  EXPECT_EQ(d.styleId2, -1);
  // The same descriptor is passed in again, and minChars goes from 1 to 0, so a parse overwrites
  // what an earlier one left.
  ASSERT_TRUE(host::ParseDescriptor("1:none", level, d, error));
  EXPECT_EQ(level, 1);
  EXPECT_EQ(d.minChars, 0);
  EXPECT_EQ(d.maxSize, 0);
  // Covers a missing level, levels 0 and 7 just outside the range, an unknown key, and words where
  // a value or the level must be a number.
  for (const char *bad : {"bold", "0:bold", "7:bold", "1:colour=red", "1:min-size=big", "x:bold"}) {
    EXPECT_FALSE(host::ParseDescriptor(bad, level, d, error)) << bad;
  }
}

TEST(CliOptions, EditDistanceCountsSingleEdits) {
  EXPECT_EQ(cli::EditDistance("", ""), 0u);
  EXPECT_EQ(cli::EditDistance("toc", ""), 3u);
  EXPECT_EQ(cli::EditDistance("convert", "convert"), 0u);
  EXPECT_EQ(cli::EditDistance("convrt", "convert"), 1u);
  // Swapped letters cost two edits, since a swap is not an edit of its own: "yel" to "yle" needs
  // two single changes.
  EXPECT_EQ(cli::EditDistance("--heading-styel", "--heading-style"), 2u);
  // k becomes s, e becomes i, and a g is added: three edits.
  EXPECT_EQ(cli::EditDistance("kitten", "sitting"), 3u);
}

TEST(CliOptions, NearestSuggestsOnlyWhatIsNear) {
  const std::vector<std::string> commands = {"convert", "toc", "tokens"};
  EXPECT_EQ(cli::Nearest("convrt", commands), "convert");
  EXPECT_EQ(cli::Nearest("tokns", commands), "tokens");
  EXPECT_EQ(cli::Nearest("tc", commands), "toc");
  // There is a limit to the distance. A word far from all candidates gives an empty string and not
  // the least bad match, and so does an empty list.
  EXPECT_EQ(cli::Nearest("frobnicate", commands), "");
  EXPECT_EQ(cli::Nearest("x", {}), "");
}

TEST(CliOptions, TheCommandWordIsCheckedBeforeParsing) {
  TempDir dir;
  const std::string doc = (dir.path() / "report.docx").string();
  WriteText(doc, "");
  const std::vector<std::string> commands = {"convert", "toc", "tokens"};
  // Lists the global options that take a value, so that the word after one of them is not mistaken
  // for the command.
  const std::vector<std::string> globals = {"--modules"};
  struct Case {
    std::vector<std::string> args;
    std::string expected;  // a part of the message; empty for none
  };
  const std::vector<Case> cases = {
      {{"convert", doc, "-o", "out"}, ""},
      {{"-v", "--modules", "toc", "toc", doc}, ""},  // "toc" after --modules is its value
      {{"--help"}, ""},
      {{}, ""},
      {{doc}, "to convert it: sectex convert " + doc + " -o DIR"},
      {{"-v", "missing.docx"}, "sectex convert missing.docx -o DIR"},
      {{"convrt", doc}, "unknown command \"convrt\"; did you mean \"convert\"?"},
      {{"frobnicate"}, "the commands are convert, toc, tokens"},
  };
  for (const Case &c : cases) {
    const std::string problem = cli::CommandWordProblem(c.args, commands, globals);
    if (c.expected.empty()) {
      // One case has no arguments at all, so args[0] may be read only after the check for empty.
      EXPECT_EQ(problem, "") << (c.args.empty() ? "" : c.args[0]);
    } else {
      EXPECT_NE(problem.find(c.expected), std::string::npos) << problem;
    }
  }
}

TEST(CliOptions, UnexpectedArgumentsNameTheNearestOption) {
  const std::vector<std::string> known = {"--heading-style", "--detect", "--verbose", "--output"};
  EXPECT_EQ(cli::UnexpectedArgument("--heading-styel", known),
            "unknown option --heading-styel; did you mean --heading-style?");
  // The value after the equals sign is dropped before the names are compared: "--detec=1:bold" is
  // judged, and reported, as "--detec".
  EXPECT_EQ(cli::UnexpectedArgument("--detec=1:bold", known),
            "unknown option --detec; did you mean --detect?");
  EXPECT_EQ(cli::UnexpectedArgument("--bogus", known), "unknown option --bogus");
  // Without leading dashes the word is no misspelt option, so it is reported as an extra argument
  // with no suggestion.
  EXPECT_EQ(cli::UnexpectedArgument("second.docx", known), "unexpected argument \"second.docx\"");
}

}  // namespace
}  // namespace sectex::test
