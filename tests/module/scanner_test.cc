// The token scanner: framing, fixed lengths, failures, and tokens cut by the
// end of their chunk. The tokens used here are ones the module only steps
// over, so the tests watch the scanner and not the handlers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "module/analysis/dispatch.h"
#include "module/intake/page_spool.h"
#include "module/interface/lifecycle.h"
#include "tests/support/fake_host.h"
#include "tests/support/token_builder.h"

namespace sectex::test {
namespace {

class ScannerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    int32_t error = 0;
    job_ = CreateJob(host_.handle(), host_.context(), &error, FakeHost::notify());
    page_.assign(kPageSize, 0);
  }
  void TearDown() override {
    DestroyJob(job_);
    EXPECT_EQ(host_.liveBlocks(), 0u);
  }

  // Scans bytes placed at offset in the page; the page is exactly one spool
  // page, so the sanitizers see any read past it.
  int32_t Scan(const std::string &bytes, size_t offset = 0) {
    std::memcpy(page_.data() + offset, bytes.data(), bytes.size());
    return ScanChunk(job_, page_.data() + offset, static_cast<uint32_t>(bytes.size()));
  }
  uint8_t *At(size_t offset) { return page_.data() + offset; }

  FakeHost host_;
  ExportJob *job_ = nullptr;
  std::vector<uint8_t> page_;
};

TEST_F(ScannerTest, EmptyChunkSetsThePositionAndSucceeds) {
  job_->tokenOffset = 77;
  job_->segmentStart = 5;
  EXPECT_EQ(Scan(""), 1);
  EXPECT_EQ(job_->segmentPointer, At(0));
  EXPECT_EQ(job_->chunkEnd, At(0));
  EXPECT_EQ(job_->carryLength, 0);
  EXPECT_EQ(job_->chunkLength, 0);
  EXPECT_EQ(job_->segmentStart, 0);
  EXPECT_EQ(job_->tokenOffset, 0);
}

TEST_F(ScannerTest, WalksFillerAndSteppedOverTokensToTheEnd) {
  Tokens tokens;
  tokens.Filler(3).Token(TOKEN_TABLE, "abcde").Fixed(TOKEN_FIXED33).Token(TOKEN_OPAQUE29).Filler(1);
  tokens.Token(TOKEN_EXTENSION, "zz");
  EXPECT_EQ(Scan(tokens.bytes()), 1);
  EXPECT_EQ(job_->tokenOffset, static_cast<int32_t>(tokens.size()));
  EXPECT_EQ(job_->chunkEnd, At(tokens.size()));
  EXPECT_EQ(job_->carryLength, static_cast<int32_t>(tokens.size()));
}

// A fixed-length code steps by its table length: the scan finds the next
// token (here an invalid code) exactly there, whatever the length field says.
TEST_F(ScannerTest, FixedLengthsIgnoreTheLengthField) {
  const struct {
    uint8_t code;
    int32_t fixed;
  } cases[] = {{TOKEN_FIXED9, 9},  {TOKEN_LINE_BREAK, 5}, {TOKEN_BREAK, 6},    {TOKEN_FIXED21, 12},
               {TOKEN_TAB, 5},     {TOKEN_FIXED24, 10},   {TOKEN_FIXED33, 21}, {TOKEN_FIXED35, 6},
               {TOKEN_FIXED36, 7}, {TOKEN_FIXED37, 9}};
  for (const auto &c : cases) {
    for (int32_t lengthField : {0, -4, 3, 1000}) {
      std::string bytes(static_cast<size_t>(c.fixed), '\0');
      bytes[0] = static_cast<char>(c.code);
      const std::string field = I32(lengthField);
      bytes.replace(1, 4, field);
      EXPECT_EQ(Scan(bytes + Tokens().Token(TOKEN_OPAQUE30).bytes()), 1) << int(c.code);
      EXPECT_EQ(Scan(bytes + std::string(1, '\x28')), 0) << int(c.code);
      EXPECT_EQ(job_->tokenOffset, c.fixed) << int(c.code);
    }
  }
}

TEST_F(ScannerTest, InvalidFramingEndsTheScanAtTheBadToken) {
  const Tokens good = Tokens().Token(TOKEN_LIST_ITEM, "xy").Filler(2);
  const int32_t at = static_cast<int32_t>(good.size());
  const std::string bad[] = {
      std::string(1, '\x28') + "anything",                       // code 40
      std::string(1, '\xff'),                                    // code 255
      Tokens().TokenWithLength(TOKEN_EXTENSION, 0).bytes(),      // code 39, length 0
      Tokens().TokenWithLength(TOKEN_EXTENSION, -7).bytes(),     // code 39, negative
      Tokens().TokenWithLength(TOKEN_OPAQUE34, 0).bytes(),       // handled code, length 0
      Tokens().TokenWithLength(TOKEN_TABLE, INT32_MIN).bytes(),  // handled code, negative
  };
  for (const std::string &b : bad) {
    EXPECT_EQ(Scan(good.bytes() + b + good.bytes()), 0);
    EXPECT_EQ(job_->tokenOffset, at);
  }
}

TEST_F(ScannerTest, DefaultHandlerStepsByTheCommonRule) {
  std::string filler(1, '\x0b');
  std::string five = Tokens().Token(TOKEN_OPAQUE23).bytes();
  std::string zero = Tokens().TokenWithLength(TOKEN_OPAQUE23, 0).bytes();
  EXPECT_EQ(DefaultHandler(job_, reinterpret_cast<uint8_t *>(filler.data())), 1);
  EXPECT_EQ(DefaultHandler(job_, reinterpret_cast<uint8_t *>(five.data())), 5);
  EXPECT_EQ(DefaultHandler(job_, reinterpret_cast<uint8_t *>(zero.data())), -1);
}

TEST_F(ScannerTest, ChunksLongerThanAPageAreRefused) {
  std::vector<uint8_t> big(kPageSize + 1, TOKEN_FILLER);
  EXPECT_EQ(ScanChunk(job_, big.data(), static_cast<uint32_t>(big.size())), 0);
  EXPECT_EQ(ScanChunk(job_, big.data(), kPageSize), 1);
}

// A token cut by the chunk's end never reaches a handler. The walk ends with
// success only when the first pass will carry the chunk's last segment to the
// next page (another read follows, the segment is at most 1024 bytes, the
// text is not 16-bit); otherwise the scan fails.
TEST_F(ScannerTest, CutTokensWaitForTheNextPageOrFail) {
  const std::string cutTokens[] = {
      Tokens().Token(TOKEN_IMAGE, "payload").bytes().substr(0, 3),  // inside the length field
      Tokens().Token(TOKEN_IMAGE, "payload").bytes().substr(0, 8),  // inside the payload
      Tokens().TokenWithLength(TOKEN_MATH, 0x7fffffff).bytes(),     // damaged length
      Tokens().Fixed(TOKEN_FIXED33).bytes().substr(0, 20),          // fixed length
      Tokens().Token(TOKEN_EXTENSION, "abc").bytes().substr(0, 6),  // no table entry
  };
  const std::string before = Tokens().Token(TOKEN_INLINE, "x").Filler(4).bytes();
  for (const std::string &cut : cutTokens) {
    job_->scanMayCarry = 0;
    EXPECT_EQ(Scan(before + cut), 0) << "no read follows";
    job_->scanMayCarry = 1;
    EXPECT_EQ(Scan(before + cut), 1) << "the segment is carried";
    EXPECT_EQ(job_->tokenOffset, static_cast<int32_t>(before.size()));
    EXPECT_EQ(job_->carryLength, static_cast<int32_t>(before.size() + cut.size()));
    job_->format.textCharset = SX_CHARSET_UTF16LE;
    EXPECT_EQ(Scan(before + cut), 0) << "16-bit text is never carried";
    job_->format.textCharset = 0;
    const std::string longSegment = Tokens().Filler(1100).bytes() + cut;
    EXPECT_EQ(Scan(longSegment), 0) << "a segment above 1024 bytes is never carried";
  }
}

// At the very end of a page a damaged length field makes nothing read past it.
TEST_F(ScannerTest, CutTokenAtThePageEndReadsNothingBeyond) {
  const std::string cut = Tokens().TokenWithLength(TOKEN_TABLE, 0x7fffffff).bytes().substr(0, 4);
  job_->scanMayCarry = 0;
  EXPECT_EQ(Scan(cut, kPageSize - cut.size()), 0);
  const std::string code(1, static_cast<char>(TOKEN_TABLE));
  EXPECT_EQ(Scan(code, kPageSize - 1), 0);
}

// Growth by a handler, here a Latin-1 run converted to UTF-8 in place: the
// chunk, its end and the page's fill length grow, the last segment's size
// as it was before the scan does not, and the next token is read where it
// moved to.
TEST_F(ScannerTest, InsertedBytesGrowTheChunkButNotTheCarry) {
  sx_word options[SX_OPTIONS_WORDS] = {};
  options[SX_OPT_TARGET_CHARSET] = SX_CHARSET_UTF8;
  options[SX_OPT_TARGET_CHARSET_SET] = 1;
  job_->options = options;
  job_->format.textCharset = kFakeLatin1;
  const Tokens head = Tokens().Text("first").ParagraphEnd();
  const Tokens tail = Tokens().Text("caf\xE9 cr\xE8me").Token(TOKEN_OPAQUE30, "after");
  const std::string chunk = head.bytes() + tail.bytes();
  int32_t fill = static_cast<int32_t>(chunk.size());
  job_->pageFillWord = &fill;
  ASSERT_EQ(Scan(chunk), 1);
  EXPECT_EQ(job_->chunkLength, static_cast<int32_t>(chunk.size()) + 2);
  EXPECT_EQ(job_->chunkEnd, At(chunk.size() + 2));
  EXPECT_EQ(fill, static_cast<int32_t>(chunk.size()) + 2);
  EXPECT_EQ(job_->tokenOffset, job_->chunkLength);
  EXPECT_EQ(job_->segmentPointer, At(head.size()));
  EXPECT_EQ(job_->carryLength, static_cast<int32_t>(tail.size()));
  const std::string after = Tokens().Token(TOKEN_OPAQUE30, "after").bytes();
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(At(chunk.size() + 2 - after.size())), after.size()),
            after);
}

// A paragraph end at offset 100 starts the next segment at 105.
TEST_F(ScannerTest, ParagraphEndsMarkTheNextSegment) {
  const std::string before = Tokens().Token(TOKEN_OPAQUE30, std::string(95, 'p')).bytes();
  const std::string after = Tokens().Token(TOKEN_MATH, std::string(20, 'q')).bytes();
  const std::string chunk = before + Tokens().ParagraphEnd().bytes() + after;
  ASSERT_EQ(Scan(chunk), 1);
  EXPECT_EQ(job_->segmentStart, 105);
  EXPECT_EQ(job_->segmentPointer, At(105));
  EXPECT_EQ(job_->carryLength, static_cast<int32_t>(chunk.size()) - 105);
}

}  // namespace
}  // namespace sectex::test
