// Outline entries: their texts in the output charset, the selection, the
// option that skips them, and failures.
#include "module/analysis/outline.h"

#include <gtest/gtest.h>

#include <string>

#include "module/analysis/dispatch.h"
#include "tests/module/bare_job.h"
#include "tests/support/token_builder.h"

namespace sectex::test {
namespace {

// Scans outline tokens on a bare job and checks the entry table and the current selection the job
// keeps. The source charset comes from the job's format and the target from the options, so a test
// sets both before it scans. State stays in the job from one scan to the next, which lets a test
// fill the table first and then make a later scan fail.
class OutlineTest : public ::testing::Test {
 protected:
  int32_t Scan(const Tokens &tokens) {
    const std::string bytes = tokens.bytes();
    return ScanChunk(t.job, t.Chunk(bytes), static_cast<uint32_t>(bytes.size()));
  }
  std::string Text(int32_t entry) const {
    const OutlineEntry &e = t.job->outlineEntries[entry];
    return e.text ? std::string(reinterpret_cast<const char *>(e.text), e.textLength) : "<none>";
  }
  void ConvertLatin1ToUtf8() {
    t.job->format.textCharset = kFakeLatin1;
    t.options[SX_OPT_TARGET_CHARSET] = SX_CHARSET_UTF8;
    t.options[SX_OPT_TARGET_CHARSET_SET] = 1;
  }

  BareJob t;
};

TEST_F(OutlineTest, EntryTextIsConverted) {
  ConvertLatin1ToUtf8();
  ASSERT_EQ(Scan(Tokens().OutlineEntry(0, 7, "caf\xE9xy").OutlineEntry(2, 1, "")), 1);
  ASSERT_EQ(t.job->outlineCount, 2);
  EXPECT_EQ(Text(0), "caf\xC3\xA9xy");
  // Levels are stored one higher than the token gives them: 0 becomes 1, and 2 becomes 3 below.
  EXPECT_EQ(t.job->outlineEntries[0].level, 1);
  EXPECT_EQ(t.job->outlineEntries[0].value, 7u);
  // An empty entry converts the two bytes 0x00, 0x5F.
  EXPECT_EQ(Text(1), std::string("\0_", 2));
  EXPECT_EQ(t.job->outlineEntries[1].level, 3);
}

TEST_F(OutlineTest, TextThatNeedsNoConversionIsKeptAsDelivered) {
  // Without a conversion an empty text stays null with length 0, where the converting path stores
  // two bytes.
  t.job->format.textCharset = SX_CHARSET_UTF8;
  ASSERT_EQ(Scan(Tokens().OutlineEntry(0, 0, "Intro").OutlineEntry(0, 0, "")), 1);
  EXPECT_EQ(Text(0), "Intro");
  EXPECT_EQ(Text(1), "<none>");
  EXPECT_EQ(t.job->outlineEntries[1].textLength, 0u);
}

TEST_F(OutlineTest, SelectionNamesAnEntryFromOne) {
  // The number is not checked against the table: 3 selects index 2 although no entry exists, so
  // the selection alone does not prove there is one.
  ASSERT_EQ(Scan(Tokens().OutlineSelect(3)), 1);
  EXPECT_EQ(t.job->currentOutlineEntry, 2);
  ASSERT_EQ(Scan(Tokens().OutlineSelect(0)), 1);
  EXPECT_EQ(t.job->currentOutlineEntry, -1);
  // Other subtypes do nothing.
  ASSERT_EQ(Scan(Tokens().Token(TOKEN_OUTLINE, U8(7) + U32(1))), 1);
  EXPECT_EQ(t.job->outlineEntries, nullptr);
}

TEST_F(OutlineTest, SkippedWhenTheOptionsSaySo) {
  t.options[SX_OPT_FEATURE_FLAGS] = SX_FEATURE_SKIP_OUTLINE;
  // The tokens are still consumed and the scan succeeds; the selection stays -1 where
  // OutlineSelect(1) would otherwise give 0.
  ASSERT_EQ(Scan(Tokens().OutlineEntry(0, 0, "x").OutlineSelect(1)), 1);
  EXPECT_EQ(t.job->outlineEntries, nullptr);
  EXPECT_EQ(t.job->currentOutlineEntry, -1);
}

TEST_F(OutlineTest, SixthEntryGrowsTheTable) {
  Tokens six;
  for (int i = 0; i < 6; ++i) six.OutlineEntry(0, i, "e");
  ASSERT_EQ(Scan(six), 1);
  EXPECT_EQ(t.job->outlineCount, 6);
  EXPECT_EQ(t.job->outlineCapacity, 10);
}

TEST_F(OutlineTest, FailuresEndTheScanAndKeepEarlierEntries) {
  ConvertLatin1ToUtf8();
  Tokens five;
  // Five entries fill the table, so the next one must grow it. The allocation made to fail is the
  // second from there, after the one for the converted text.
  for (int i = 0; i < 5; ++i) five.OutlineEntry(0, i, "e");
  ASSERT_EQ(Scan(five), 1);
  // The table cannot grow: errorCode 2, the converted text is not lost.
  t.host.FailAllocation(t.host.allocationAttempts() + 2);
  EXPECT_EQ(Scan(Tokens().OutlineEntry(0, 9, "x")), 0);
  EXPECT_EQ(t.host.errorCode(), 2);
  EXPECT_EQ(t.job->outlineCount, 5);
  // The conversion fails.
  t.host.FailConversionsFrom(t.host.conversionCalls() + 1);
  EXPECT_EQ(Scan(Tokens().OutlineEntry(0, 9, "x")), 0);
  EXPECT_EQ(t.job->outlineCount, 5);
  // A text count beyond the token, or a token too short for its fields.
  t.host.FailConversionsFrom(0);
  // The count claims 50 bytes where 3 follow, and must be refused before the text is read.
  EXPECT_EQ(Scan(Tokens().Token(TOKEN_OUTLINE, U8(OUTLINE_ENTRY) + U32(0) + U32(0) + I32(50) + "abc")), 0);
  EXPECT_EQ(Scan(Tokens().Token(TOKEN_OUTLINE, U8(OUTLINE_ENTRY) + U32(0))), 0);
  EXPECT_EQ(Scan(Tokens().Token(TOKEN_OUTLINE, U8(OUTLINE_SELECT))), 0);
  // Five scans have failed by now, and none of them added an entry or lost one.
  EXPECT_EQ(t.job->outlineCount, 5);
}

}  // namespace
}  // namespace sectex::test
