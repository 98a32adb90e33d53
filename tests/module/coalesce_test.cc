// Text-run coalescing: plain joins, the single-character pattern, and what
// is never joined.
#include "module/intake/coalesce.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/token_builder.h"

namespace sectex::test {
namespace {

// Builds token streams, lets CoalesceTextRuns shorten them in place and compares the bytes that
// remain. Coalesced copies a stream into a 16384-byte page, which the input must fit because the
// copy does not check, and returns the part the updated length still covers. The parameterised
// cases pair an input with its expected stream, while the plain tests check the length arithmetic
// and streams that are damaged, cut or empty.
std::string Coalesced(const std::string &input, int32_t *removed = nullptr) {
  std::vector<uint8_t> page(16384, 0xEE);
  std::copy(input.begin(), input.end(), page.begin());
  int32_t length = static_cast<int32_t>(input.size());
  EXPECT_EQ(CoalesceTextRuns(nullptr, page.data(), &length), 1);
  if (removed) *removed = static_cast<int32_t>(input.size()) - length;
  return std::string(page.begin(), page.begin() + length);
}

// The name becomes the last part of the test's name, so it must be unique and made of letters and
// digits.
struct Case {
  const char *name;
  Tokens input;
  Tokens expected;
};

class CoalesceCases : public ::testing::TestWithParam<Case> {};

TEST_P(CoalesceCases, JoinsAsExpected) {
  const Case &c = GetParam();
  EXPECT_EQ(Coalesced(c.input.bytes()), c.expected.bytes());
}

// The pattern is a run of one non-blank character, a font token with the same font and a size no
// larger, and another run: the font token goes and the runs join. After size 24, a size of 20
// joins and 26 does not. A plain join makes the first run longer than one character, which rules
// the pattern out. With no font token seen yet in the chunk, font 0 and size 0 are assumed, so
// Font(0, -2) joins and Font(0, 1) does not.
INSTANTIATE_TEST_SUITE_P(
    Joins, CoalesceCases,
    ::testing::Values(
        Case{"ThreeRunsBecomeOne", Tokens().Text("ab").Text("cd").Text("ef").ParagraphEnd(),
             Tokens().Text("abcdef").ParagraphEnd()},
        Case{"PatternAfterMatchingFont",
             Tokens().Font(7, 24).Text("W").Font(7, 24).Text("ords").ParagraphEnd(),
             Tokens().Font(7, 24).Text("Words").ParagraphEnd()},
        Case{"PatternWithSmallerSize", Tokens().Font(7, 24).Text("W").Font(7, 20).Text("ords"),
             Tokens().Font(7, 24).Text("Words")},
        Case{"PatternThenPlainJoins",
             Tokens().Font(7, 24).Text("W").Font(7, 24).Text("or").Text("ds").ParagraphEnd(),
             Tokens().Font(7, 24).Text("Words").ParagraphEnd()},
        Case{"NoPatternAfterPlainJoin",
             Tokens().Font(7, 24).Text("A").Text("B").Font(7, 24).Text("cd").ParagraphEnd(),
             Tokens().Font(7, 24).Text("AB").Font(7, 24).Text("cd").ParagraphEnd()},
        Case{"BlankIsNoPattern", Tokens().Font(7, 24).Text(" ").Font(7, 24).Text("ords"),
             Tokens().Font(7, 24).Text(" ").Font(7, 24).Text("ords")},
        Case{"OtherFontIsNoPattern", Tokens().Font(7, 24).Text("W").Font(8, 24).Text("ords"),
             Tokens().Font(7, 24).Text("W").Font(8, 24).Text("ords")},
        Case{"LargerSizeIsNoPattern", Tokens().Font(7, 24).Text("W").Font(7, 26).Text("ords"),
             Tokens().Font(7, 24).Text("W").Font(7, 26).Text("ords")},
        Case{"TwoCharactersAreNoPattern", Tokens().Font(7, 24).Text("Wo").Font(7, 24).Text("rds"),
             Tokens().Font(7, 24).Text("Wo").Font(7, 24).Text("rds")},
        Case{"ChunkStartKnowsFontZero", Tokens().Text("W").Font(0, -2).Text("ords"), Tokens().Text("Words")},
        Case{"ChunkStartKnowsNoOtherFont", Tokens().Text("W").Font(3, 0).Text("ords"),
             Tokens().Text("W").Font(3, 0).Text("ords")},
        Case{"ChunkStartKnowsNoPositiveSize", Tokens().Text("W").Font(0, 1).Text("ords"),
             Tokens().Text("W").Font(0, 1).Text("ords")},
        Case{"FillerSeparates", Tokens().Text("ab").Filler().Text("cd"),
             Tokens().Text("ab").Filler().Text("cd")},
        Case{"OtherTokenSeparates", Tokens().Text("ab").ContentMark().Text("cd"),
             Tokens().Text("ab").ContentMark().Text("cd")},
        Case{"DateFieldRoomIsSteppedOver", Tokens().FieldDate(2, "x").Text("ab").Text("cd"),
             Tokens().FieldDate(2, "x").Text("abcd")}),
    [](const auto &info) { return std::string(info.param.name); });

// A plain join drops the second run's nine-byte header, so three runs lose 2 x 9 = 18 bytes. The
// pattern also drops the 13-byte font token, which gives 9 + 13 = 22.
TEST(CoalesceTest, ChunkShrinksByNineAndTwentyTwo) {
  int32_t removed = 0;
  Coalesced(Tokens().Text("ab").Text("cd").Text("ef").bytes(), &removed);
  EXPECT_EQ(removed, 18);
  Coalesced(Tokens().Text("W").Font(0, 0).Text("ords").bytes(), &removed);
  EXPECT_EQ(removed, 22);
}

TEST(CoalesceTest, JoinedRunHasCountAndLengthOfAll) {
  const std::string out = Coalesced(Tokens().Text("ab").Text("cd").Text("ef").bytes());
  const auto *bytes = reinterpret_cast<const uint8_t *>(out.data());
  // The length at offset 1 covers the whole token, 9 + 6 = 15, while the count at offset 5 covers
  // the text alone.
  EXPECT_EQ(sx_get_u32(bytes + 1), 15u);
  EXPECT_EQ(sx_get_u32(bytes + 5), 6u);
}

TEST(CoalesceTest, DamagedOrCutTokensEndTheWalk) {
  // A zero length field stops the walk: the runs behind it stay apart.
  const std::string zero = Tokens().TokenWithLength(TOKEN_OPAQUE29, 0).Text("ab").Text("cd").bytes();
  EXPECT_EQ(Coalesced(zero), zero);
  // A negative one too, instead of stepping backwards.
  const std::string negative =
      Tokens().Text("ab").TokenWithLength(TOKEN_OPAQUE29, -8).Text("cd").Text("ef").bytes();
  EXPECT_EQ(Coalesced(negative), negative);
  // A following run whose header is cut by the chunk's end is not joined.
  const std::string runs = Tokens().Text("ab").Text("cd").bytes();
  // Two runs of 11 bytes make 22; cutting 4 leaves 7 of the second run's 9 header bytes.
  const std::string cut = runs.substr(0, runs.size() - 4);
  EXPECT_EQ(Coalesced(cut), cut);
  // A run whose text reaches past the end is joined with its full count.
  const std::string joined = Coalesced(runs.substr(0, runs.size() - 1));
  EXPECT_EQ(joined.size(), runs.size() - 10);
  EXPECT_EQ(sx_get_u32(reinterpret_cast<const uint8_t *>(joined.data()) + 5), 4u);
}

TEST(CoalesceTest, EmptyOrNullChunk) {
  int32_t length = 0;
  uint8_t byte = 0;
  EXPECT_EQ(CoalesceTextRuns(nullptr, &byte, &length), 1);
  length = 5;
  EXPECT_EQ(CoalesceTextRuns(nullptr, nullptr, &length), 1);
  EXPECT_EQ(length, 5);
}

}  // namespace
}  // namespace sectex::test
