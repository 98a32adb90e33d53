// The first pass through BeginJob for the HTML output kind: one page per
// read, the carried last segment, the reader's status as the only bound,
// failures and what they leave, and the spilled spool.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "module/intake/page_spool.h"
#include "module/interface/export_job.h"
#include "module/interface/lifecycle.h"
#include "tests/module/spool_path.h"
#include "tests/support/alloc_sweep.h"
#include "tests/support/fake_host.h"
#include "tests/support/recording_converter.h"
#include "tests/support/scripted_reader.h"
#include "tests/support/streams.h"
#include "tests/support/token_builder.h"

namespace sectex::test {
namespace {

// Tokens that every part of the module steps over unchanged.
std::string Opaque(size_t payload, char fill = 'o') {
  return Tokens().Token(TOKEN_OPAQUE29, std::string(payload, fill)).bytes();
}
std::string ParagraphEnd() { return Tokens().ParagraphEnd().bytes(); }

class FirstPassTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reader_.Install(host_);
    converter_.Install(host_);
  }
  void TearDown() override {
    const std::string spoolFile = job_ && job_->spoolFileName ? job_->spoolFileName : "";
    DestroyJob(job_);
    EXPECT_EQ(host_.liveBlocks(), 0u);
    EXPECT_EQ(host_.badFrees(), 0);
    EXPECT_EQ(host_.liveModules(), 0);
    if (!spoolFile.empty()) {
      EXPECT_NE(access(spoolFile.c_str(), F_OK), 0) << "spool file left behind";
    }
  }

  void Script(const std::vector<std::string> &chunks, int32_t lastStatus = 100) {
    for (const std::string &bytes : chunks) reader_.chunks.push_back({bytes, 10, 0});
    reader_.chunks.back().status = lastStatus;
  }
  int32_t Begin() {
    job_ = CreateJob(host_.handle(), host_.context(), &error_, FakeHost::notify());
    return BeginJob(job_, input_.object(), identity_, SX_OUTPUT_HTML, options_, &settings_, &error_);
  }
  std::string Page(int32_t page) {
    int32_t fill = -1;
    const uint8_t *bytes = SpoolFetchPage(job_, page, &fill);
    if (!bytes) return "<no page>";
    return std::string(reinterpret_cast<const char *>(bytes), static_cast<size_t>(fill));
  }

  FakeHost host_;
  ScriptedReader reader_;
  RecordingConverter converter_;
  InputStream input_;
  sx_word identity_[SX_IDENTITY_WORDS] = {};
  sx_word options_[SX_OPTIONS_WORDS] = {};
  HeadingSettings settings_{};
  ExportJob *job_ = nullptr;
  int32_t error_ = -1;
};

TEST_F(FirstPassTest, OneReadMakesOnePage) {
  const std::string chunk = Opaque(20) + ParagraphEnd() + Opaque(3) + ParagraphEnd();
  Script({chunk});
  ASSERT_EQ(Begin(), 1) << error_;
  EXPECT_EQ(error_, 0);
  EXPECT_EQ(job_->pageIndex, 0);
  EXPECT_EQ(job_->lastSlot, 0);
  EXPECT_EQ(job_->nextSlot, 1);
  EXPECT_EQ(Page(0), chunk);
  EXPECT_EQ(reader_.readMaxima, std::vector<int32_t>{4096});
  // No heading: one section from the document's start to the closing anchor.
  ASSERT_EQ(job_->sectionCount, 1);
  ASSERT_EQ(job_->anchorCount, 2);
  EXPECT_EQ(job_->anchors[0].page, 0);
  EXPECT_EQ(job_->anchors[0].offset, 0);
  EXPECT_EQ(job_->anchors[1].page, 0);
  EXPECT_EQ(job_->anchors[1].offset, static_cast<int32_t>(chunk.size()));
  ASSERT_EQ(host_.notificationsOf(SX_NOTIFY_CHARSET).size(), 1u);
  EXPECT_EQ(host_.notificationsOf(SX_NOTIFY_CHARSET)[0].value, SX_CHARSET_UTF8);
}

// The bytes after the chunk's last paragraph end open the next page, and the
// previous page ends right after that paragraph end.
TEST_F(FirstPassTest, LastSegmentMovesToTheNextPage) {
  const std::string head = Opaque(40) + ParagraphEnd();
  const std::string segment = Opaque(195);  // 200 bytes
  const std::string next = Opaque(10) + ParagraphEnd();
  Script({head + segment, next});
  ASSERT_EQ(Begin(), 1) << error_;
  EXPECT_EQ(job_->pageIndex, 1);
  EXPECT_EQ(Page(0), head);
  EXPECT_EQ(Page(1), segment + next);
}

TEST_F(FirstPassTest, AChunkWithoutParagraphEndMovesWhole) {
  const std::string first = Opaque(300) + Opaque(100);
  const std::string second = ParagraphEnd();
  Script({first, second});
  ASSERT_EQ(Begin(), 1) << error_;
  EXPECT_EQ(Page(0), "");
  EXPECT_EQ(Page(1), first + second);
}

TEST_F(FirstPassTest, LongSegmentsAndSixteenBitTextAreNotCarried) {
  const std::string longSegment = ParagraphEnd() + Opaque(1020);  // 1025 bytes after the end
  const std::string next = ParagraphEnd();
  Script({longSegment, next});
  ASSERT_EQ(Begin(), 1) << error_;
  EXPECT_EQ(Page(0), longSegment);
  EXPECT_EQ(Page(1), next);
}

TEST_F(FirstPassTest, SixteenBitTextIsNotCarried) {
  reader_.charset = SX_CHARSET_UTF16LE;
  const std::string first = ParagraphEnd() + Opaque(30);
  Script({first, ParagraphEnd()});
  ASSERT_EQ(Begin(), 1) << error_;
  EXPECT_EQ(Page(0), first);
  EXPECT_EQ(Page(1), ParagraphEnd());
}

// A read that ends inside a token: the token is completed on the next page
// and reaches the handlers only there, whole.
TEST_F(FirstPassTest, ATokenCutByTheReadIsScannedWholeOnTheNextPage) {
  const std::string token = Opaque(50);
  const std::string head = Opaque(8) + ParagraphEnd();
  Script({head + token.substr(0, 3), token.substr(3, 20), token.substr(23) + ParagraphEnd()});
  ASSERT_EQ(Begin(), 1) << error_;
  EXPECT_EQ(Page(0), head);
  EXPECT_EQ(Page(1), "");
  EXPECT_EQ(Page(2), token + ParagraphEnd());
}

TEST_F(FirstPassTest, ATokenCutByTheLastReadFailsThePass) {
  Script({ParagraphEnd() + Opaque(40).substr(0, 12)});
  EXPECT_EQ(Begin(), 0);
  EXPECT_EQ(error_, SX_ERR_MEMORY);
  EXPECT_EQ(job_->lastSlot, 0);
}

// A paragraph end whose length field runs past the chunk is a cut token:
// nothing of it is carried from inside it, and the carry never goes negative.
TEST_F(FirstPassTest, ParagraphEndRunningPastTheChunkIsCarriedOrFails) {
  const std::string damaged = Tokens().TokenWithLength(TOKEN_PARAGRAPH_END, 5000).bytes();
  Script({Opaque(10) + ParagraphEnd() + damaged, Opaque(4) + ParagraphEnd()});
  EXPECT_EQ(Begin(), 0);
  EXPECT_EQ(error_, SX_ERR_MEMORY);
  EXPECT_GE(job_->carryLength, 0);
}

TEST_F(FirstPassTest, AddressesStayTextWithoutTheHyperlinkFlag) {
  const std::string chunk =
      Tokens().Text("see http://example.com and www.example.org").ParagraphEnd().bytes();
  Script({chunk});
  ASSERT_EQ(Begin(), 1) << error_;
  EXPECT_EQ(Page(0), chunk);
  EXPECT_EQ(job_->detectedLinkCount, 0);
}

TEST_F(FirstPassTest, TheReadersStatusIsTheOnlyBound) {
  reader_.chunks = {{"", 0, 0}, {"", 5, 0}, {ParagraphEnd(), 40, 0}, {"", 99, 0}, {"", 100, 0}};
  ASSERT_EQ(Begin(), 1) << error_;
  EXPECT_EQ(reader_.reads, 5);
  EXPECT_EQ(job_->pageIndex, 4);
  EXPECT_EQ(Page(2), ParagraphEnd());
}

TEST_F(FirstPassTest, FailedFirstReadStoresFourAndLeavesOnePage) {
  reader_.chunks = {{"", 0, 9}};
  EXPECT_EQ(Begin(), 0);
  EXPECT_EQ(error_, SX_ERR_INPUT);
  EXPECT_EQ(job_->nextSlot, 1);
  EXPECT_EQ(job_->lastSlot, 0);
}

TEST_F(FirstPassTest, BadTokensEndThePassWithErrorTwo) {
  Script({Opaque(5) + ParagraphEnd(), Opaque(5) + std::string(1, '\x29') + ParagraphEnd(), ParagraphEnd()});
  EXPECT_EQ(Begin(), 0);
  EXPECT_EQ(error_, SX_ERR_MEMORY);
  EXPECT_EQ(job_->lastSlot, job_->nextSlot - 1);
  EXPECT_EQ(job_->nextSlot, 2);
  EXPECT_EQ(reader_.reads, 2);
}

// A reader whose read reports a length it cannot have delivered.
int32_t lyingLength = 0;
int32_t LyingRead(void *, uint8_t *, int32_t *length, int32_t *status, int32_t) {
  *length = lyingLength;
  *status = 100;
  return 0;
}
int32_t LyingEntry(sx_word *table) {
  ScriptedReader::entry()(table);
  table[SX_READER_READ] = reinterpret_cast<sx_word>(LyingRead);
  return 1;
}

TEST_F(FirstPassTest, AReadLongerThanAskedOrNegativeFailsWithFour) {
  host_.RegisterModule(ScriptedReader::kPath).entries[SX_READER_ENTRY_NAME] =
      reinterpret_cast<void *>(LyingEntry);
  for (int32_t length : {4097, 16384, -1, INT32_MIN}) {
    lyingLength = length;
    EXPECT_EQ(Begin(), 0);
    EXPECT_EQ(error_, SX_ERR_INPUT) << length;
    DestroyJob(job_);
    job_ = nullptr;
  }
}

// A paragraph split across reads is counted once: the carried segment is
// scanned again from the formatting saved at the last paragraph end.
TEST_F(FirstPassTest, CarriedSegmentIsCountedOnce) {
  const HeadingDescriptor sixChars{6, 6, 0, 1000, 0, 0, 0, 0, 0, 0, -1, -1};
  settings_.descriptor[0] = &sixChars;
  const std::string intro = Tokens().Text("Intro text").ParagraphEnd().bytes();
  const std::string abc = Tokens().Text("abc").Fixed(TOKEN_TAB).bytes();
  const std::string def = Tokens().Text("def").ParagraphEnd().bytes();
  Script({intro + abc, def});
  ASSERT_EQ(Begin(), 1) << error_;
  std::vector<std::string> titles;
  for (int32_t i = 0; i < job_->sectionCount; ++i) {
    const SectionEntry &section = job_->sections[i];
    if (section.title) titles.emplace_back(section.title, static_cast<size_t>(section.titleLength));
  }
  EXPECT_EQ(titles, std::vector<std::string>{"abcdef"});
}

TEST_F(FirstPassTest, SpilledSpoolHoldsEveryPage) {
  options_[SX_OPT_PAGE_MEMORY_LIMIT] = 0;
  std::vector<std::string> chunks;
  for (int i = 0; i < 12; ++i) chunks.push_back(Opaque(100 + i, static_cast<char>('a' + i)) + ParagraphEnd());
  Script(chunks);
  ASSERT_EQ(Begin(), 1) << error_;
  ASSERT_NE(job_->spoolFileName, nullptr);
  EXPECT_EQ(job_->pageIndex, 11);
  struct stat st {};
  ASSERT_EQ(stat(SpoolPath(job_).c_str(), &st), 0);
  // Each record is a length word and the page's filled bytes only.
  off_t recordBytes = 0;
  for (const std::string &chunk : chunks)
    recordBytes += kSpoolLengthWordSize + static_cast<off_t>(chunk.size());
  EXPECT_EQ(st.st_size, recordBytes);
  for (int32_t page : {0, 11, 5, 1, 10, 2}) EXPECT_EQ(Page(page), chunks[page]) << page;
}

// No allocation per token: a long document costs its pages and a few tables.
TEST_F(FirstPassTest, AllocationsFollowPagesNotTokens) {
  Tokens doc;
  for (int i = 0; i < 6000; ++i) doc.Text("word").Font(3, 24).Text("more").ParagraphEnd();
  reader_.SetStream(doc);
  ASSERT_EQ(Begin(), 1) << error_;
  const int64_t pages = job_->pageIndex + 1;
  EXPECT_GT(pages, 30);
  EXPECT_LT(host_.allocationAttempts(), pages + 40);
}

// Every allocation of a spilling multi-page document fails in turn.
TEST(FirstPassSweepTest, AllocationFailuresLeaveNothingLive) {
  auto scenario = [](FakeHost &host) {
    ScriptedReader reader;
    reader.Install(host);
    RecordingConverter converter;
    converter.Install(host);
    Tokens doc;
    for (int i = 0; i < 900; ++i) doc.Text("some words here").Token(TOKEN_OPAQUE30, "payload").ParagraphEnd();
    reader.SetStream(doc, 1500);
    reader.SendStyle(ReaderPhase::Open, "Normal");
    InputStream input;
    sx_word options[SX_OPTIONS_WORDS] = {};
    HeadingSettings settings{};
    int32_t error = 0;
    ExportJob *job = CreateJob(host.handle(), host.context(), &error, FakeHost::notify());
    if (!job) return false;
    const bool begun =
        BeginJob(job, input.object(), nullptr, SX_OUTPUT_HTML, options, &settings, &error) == 1;
    const bool spilled = job->spoolFileName != nullptr;
    DestroyJob(job);
    return begun && spilled;
  };
  for (SweepMode mode : {SweepMode::Single, SweepMode::From}) {
    const SweepResult sweep = SweepAllocationFailures(scenario, mode);
    EXPECT_TRUE(sweep.clean()) << sweep.report;
  }
}

}  // namespace
}  // namespace sectex::test
