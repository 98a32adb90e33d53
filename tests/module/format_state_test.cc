// The formatting state: pending attribute and font changes applied at the
// next character, the paragraph's counters, levels, nesting and styles.
#include "module/analysis/format_state.h"

#include <gtest/gtest.h>

#include "module/analysis/dispatch.h"
#include "tests/module/render_test_job.h"

namespace sectex::test {
namespace {

// Each test hands single tokens straight to their handlers and then reads the job's format state.
// A handler answers with the length of its token: 5 bytes of type and length plus the payload, so
// 9 for one 32-bit value, 13 for two and 6 for a single byte. Attribute and font tokens only leave
// pending changes, and a character or content mark moves them into the state. The tables that test
// pending changes build a new job for each row, because a leftover change would spoil the next
// one.
class FormatStateTest : public ::testing::Test {
 protected:
  // Runs one token through its handler as the scanner would.
  int32_t Handle(TokenHandler handler, const Tokens &token) { return handler(t.job, t.Chunk(token.bytes())); }
  // The token counts both as a character and as a special character, so one call applies what is
  // pending and raises both counters.
  int32_t Char() { return Handle(SpecialCharHandler, Tokens().SpecialChar('x')); }
  FormatState &state() { return t.job->format; }

  TestJob t;
};

// Each row feeds the codes of one side, the character 'a', the codes of the other side and then
// 'b'. An "on" counts only if it was pending when 'a' arrived, while an "off" still works later in
// the paragraph. If both are pending at the same character, the "off" wins whichever came first.
TEST_F(FormatStateTest, AttributeCountsOnlyWhenOnBeforeTheFirstCharacter) {
  struct Case {
    const char *name;
    std::vector<int32_t> before;  // attribute codes before the first character
    std::vector<int32_t> after;   // after it
    int32_t expected;
  };
  const Case cases[] = {
      {"on before", {ATTR_ON + ATTR_BOLD}, {}, 1},
      {"on after the first character", {}, {ATTR_ON + ATTR_BOLD}, 0},
      {"off then on, both pending", {ATTR_BOLD, ATTR_ON + ATTR_BOLD}, {}, 0},
      {"on then off", {ATTR_ON + ATTR_BOLD, ATTR_BOLD}, {}, 0},
      {"off after the first character", {ATTR_ON + ATTR_BOLD}, {ATTR_BOLD}, 0},
      {"other codes ignored", {ATTR_ON + 64, 3, 32768}, {}, 0},
  };
  for (const Case &c : cases) {
    TestJob fresh;
    auto handle = [&](TokenHandler h, const Tokens &tok) { return h(fresh.job, fresh.Chunk(tok.bytes())); };
    for (int32_t code : c.before) ASSERT_EQ(handle(CharAttributeHandler, Tokens().Attr(code)), 9);
    ASSERT_EQ(handle(SpecialCharHandler, Tokens().SpecialChar('a')), 9);
    for (int32_t code : c.after) ASSERT_EQ(handle(CharAttributeHandler, Tokens().Attr(code)), 9);
    // Codes sent after 'a' are still pending here; without a second character the last rows would
    // pass or fail on the state before them.
    handle(SpecialCharHandler, Tokens().SpecialChar('b'));
    EXPECT_EQ(fresh.job->format.attribute1, c.expected) << c.name;
  }
}

// Follows one attribute at a time through on, apply, off and apply.
TEST_F(FormatStateTest, EachAttributeHasItsPendingPairAndAnchorBit) {
  const struct {
    int32_t attribute;
    // A pointer to member lets one loop read a different field of the state for each attribute.
    int32_t FormatState::*field;
    uint32_t anchorBit;
  } attributes[] = {
      {ATTR_BOLD, &FormatState::attribute1, SX_ANCHOR_ATTR1},
      {ATTR_ITALIC, &FormatState::attribute2, SX_ANCHOR_ATTR2},
      {ATTR_UNDERLINE, &FormatState::attribute4, SX_ANCHOR_ATTR4},
      {ATTR_STRIKE, &FormatState::attribute8, SX_ANCHOR_ATTR8},
      {ATTR_SUPERSCRIPT, &FormatState::attribute16, SX_ANCHOR_ATTR16},
      {ATTR_SUBSCRIPT, &FormatState::attribute32, SX_ANCHOR_ATTR32},
  };
  for (const auto &a : attributes) {
    TestJob fresh;
    CharAttributeHandler(fresh.job, fresh.Chunk(Tokens().AttrOn(a.attribute).bytes()));
    EXPECT_EQ(fresh.job->format.*a.field, 0) << "pending until a character comes";
    // Applied directly, without a character, so the paragraph is still at its start and the "on"
    // counts.
    ApplyPendingFormat(fresh.job);
    EXPECT_EQ(fresh.job->format.*a.field, 1) << a.attribute;
    // Comparing the whole flag word, not just one bit, also shows that no other attribute was
    // switched on.
    EXPECT_EQ(AnchorFlags(fresh.job->format), a.anchorBit) << a.attribute;
    CharAttributeHandler(fresh.job, fresh.Chunk(Tokens().AttrOff(a.attribute).bytes()));
    ApplyPendingFormat(fresh.job);
    EXPECT_EQ(fresh.job->format.*a.field, 0) << a.attribute;
  }
}

// A negative size is stored as half its magnitude, rounded down: -25 gives 12 and -1 gives 0.
// INT32_MIN gives 1073741824, which is half of 2147483648, a magnitude that no longer fits in 32
// signed bits. The handler must therefore not simply negate the size as an int32_t. A positive
// size such as 24 is taken as it is.
TEST_F(FormatStateTest, FontChangeWaitsForContentAndHalvesNegativeSizes) {
  const struct {
    int32_t size;
    int32_t expected;
  } cases[] = {{-25, 12}, {-1, 0}, {24, 24}, {INT32_MIN, 1073741824}};
  for (const auto &c : cases) {
    TestJob fresh;
    ASSERT_EQ(FontChangeHandler(fresh.job, fresh.Chunk(Tokens().Font(7, c.size).bytes())), 13);
    EXPECT_EQ(fresh.job->format.fontSize, 0) << "applied only at the next content";
    // A content mark applies the pending font just as a character does, but leaves the character
    // count at 0.
    ContentMarkHandler(fresh.job, fresh.Chunk(Tokens().ContentMark().bytes()));
    EXPECT_EQ(fresh.job->format.fontSize, c.expected) << c.size;
    EXPECT_EQ(fresh.job->format.fontId, 7u);
    EXPECT_EQ(fresh.job->format.paragraphChars, 0) << "a content mark is no character";
    EXPECT_EQ(fresh.job->paragraphStartFontSize, c.expected)
        << "paragraph start taken before the first character";
  }
}

// The first character applies font 1 at size 20 while the paragraph is still empty, so that font
// becomes the paragraph's start font. The second character changes only the current font.
TEST_F(FormatStateTest, ParagraphStartFontIsTheFontOfTheFirstCharacter) {
  Handle(FontChangeHandler, Tokens().Font(1, 20));
  Char();
  Handle(FontChangeHandler, Tokens().Font(2, 30));
  Char();
  EXPECT_EQ(state().fontSize, 30);
  EXPECT_EQ(t.job->paragraphStartFontId, 1u);
  EXPECT_EQ(t.job->paragraphStartFontSize, 20);
  EXPECT_EQ(state().paragraphChars, 2);
  EXPECT_EQ(state().specialChars, 2);
}

// -1 stands for level 1 and a positive value is the level itself. 0 and other negative values
// leave the level alone.
TEST_F(FormatStateTest, OutlineLevelTakesMinusOneAndPositiveValues) {
  const struct {
    int32_t value;
    int32_t expected;
  } cases[] = {{0, 4}, {-5, 4}, {-1, 1}, {9, 9}, {1, 1}};
  for (const auto &c : cases) {
    // Set again for each row, so that an ignored value shows as 4 and not as the result of the row
    // before.
    state().outlineLevel = 4;
    EXPECT_EQ(Handle(OutlineLevelHandler, Tokens().OutlineLevel(c.value)), 9);
    EXPECT_EQ(state().outlineLevel, c.expected) << c.value;
  }
}

// Byte 0 closes a level, 1 opens one, 2 and 3 change nothing, and larger values fail with the
// depth untouched. Closing the outermost level gives -1 instead of 0, which marks the paragraph in
// which the nesting ended. Opening from -1 gives 1, the same as from 0, and closing at 0 or -1 has
// no effect.
TEST_F(FormatStateTest, NestingOpensClosesAndRejectsUnknownBytes) {
  const struct {
    int32_t depth;
    uint8_t value;
    int32_t expected;
    int32_t result;
  } cases[] = {
      {0, 0, 0, 6}, {1, 0, -1, 6}, {3, 0, 2, 6}, {-1, 0, -1, 6}, {-1, 1, 1, 6},   {0, 1, 1, 6},
      {2, 1, 3, 6}, {2, 2, 2, 6},  {2, 3, 2, 6}, {2, 4, 2, -1},  {2, 255, 2, -1},
  };
  for (const auto &c : cases) {
    state().nestingDepth = c.depth;
    EXPECT_EQ(Handle(NestingHandler, Tokens().Nesting(c.value)), c.result) << c.depth << "/" << int(c.value);
    EXPECT_EQ(state().nestingDepth, c.expected) << c.depth << "/" << int(c.value);
  }
}

// A negative id is stored as 0, so -3 becomes 0 while 7 is kept.
TEST_F(FormatStateTest, StyleIdsNeverNegative) {
  EXPECT_EQ(Handle(StyleIdsHandler, Tokens().StyleIds(-3, 7)), 13);
  EXPECT_EQ(state().styleId1, 0);
  EXPECT_EQ(state().styleId2, 7);
}

// The flag is stored with its value, 5 here, and not reduced to 0 or 1.
TEST_F(FormatStateTest, ParagraphFormatKeepsFlagAndFormatByte) {
  EXPECT_EQ(Handle(ParagraphFormatHandler, Tokens().ParagraphFormat(5, SX_ALIGN_RIGHT)),
            PARAGRAPH_FORMAT_LENGTH);
  EXPECT_EQ(state().paragraphFlag, 5u);
  EXPECT_EQ(state().paragraphFormatByte, SX_ALIGN_RIGHT);
}

// Leaving a region clears the counters and starts the next segment right behind the region token.
// Unlike a paragraph end it does not write the saved format, so the 99 put there must survive.
TEST_F(FormatStateTest, RegionLeaveRestartsTheSegmentButKeepsTheSavedState) {
  Tokens tokens;
  tokens.Text("ab").Region(0);
  uint8_t *chunk = t.Chunk(tokens.bytes());
  state().paragraphChars = 5;
  state().specialChars = 2;
  state().inRegion = 1;
  t.job->savedFormat.fontSize = 99;
  // The handler works out the new segment start from the token's offset, so the offset must be
  // that of the region token, the second one in the chunk.
  t.job->tokenOffset = static_cast<int32_t>(tokens.starts()[1]);
  EXPECT_EQ(RegionHandler(t.job, chunk + t.job->tokenOffset), REGION_LENGTH);
  EXPECT_EQ(state().inRegion, 0);
  EXPECT_EQ(state().paragraphChars, 0);
  EXPECT_EQ(state().specialChars, 0);
  EXPECT_EQ(t.job->segmentStart, static_cast<int32_t>(tokens.size()));
  // The pointer is the start of the chunk here, while a paragraph end sets it to the byte behind
  // its token.
  EXPECT_EQ(t.job->segmentPointer, chunk);
  EXPECT_EQ(t.job->savedFormat.fontSize, 99);

  Handle(RegionHandler, Tokens().Region(1));
  EXPECT_EQ(state().inRegion, 1);
}

// Adds a table of matched heading styles to the fixture. Style numbers count from 1, so style n is
// entry n - 1. The job only gets a pointer to the table, which is why the table and its styles are
// members and not locals of SetUp.
class StyleTest : public FormatStateTest {
 protected:
  // Style 1 matched to a level-2 heading style, style 2 to a never-heading
  // style, style 3 to a style without a level bit, style 4 to none.
  void SetUp() override {
    // Two level bits are set so that a test can tell the lowest one from the highest.
    heading[SX_HSTYLE_FLAGS] = SX_HSTYLE_LEVEL2 | SX_HSTYLE_LEVEL5;
    never[SX_HSTYLE_FLAGS] = SX_HSTYLE_NEVER;
    plain[SX_HSTYLE_FLAGS] = 0;
    matched = {heading, never, plain, nullptr};
    t.job->styleHeadings = matched.data();
    t.job->styleCount = 4;
    // 7 and 99 are marks: a test that still finds them knows that the handler did not write the
    // field.
    state().outlineLevel = 7;
    t.job->styleFlags = 99;
  }
  sx_word heading[SX_HEADING_STYLE_WORDS] = {};
  sx_word never[SX_HEADING_STYLE_WORDS] = {};
  sx_word plain[SX_HEADING_STYLE_WORDS] = {};
  std::vector<const sx_word *> matched;
};

TEST_F(StyleTest, ParagraphStyleTakesTheLowestLevelBitOfItsHeadingStyle) {
  // Starting from 1, the expected 3 shows that the bit of value 2 is added and the earlier one
  // kept.
  t.job->linkFlags = 1;
  EXPECT_EQ(Handle(StyleHandler, Tokens().ParagraphStyle(1)), STYLE_LENGTH);
  EXPECT_EQ(state().outlineLevel, 2);
  EXPECT_EQ(state().styleLevelActive, 1);
  EXPECT_EQ(t.job->styleFlags, static_cast<uint32_t>(SX_HSTYLE_LEVEL2 | SX_HSTYLE_LEVEL5));
  EXPECT_EQ(t.job->linkFlags, 3u) << "link targets of the paragraph go to the next anchor";
}

// A number outside the table, 0 or 5 with four styles, sets the active flag with level 0, and that
// pair later stops heading detection. A style inside the table without a level leaves the flag at
// 0. A character style keeps the outline level of 7 but still clears the style flags.
TEST_F(StyleTest, StylesWithoutALevel) {
  const struct {
    const char *name;
    uint8_t subtype;
    int32_t number;
    int32_t levelActive;
    int32_t outlineLevel;
    uint32_t styleFlags;
  } cases[] = {
      {"number 0", STYLE_PARAGRAPH, 0, 1, 0, 0},
      {"beyond the table", STYLE_PARAGRAPH, 5, 1, 0, 0},
      {"never a heading", STYLE_PARAGRAPH, 2, 0, 0, SX_HSTYLE_NEVER},
      {"no level bit", STYLE_PARAGRAPH, 3, 0, 0, 0},
      {"no heading style", STYLE_PARAGRAPH, 4, 0, 0, 0},
      {"character style", STYLE_CHARACTER, 1, 0, 7, 0},
  };
  for (const auto &c : cases) {
    // The rows share the fixture's job, so the marks have to be restored each time.
    state().styleLevelActive = 0;
    state().outlineLevel = 7;
    t.job->styleFlags = 99;
    EXPECT_EQ(Handle(StyleHandler, Tokens().Style(c.subtype, c.number)), STYLE_LENGTH) << c.name;
    EXPECT_EQ(state().styleLevelActive, c.levelActive) << c.name;
    EXPECT_EQ(state().outlineLevel, c.outlineLevel) << c.name;
    EXPECT_EQ(t.job->styleFlags, c.styleFlags) << c.name;
  }
}

// The style count is still 4, so style 1 is in range and only the check for a null table keeps it
// from being read. The result is that of an unmatched style, not of an unknown one.
TEST_F(StyleTest, NoMatchedTableMeansNoHeadingStyle) {
  t.job->styleHeadings = nullptr;
  EXPECT_EQ(Handle(StyleHandler, Tokens().ParagraphStyle(1)), STYLE_LENGTH);
  EXPECT_EQ(state().styleLevelActive, 0);
  EXPECT_EQ(state().outlineLevel, 0);
}

// A declared length must cover the payload that the handler reads and must not pass the end of the
// chunk. A font change needs 13 bytes, so a declared 9 fails, and so does a length of 400 on a
// token of 13 bytes. The answer is then -1, never a length.
TEST_F(FormatStateTest, TokensThatLieAboutTheirLengthFail) {
  const struct {
    const char *name;
    TokenHandler handler;
    std::string bytes;
  } cases[] = {
      {"length 0", CharAttributeHandler, Tokens().TokenWithLength(TOKEN_CHAR_ATTRIBUTE, 0, I32(1)).bytes()},
      {"negative length", SpecialCharHandler,
       Tokens().TokenWithLength(TOKEN_SPECIAL_CHAR, -4, I32(1)).bytes()},
      {"shorter than its payload", FontChangeHandler,
       Tokens().TokenWithLength(TOKEN_FONT_CHANGE, 9, I32(1)).bytes()},
      {"past the chunk end", StyleIdsHandler,
       Tokens().TokenWithLength(TOKEN_STYLE_IDS, 400, I32(1) + I32(2)).bytes()},
      {"format token cut short", ParagraphFormatHandler,
       Tokens().TokenWithLength(TOKEN_PARAGRAPH_FORMAT, 9, I32(1)).bytes()},
      {"nesting without its byte", NestingHandler, Tokens().Token(TOKEN_NESTING).bytes()},
      {"style without its number", StyleHandler, Tokens().Token(TOKEN_STYLE, U8(2)).bytes()},
  };
  for (const auto &c : cases) {
    TestJob fresh;
    EXPECT_EQ(c.handler(fresh.job, fresh.Chunk(c.bytes)), -1) << c.name;
  }
}

// The host's default is set between the two tokens, so charset 0 has to take it from the host and
// cannot keep the explicit charset.
TEST_F(FormatStateTest, CharsetZeroChoosesTheTextCharsetAgain) {
  EXPECT_EQ(Handle(CharsetHandler, Tokens().Charset(kFakeLatin1)), CHARSET_LENGTH);
  EXPECT_EQ(state().textCharset, kFakeLatin1);
  t.host.SetDefaultCharset(SX_CHARSET_UTF8);
  EXPECT_EQ(Handle(CharsetHandler, Tokens().Charset(0)), CHARSET_LENGTH);
  EXPECT_EQ(state().textCharset, SX_CHARSET_UTF8);
}

// Two attributes from the two ends of the list are on, so the expected flags are exactly their two
// anchor bits.
TEST_F(FormatStateTest, SnapshotRecordsTheParagraphStart) {
  Handle(CharAttributeHandler, Tokens().AttrOn(ATTR_BOLD));
  Handle(CharAttributeHandler, Tokens().AttrOn(ATTR_SUBSCRIPT));
  Handle(FontChangeHandler, Tokens().Font(3, 28));
  Handle(ParagraphFormatHandler, Tokens().ParagraphFormat(0, SX_ALIGN_CENTER));
  // Until this character the attributes and the font are only pending and would not be part of the
  // state.
  Char();
  TakeParagraphSnapshot(t.job);
  EXPECT_EQ(t.job->snapshotTaken, 1);
  EXPECT_EQ(t.job->snapshotFlags, static_cast<uint32_t>(SX_ANCHOR_ATTR1 | SX_ANCHOR_ATTR32));
  EXPECT_EQ(t.job->snapshotFontId, 3u);
  EXPECT_EQ(t.job->snapshotFontSize, 28);
  EXPECT_EQ(t.job->snapshotFormatByte, SX_ALIGN_CENTER);
}

}  // namespace
}  // namespace sectex::test
