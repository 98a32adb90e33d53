// Text runs: characters counted per charset, text converted in place with
// Filler padding or growth within the page, hostTargetCharset put back.
#include "module/analysis/transcode.h"

#include <gtest/gtest.h>

#include "module/intake/page_spool.h"
#include "tests/module/render_test_job.h"

namespace sectex::test {
namespace {

// Places token bytes in a job's chunk, runs TranscodeTextRun on the first token and checks the
// answer, the bytes, the character count and the host's state. The answer is the distance to the
// next token, so it covers any Filler left behind a shortened run; -1 means failure. A conversion
// takes one host call to measure and one to fill, and the host's target charset must afterwards be
// what it was. Tests that loop over cases build a fresh TestJob for each, so that options and
// counters do not carry over.
class TranscodeTest : public ::testing::Test {
 protected:
  // A charset option counts only while its switch word is set, so the two are set together.
  // ConvertRunDecision covers a value whose switch is off.
  void SetCharsetOption(int valueWord, int switchWord, uint32_t charset) {
    t.SetOption(valueWord, charset);
    t.SetOption(switchWord, 1);
  }
  void Target(uint32_t charset) {
    SetCharsetOption(SX_OPT_TARGET_CHARSET, SX_OPT_TARGET_CHARSET_SET, charset);
  }
  // Takes the length from the token's own count field, so the result shows a rewritten count and
  // leaves out the Filler behind the text.
  std::string TokenText(const uint8_t *token) {
    return std::string(reinterpret_cast<const char *>(token + TEXT_RUN_TEXT),
                       sx_get_u32(token + TEXT_RUN_COUNT));
  }

  TestJob t;
};

// Puts a zero byte after each character, which is right for ASCII only: "ab" becomes 61 00 62 00.
std::string Utf16Le(const std::string &ascii) {
  std::string out;
  for (char c : ascii) out += std::string{c, '\0'};
  return out;
}

TEST_F(TranscodeTest, EmptyRunChangesNothing) {
  // Set to a nonzero value so that the test can tell whether the run touched it.
  t.job->format.pendingBits = 64;
  uint8_t *token = t.Chunk(Tokens().Text("").bytes());
  EXPECT_EQ(TranscodeTextRun(t.job, token), 9);
  EXPECT_EQ(t.job->format.paragraphChars, 0);
  EXPECT_EQ(t.job->format.pendingBits, 64u) << "no pending change applied";
  EXPECT_EQ(t.host.conversionCalls(), 0);
}

TEST_F(TranscodeTest, CountsCharactersByCharset) {
  // The accented letter takes two bytes, so the same text is 6 bytes but 5 characters. Only the
  // UTF-8 row counts characters; the host and no-charset rows count bytes.
  const struct {
    uint32_t charset;
    std::string text;
    int32_t chars;
  } cases[] = {
      {SX_CHARSET_NONE, "h\xC3\xA9llo", 6},
      {SX_CHARSET_HOST, "h\xC3\xA9llo", 6},
      {SX_CHARSET_UTF8, "h\xC3\xA9llo", 5},
      {kFakeLatin1, "abc", 3},
  };
  for (const auto &c : cases) {
    TestJob fresh;
    fresh.job->format.textCharset = c.charset;
    const std::string run = Tokens().Text(c.text).bytes();
    uint8_t *token = fresh.Chunk(run);
    EXPECT_EQ(TranscodeTextRun(fresh.job, token), static_cast<int32_t>(run.size())) << c.charset;
    EXPECT_EQ(fresh.job->format.paragraphChars, c.chars) << c.charset;
    EXPECT_EQ(std::string(reinterpret_cast<char *>(token), run.size()), run) << "no option: token unchanged";
    EXPECT_EQ(fresh.host.conversionCalls(), 0);
  }
}

TEST_F(TranscodeTest, TwoByteTextIsAlwaysConvertedAndPadded) {
  t.job->format.textCharset = SX_CHARSET_UTF16LE;
  // Five characters take 10 bytes here, so the token is 9 + 10 = 19 bytes long. As single bytes it
  // needs 9 + 5 = 14, and the 5 bytes left over become Filler.
  const std::string run = Tokens().Text(Utf16Le("abcde")).Text("next").bytes();
  uint8_t *token = t.Chunk(run);
  EXPECT_EQ(TranscodeTextRun(t.job, token), 19);
  EXPECT_EQ(t.job->format.paragraphChars, 5);
  EXPECT_EQ(sx_get_u32(token + 1), 14u);
  EXPECT_EQ(TokenText(token), "abcde");
  EXPECT_EQ(std::string(reinterpret_cast<char *>(token + 14), 5), std::string(5, TOKEN_FILLER));
  EXPECT_EQ(TokenText(token + 19), "next") << "the next token keeps its place";
  EXPECT_EQ(t.host.targetCharset(), SX_CHARSET_UTF8);
}

TEST_F(TranscodeTest, WideFlagRewritesTheByteOrderFirst) {
  t.job->format.textCharset = SX_CHARSET_UTF16LE;
  t.job->wideTextFlag = 1;
  // Listed byte by byte because of the zeros. The order is the reverse of what textCharset says,
  // and wideTextFlag accounts for the difference.
  const std::string bigEndian = std::string{'\0', 'h', '\0', 'i'};
  uint8_t *token = t.Chunk(Tokens().Text(bigEndian).bytes());
  EXPECT_EQ(TranscodeTextRun(t.job, token), 13);
  EXPECT_EQ(TokenText(token), "hi");
  EXPECT_EQ(t.host.conversionCalls(), 3) << "one in-place rewrite, then measure and fill";
  EXPECT_EQ(t.host.targetCharset(), SX_CHARSET_UTF8);
}

TEST_F(TranscodeTest, HostNarrowTextConvertsFromTheHostTargetWithoutSwitchingIt) {
  // For host text the option starts a conversion, but the host's own target is not switched to the
  // option's value. UTF-8 is asked for, yet the bytes come out as Latin-1, the same as they went
  // in.
  t.job->format.textCharset = SX_CHARSET_HOST;
  t.host.SetTargetCharset(kFakeLatin1);
  Target(SX_CHARSET_UTF8);
  uint8_t *token = t.Chunk(Tokens().Text("\xE9t\xE9").bytes());
  EXPECT_EQ(TranscodeTextRun(t.job, token), 12);
  EXPECT_EQ(t.job->format.paragraphChars, 3) << "counted one byte per character";
  EXPECT_EQ(TokenText(token), "\xE9t\xE9") << "Latin-1 into the unchanged host target, Latin-1";
  EXPECT_EQ(t.host.targetCharset(), kFakeLatin1);
}

TEST_F(TranscodeTest, ShrinkingRunIsPaddedWithFiller) {
  t.job->format.textCharset = SX_CHARSET_UTF8;
  Target(kFakeLatin1);
  const std::string text =
      "\xC3\xA9\xC3\xA9\xC3\xA9"
      "abc";  // 9 bytes, 6 characters
  uint8_t *token = t.Chunk(Tokens().Text(text).ParagraphEnd().bytes());
  // The answer stays at the old length, 9 + 9 = 18, though the token now says 9 + 6 = 15. A caller
  // that steps by the answer lands on the paragraph end and passes over the three bytes of Filler.
  EXPECT_EQ(TranscodeTextRun(t.job, token), 18);
  EXPECT_EQ(sx_get_u32(token + 1), 15u);
  EXPECT_EQ(TokenText(token),
            "\xE9\xE9\xE9"
            "abc");
  EXPECT_EQ(std::string(reinterpret_cast<char *>(token + 15), 3), std::string(3, TOKEN_FILLER));
  EXPECT_EQ(token[18], TOKEN_PARAGRAPH_END);
  // Nothing behind the run moved, so the chunk has not grown.
  EXPECT_EQ(t.job->extraBytes, 0);
  EXPECT_EQ(t.host.targetCharset(), SX_CHARSET_UTF8) << "put back after the conversion";
}

TEST_F(TranscodeTest, GrowingRunMovesTheRestOfTheChunk) {
  t.job->format.textCharset = kFakeLatin1;
  Target(SX_CHARSET_UTF8);
  // A third charset, neither the text's nor the option's, so that a target put back differs from
  // one merely left over from the conversion.
  t.host.SetTargetCharset(SX_CHARSET_UTF16BE);
  const std::string chunk = Tokens()
                                .Text(
                                    "\xE9\xE9\xE9"
                                    "a")
                                .ParagraphEnd()
                                .Text("z")
                                .bytes();
  uint8_t *token = t.Chunk(chunk);
  // Three letters grow by one byte each, so the token goes from 13 to 16 bytes. The rest of the
  // chunk moves up by 3, and extraBytes tells the caller how much longer the chunk has become.
  EXPECT_EQ(TranscodeTextRun(t.job, token), 16);
  EXPECT_EQ(t.job->extraBytes, 3);
  EXPECT_EQ(TokenText(token),
            "\xC3\xA9\xC3\xA9\xC3\xA9"
            "a");
  EXPECT_EQ(token[16], TOKEN_PARAGRAPH_END);
  // The paragraph end at 16 is 5 bytes long, so the last run starts at 21.
  EXPECT_EQ(TokenText(token + 21), "z");
  EXPECT_EQ(t.host.targetCharset(), SX_CHARSET_UTF16BE);
}

TEST_F(TranscodeTest, GrowthUpToExactlyOnePage) {
  // With 0 the grown chunk fills the page exactly and is accepted; with 1 it would be one byte too
  // long and the run fails.
  for (int32_t over : {0, 1}) {
    TestJob fresh;
    fresh.job->format.textCharset = kFakeLatin1;
    fresh.SetOption(SX_OPT_TARGET_CHARSET, SX_CHARSET_UTF8);
    fresh.SetOption(SX_OPT_TARGET_CHARSET_SET, 1);
    // Four Latin-1 bytes that grow by 3, then Filler up to 16381 + over bytes.
    std::string chunk = Tokens()
                            .Text(
                                "\xE9\xE9\xE9"
                                "a")
                            .bytes();
    // Filler is one byte long, so it can bring the chunk to any exact size.
    chunk.append(static_cast<size_t>(kPageSize - 3 + over) - chunk.size(), static_cast<char>(TOKEN_FILLER));
    uint8_t *token = fresh.Chunk(chunk);
    EXPECT_EQ(TranscodeTextRun(fresh.job, token), over ? -1 : 16) << over;
    // Holds for both cases: the conversion buffer has to be freed on the failing path too.
    EXPECT_EQ(fresh.host.liveBlocks(), 0u);
  }
}

TEST_F(TranscodeTest, FailuresPutTheHostTargetBackAndFreeTheBuffer) {
  // Failing from call 1 stops the measuring, before there is a buffer. Failing from call 2 stops
  // the filling, when the buffer exists and has to be freed.
  for (int failing : {1, 2}) {
    TestJob fresh;
    fresh.job->format.textCharset = kFakeLatin1;
    // This charset differs from the text's, so a conversion is started, and from the host's UTF-8,
    // so a target left switched would be noticed.
    fresh.SetOption(SX_OPT_DEFAULT_CHARSET, SX_CHARSET_UTF16LE);
    fresh.SetOption(SX_OPT_DEFAULT_CHARSET_SET, 1);
    fresh.host.SetTargetCharset(SX_CHARSET_UTF8);
    fresh.host.FailConversionsFrom(failing);
    EXPECT_EQ(TranscodeTextRun(fresh.job, fresh.Chunk(Tokens().Text("abc").bytes())), -1) << failing;
    EXPECT_EQ(fresh.host.targetCharset(), SX_CHARSET_UTF8);
    EXPECT_EQ(fresh.host.liveBlocks(), 0u);
  }
  TestJob fresh;
  fresh.job->format.textCharset = SX_CHARSET_UTF16BE;
  // Big-endian text needs converting without any option, so the run reaches the allocation of its
  // buffer, and that fails.
  fresh.host.FailAllocation(1);
  EXPECT_EQ(TranscodeTextRun(fresh.job, fresh.Chunk(Tokens().Text(std::string{'\0', 'a'}).bytes())), -1);
  EXPECT_EQ(fresh.host.targetCharset(), SX_CHARSET_UTF8);
}

TEST_F(TranscodeTest, ConvertRunDecision) {
  const struct {
    const char *name;
    uint32_t textCharset;
    uint32_t target, targetSet, fallback, fallbackSet;
    ConvertResult expected;
  } cases[] = {
      {"no options", kFakeLatin1, 0, 0, 0, 0, ConvertResult::kNotNeeded},
      {"target equals the text", kFakeLatin1, kFakeLatin1, 1, 0, 0, ConvertResult::kNotNeeded},
      {"target switch off", kFakeLatin1, SX_CHARSET_UTF8, 0, 0, 0, ConvertResult::kNotNeeded},
      {"target 0 with its switch", kFakeLatin1, 0, 1, 0, 0, ConvertResult::kNotNeeded},
      {"target differs", kFakeLatin1, SX_CHARSET_UTF8, 1, 0, 0, ConvertResult::kConverted},
      {"default differs", kFakeLatin1, 0, 0, SX_CHARSET_UTF8, 1, ConvertResult::kConverted},
      {"big-endian text", SX_CHARSET_UTF16BE, 0, 0, 0, 0, ConvertResult::kConverted},
  };
  for (const auto &c : cases) {
    TestJob fresh;
    fresh.job->format.textCharset = c.textCharset;
    fresh.SetOption(SX_OPT_TARGET_CHARSET, c.target);
    fresh.SetOption(SX_OPT_TARGET_CHARSET_SET, c.targetSet);
    fresh.SetOption(SX_OPT_DEFAULT_CHARSET, c.fallback);
    fresh.SetOption(SX_OPT_DEFAULT_CHARSET_SET, c.fallbackSet);
    // These two bytes can be read as two Latin-1 characters or as one big-endian character, so
    // they serve every row.
    char text[] = {'\0', 'a'};
    SxText source{text, 2};
    SxText destination{nullptr, 0};
    EXPECT_EQ(ConvertRun(fresh.job, &source, &destination), c.expected) << c.name;
    // A buffer is handed out only after a conversion, and it then belongs to the caller. In the
    // other rows the free below gets a null pointer.
    EXPECT_EQ(destination.text != nullptr, c.expected == ConvertResult::kConverted) << c.name;
    HostFree(fresh.job, destination.text);
  }
}

TEST_F(TranscodeTest, RunThatLiesAboutItsLengthFails) {
  // In the first row the token length is right, 5 + 4 + 3 = 12, but the count claims 9 bytes of
  // text where 3 exist. In the second the token ends before the count field. The last two give a
  // length that runs past the chunk, or of zero.
  const struct {
    const char *name;
    std::string bytes;
  } cases[] = {
      {"count beyond the token", Tokens().TokenWithLength(TOKEN_TEXT_RUN, 12, U32(9) + "abc").bytes()},
      {"no count field", Tokens().TokenWithLength(TOKEN_TEXT_RUN, 5).bytes()},
      {"length past the chunk", Tokens().TokenWithLength(TOKEN_TEXT_RUN, 90, U32(3) + "abc").bytes()},
      {"length 0", Tokens().TokenWithLength(TOKEN_TEXT_RUN, 0, U32(3) + "abc").bytes()},
  };
  for (const auto &c : cases) {
    TestJob fresh;
    // Two-byte text would be converted even without options, so zero host calls below show that
    // the lengths are checked first.
    fresh.job->format.textCharset = SX_CHARSET_UTF16LE;
    EXPECT_EQ(TranscodeTextRun(fresh.job, fresh.Chunk(c.bytes)), -1) << c.name;
    EXPECT_EQ(fresh.host.conversionCalls(), 0) << c.name;
  }
}

}  // namespace
}  // namespace sectex::test
