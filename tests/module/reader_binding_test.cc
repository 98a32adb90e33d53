// The reader binding through BeginJob with an output kind that loads no
// converter: finding, loading, opening and beginning the reader, its
// requests, its styles, and its release.
#include "module/interface/reader_binding.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "module/interface/export_job.h"
#include "module/interface/lifecycle.h"
#include "tests/support/alloc_sweep.h"
#include "tests/support/fake_host.h"
#include "tests/support/scripted_reader.h"
#include "tests/support/streams.h"

namespace sectex::test {
namespace {

// A HeadingStyle record of the options.
struct HeadingStyleRecord {
  // The record keeps the caller's pointer to the name, not a copy, so the name must outlive the
  // jobs that read the record; the tests here pass string literals. The length leaves out the
  // terminator, so "Heading 1" gives 9.
  explicit HeadingStyleRecord(const char *name, uint32_t flags = SX_HSTYLE_LEVEL1) {
    words[SX_HSTYLE_NAME] = reinterpret_cast<sx_word>(name);
    words[SX_HSTYLE_LENGTH] = std::strlen(name);
    words[SX_HSTYLE_FLAGS] = flags;
  }
  sx_word words[SX_HEADING_STYLE_WORDS] = {};
};

// A test scripts the reader first and then calls Begin, because the scripted requests are sent
// while BeginJob runs. The options and heading records belong to the test and the job refers to
// them by pointer, so they must stay alive and in place until the job is destroyed.
class ReaderBindingTest : public ::testing::Test {
 protected:
  void SetUp() override { reader_.Install(host_); }
  // The job has to go first: whatever the host still counts as live after that was leaked. Tests
  // that already called Destroy arrive here with a null job_, so DestroyJob must accept null.
  void TearDown() override {
    Destroy();
    EXPECT_EQ(host_.liveBlocks(), 0u);
    EXPECT_EQ(host_.badFrees(), 0);
    EXPECT_EQ(host_.liveModules(), 0);
  }

  // job_ is overwritten without a release, so a test that begins twice must call Destroy in
  // between, or the first job's blocks are still live in TearDown.
  int32_t Begin(sx_word *options) {
    job_ = CreateJob(host_.handle(), host_.context(), &error_, FakeHost::notify());
    identity_[SX_IDENTITY_FORMAT] = 42;
    return BeginJob(job_, input_.object(), identity_, SX_OUTPUT_RAW3, options, nullptr, &error_);
  }
  int32_t Begin() { return Begin(options_); }
  void Destroy() {
    DestroyJob(job_);
    // Clearing the pointer keeps the Destroy in TearDown from releasing the same job twice.
    job_ = nullptr;
  }
  // The options point into the vector's storage, so the vector must not grow or go out of scope
  // while a job uses it.
  void UseHeadingStyles(std::vector<HeadingStyleRecord> &styles) {
    options_[SX_OPT_HEADING_STYLES] = reinterpret_cast<sx_word>(styles.data());
    options_[SX_OPT_HEADING_STYLE_COUNT] = styles.size();
  }
  // Styles are numbered from 1, like the answers the reader gets, and lie in one flat array:
  // number 1 starts at word 0, number 2 at word SX_STYLE_WORDS. styleHeadings counts from 0, so
  // style n has its heading at index n - 1.
  const sx_word *Style(int32_t number) const { return job_->styles + (number - 1) * SX_STYLE_WORDS; }
  const char *StyleName(int32_t number) const {
    return reinterpret_cast<const char *>(Style(number)[SX_STYLE_NAME_COPY]);
  }

  FakeHost host_;
  ScriptedReader reader_;
  InputStream input_{"0123456789abcdef"};
  sx_word identity_[SX_IDENTITY_WORDS] = {};
  sx_word options_[SX_OPTIONS_WORDS] = {};
  ExportJob *job_ = nullptr;
  // Starting at -1 lets a later check for 0 prove that the calls really wrote the code.
  int32_t error_ = -1;
};

TEST_F(ReaderBindingTest, ReaderFlagsFollowTheOptions) {
  struct Case {
    bool options;
    bool flag40, flag20, flag2000;
    uint32_t flags;
  };
  // Null options count as flag40 and flag20 set, hence 758 in the first two cases. Clearing both
  // takes away 64 + 32 and leaves 662; flag20 alone gives 662 + 32 = 694; flag2000 adds 8192 to
  // 758 and gives 8950.
  for (const Case c : {Case{false, false, false, false, 758}, Case{true, true, true, false, 758},
                       Case{true, false, false, false, 662}, Case{true, true, true, true, 8950},
                       Case{true, false, true, false, 694}}) {
    options_[SX_OPT_READER_FLAG40] = c.flag40;
    options_[SX_OPT_READER_FLAG20] = c.flag20;
    // The second feature bit is set along with the first to show that it does not reach the reader
    // flags: 8950 - 758 is exactly 8192.
    options_[SX_OPT_FEATURE_FLAGS] = c.flag2000 ? SX_FEATURE_READER_FLAG2000 | SX_FEATURE_SKIP_OUTLINE : 0;
    ASSERT_EQ(Begin(c.options ? options_ : nullptr), 1);
    EXPECT_EQ(reader_.flags, c.flags);
    EXPECT_EQ(error_, 0);
    Destroy();
  }
}

TEST_F(ReaderBindingTest, OpensAndBeginsTheReaderTheHostFound) {
  ASSERT_EQ(Begin(), 1);
  EXPECT_EQ(host_.findReaderCalls(), 1);
  // This compares pointers: the host is handed the caller's identity array itself, and so is the
  // reader below.
  EXPECT_EQ(host_.lastIdentity(), identity_);
  // A single lookup by name is expected. Functions such as read, begin and close are therefore not
  // looked up one by one.
  EXPECT_EQ(host_.entryLookups(), std::vector<std::string>{SX_READER_ENTRY_NAME});
  EXPECT_EQ(reader_.opens, 1);
  EXPECT_EQ(reader_.begins, 1);
  EXPECT_EQ(reader_.job, job_);
  EXPECT_EQ(reader_.services, host_.services());
  EXPECT_EQ(reader_.identity, identity_);
  EXPECT_EQ(job_->readerInstance, &reader_);
  EXPECT_EQ(job_->documentFormat, 42u);
  EXPECT_EQ(job_->options, options_);
  // A reader that never wants the stream gets size 0 and an untouched stream.
  EXPECT_EQ(reader_.streamSize, 0u);
  EXPECT_EQ(input_.readyCalls(), 0);
  EXPECT_TRUE(input_.seeks().empty());
  Destroy();
  // A stream the reader did not ask for stays the caller's, so destroying the job must not close
  // it.
  EXPECT_EQ(input_.closeCalls(), 0);
  EXPECT_EQ(reader_.closes, 1);
}

// Wanting the stream changes two things: the reader is told its size, and the job takes the stream
// over and closes it in DestroyJob.
TEST_F(ReaderBindingTest, AReaderThatWantsTheStreamGetsItsSizeAndItIsClosedAtTheEnd) {
  reader_.wantsStream = true;
  ASSERT_EQ(Begin(), 1);
  EXPECT_EQ(reader_.streamSize, 16u);
  // The size comes from seeking to the end (origin 2), which gives 16 for the 16 characters of
  // input_. The second seek goes back to offset 0 from the start, without which the reader would
  // begin at the end of the data.
  ASSERT_EQ(input_.seeks().size(), 2u);
  EXPECT_EQ(input_.seeks()[0].origin, 2);
  EXPECT_EQ(input_.seeks()[1].offset, 0);
  EXPECT_EQ(input_.seeks()[1].origin, 0);
  EXPECT_EQ(input_.position(), 0);
  EXPECT_EQ(job_->inputStream, input_.object());
  Destroy();
  EXPECT_EQ(input_.closeCalls(), 1);
}

// Every way of failing to open the reader reports its code, and the job
// still releases whatever was set up.
TEST_F(ReaderBindingTest, OpeningFailuresReportTheirCodes) {
  enum Fault {
    NoReader,
    NoLoad,
    NoEntry,
    NoRead,
    NoBegin,
    SubStreamWithoutClose,
    OpenRefused,
    StreamNotReady,
    StreamWithoutReadyCheck,
    BeginFails,
    BeginFailsWithHostCode
  };
  struct Case {
    Fault fault;
    int32_t error;
  };
  // A missing reader gives 7. A failed load, a missing entry and a missing required function share
  // code 1. A refused open gives 2 and a stream that is not ready gives 4. An error from the
  // reader's begin is passed on as it is, here 113, unless the host has a code of its own, here 9,
  // which wins.
  for (const Case c :
       {Case{NoReader, 7}, Case{NoLoad, 1}, Case{NoEntry, 1}, Case{NoRead, 1}, Case{NoBegin, 1},
        Case{SubStreamWithoutClose, 1}, Case{OpenRefused, 2}, Case{StreamNotReady, 4},
        Case{StreamWithoutReadyCheck, 4}, Case{BeginFails, 113}, Case{BeginFailsWithHostCode, 9}}) {
    // Fresh objects for each case keep one fault, and the counters it moved, from leaking into the
    // next.
    FakeHost host;
    ScriptedReader reader;
    InputStream input("bytes");
    reader.Install(host);
    switch (c.fault) {
      case NoReader:
        host.ClearReader();
        break;
      case NoLoad:
        host.FailLoads(true);
        break;
      case NoEntry:
        host.SetReader(ScriptedReader::kPath, "missing");
        break;
      case NoRead:
        reader.absentEntries = {SX_READER_READ};
        break;
      case NoBegin:
        reader.absentEntries = {SX_READER_BEGIN};
        break;
      case SubStreamWithoutClose:
        reader.absentEntries = {SX_READER_CLOSE_SUBSTREAM};
        break;
      case OpenRefused:
        reader.openFails = true;
        break;
      case StreamNotReady:
        reader.wantsStream = true;
        input.SetReady(false);
        break;
      case StreamWithoutReadyCheck:
        reader.wantsStream = true;
        // A stream with no ready function is treated like one that says it is not ready, so both
        // cases expect 4.
        input.ClearSlot(SX_STREAM_READY);
        break;
      case BeginFails:
        reader.beginError = 113;
        break;
      case BeginFailsWithHostCode:
        reader.beginError = 113;
        host.SetErrorCode(9);
        break;
    }
    int32_t error = 0;
    ExportJob *job = CreateJob(host.handle(), host.context(), &error, FakeHost::notify());
    EXPECT_EQ(BeginJob(job, input.object(), identity_, SX_OUTPUT_RAW4, options_, nullptr, &error), 0);
    EXPECT_EQ(error, c.error) << "fault " << c.fault;
    // BeginJob returning 0 does not release the job; the caller still has to destroy it, and that
    // is when the partial setup is undone.
    DestroyJob(job);
    EXPECT_EQ(host.liveBlocks(), 0u) << "fault " << c.fault;
    EXPECT_EQ(host.liveModules(), 0) << "fault " << c.fault;
    // This holds even for the two cases where the reader wants the stream: failing the ready check
    // leaves the stream with the caller.
    EXPECT_EQ(input.closeCalls(), 0) << "fault " << c.fault;
    // Close only for an instance that ReaderOpen gave.
    EXPECT_EQ(reader.closes, c.fault == BeginFails || c.fault == BeginFailsWithHostCode ||
                                     c.fault == StreamNotReady || c.fault == StreamWithoutReadyCheck
                                 ? 1
                                 : 0)
        << "fault " << c.fault;
  }
}

// Close is optional, unlike read and begin: without it BeginJob still succeeds and the module is
// still unloaded, just with no close call.
TEST_F(ReaderBindingTest, AReaderWithoutCloseIsStillUnloaded) {
  reader_.absentEntries = {SX_READER_CLOSE};
  ASSERT_EQ(Begin(), 1);
  Destroy();
  EXPECT_EQ(reader_.closes, 0);
  EXPECT_EQ(host_.unloads().size(), 1u);
}

TEST_F(ReaderBindingTest, UnloadLeavesNoReaderBehind) {
  ASSERT_EQ(Begin(), 1);
  // Unloading early is allowed because it clears the instance, the module and the function table.
  // DestroyJob then finds nothing to do, and the close and unload counts stay at 1.
  ReaderUnload(job_);
  EXPECT_EQ(job_->readerInstance, nullptr);
  EXPECT_EQ(job_->readerModule, nullptr);
  for (sx_word entry : job_->reader) EXPECT_EQ(entry, 0u);
  EXPECT_EQ(reader_.closes, 1);
  EXPECT_EQ(host_.unloads().size(), 1u);
  Destroy();  // nothing left to close or unload
  EXPECT_EQ(reader_.closes, 1);
  EXPECT_EQ(host_.unloads().size(), 1u);
}

TEST_F(ReaderBindingTest, RecordsAreNumberedAndGrowFiveAtATime) {
  for (sx_word n = 1; n <= 6; ++n) {
    std::array<sx_word, SX_RECORD_WORDS> words{};
    words.fill(n * 100);
    // Three records go out during the open and three during the begin, to show that the numbering
    // runs on across the two phases.
    reader_.SendRecord(n <= 3 ? ReaderPhase::Open : ReaderPhase::Begin, words);
  }
  ASSERT_EQ(Begin(), 1);
  ASSERT_EQ(reader_.requestsSent.size(), 6u);
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(reader_.requestsSent[i].answer, static_cast<intptr_t>(i + 1));
  EXPECT_EQ(job_->recordCount, 6);
  // Five records fill the first block, and the sixth makes the capacity 10.
  EXPECT_EQ(job_->recordCapacity, 10);
  // This is the last word of the sixth record, which was filled with 6 * 100, so it shows that the
  // record was copied to its end.
  EXPECT_EQ(job_->records[5 * SX_RECORD_WORDS + SX_RECORD_WORDS - 1], 600u);
}

TEST_F(ReaderBindingTest, SourceDescriptorIsKeptWithItsThreeWords) {
  std::array<sx_word, SX_SOURCE_WORDS> words{};
  // Each word holds 1000 plus its index, so a kept word can be told from a replaced one. Words 0
  // and 1 come back as 3 and 5 and the instance word as the reader; words 2, 3 and 16 keep what
  // was sent.
  for (size_t i = 0; i < words.size(); ++i) words[i] = 1000 + i;
  reader_.SendSource(ReaderPhase::Open, words);
  ASSERT_EQ(Begin(), 1);
  EXPECT_EQ(reader_.requestsSent.at(0).answer, 1);
  EXPECT_EQ(job_->sourceDescriptor[0], 3u);
  EXPECT_EQ(job_->sourceDescriptor[1], 5u);
  EXPECT_EQ(job_->sourceDescriptor[2], 1002u);
  EXPECT_EQ(job_->sourceDescriptor[3], 1003u);
  // Sent from inside ReaderOpen, the descriptor still names the instance.
  EXPECT_EQ(job_->sourceDescriptor[SX_SOURCE_INSTANCE], reinterpret_cast<sx_word>(&reader_));
  EXPECT_EQ(job_->sourceDescriptor[16], 1016u);
}

TEST_F(ReaderBindingTest, OtherRequestsAreAnsweredAsTheHostOrTheTableSays) {
  std::vector<uint8_t> block(64, 0xAA);
  int data = 0;
  reader_.SendRequest(ReaderPhase::Begin, SX_RREQ_HOST1, block.data());
  reader_.SendRequest(ReaderPhase::Begin, SX_RREQ_NOTHING9, &data);
  reader_.SendRequest(ReaderPhase::Begin, SX_RREQ_HOST10, &data);
  // None of these numbers may have an effect: they are answered 0, are not passed to the host,
  // leave data alone and add no record or style.
  for (int32_t request : {0, 3, 4, 5, 6, 7, 8, 13, 99})
    reader_.SendRequest(ReaderPhase::Begin, request, &data);
  // 55 differs from the fixed answers 0 and 1, so it marks the requests that the host answered.
  // Setting it after the scripting is early enough, since nothing is sent before Begin.
  host_.SetRequestAnswer(55);
  ASSERT_EQ(Begin(), 1);
  const auto &sent = reader_.requestsSent;
  ASSERT_EQ(sent.size(), 12u);
  EXPECT_EQ(sent[0].answer, 55);
  EXPECT_EQ(block[59], 0);
  EXPECT_EQ(block[58], 0xAA);
  EXPECT_EQ(sent[1].answer, 1);
  EXPECT_EQ(sent[2].answer, 55);
  for (size_t i = 3; i < sent.size(); ++i) EXPECT_EQ(sent[i].answer, 0) << sent[i].request;
  // Just the first and third requests reached the host; SX_RREQ_NOTHING9 was answered 1 without
  // it.
  EXPECT_EQ(host_.requests().size(), 2u);
  EXPECT_EQ(data, 0);
  EXPECT_EQ(job_->recordCount, 0);
  EXPECT_EQ(job_->styleCount, 0);
}

TEST_F(ReaderBindingTest, StylesMatchHeadingStylesByExactName) {
  std::vector<HeadingStyleRecord> headings{HeadingStyleRecord("Heading 1"),
                                           HeadingStyleRecord("Heading 2", SX_HSTYLE_LEVEL2),
                                           HeadingStyleRecord("Heading 1", SX_HSTYLE_LEVEL3)};
  UseHeadingStyles(headings);
  reader_.SendStyle(ReaderPhase::Open, "Heading 2");
  reader_.SendStyle(ReaderPhase::Begin, "heading 1");  // letter case differs
  reader_.SendStyle(ReaderPhase::Begin, "Heading 1");  // the first of two equal names
  reader_.SendStyle(ReaderPhase::Begin, "Heading");    // a prefix
  reader_.SendStyle(ReaderPhase::Begin, "");           // empty
  reader_.SendNamelessStyle(ReaderPhase::Begin);
  ASSERT_EQ(Begin(), 1);
  ASSERT_EQ(job_->styleCount, 6);
  EXPECT_STREQ(StyleName(1), "Heading 2");
  // The match is a pointer into the caller's own array, not a copy of the record.
  EXPECT_EQ(job_->styleHeadings[0], headings[1].words);
  EXPECT_EQ(Style(1)[SX_STYLE_HEADING], reinterpret_cast<sx_word>(headings[1].words));
  EXPECT_STREQ(StyleName(2), "heading 1");
  EXPECT_EQ(job_->styleHeadings[1], nullptr);
  EXPECT_EQ(job_->styleHeadings[2], headings[0].words);
  EXPECT_EQ(job_->styleHeadings[3], nullptr);
  // An empty or absent name is stored as null rather than as an empty string, but the style still
  // takes a number.
  EXPECT_EQ(StyleName(5), nullptr);
  EXPECT_EQ(job_->styleHeadings[4], nullptr);
  EXPECT_EQ(StyleName(6), nullptr);
  EXPECT_EQ(job_->styleHeadings[5], nullptr);
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(reader_.requestsSent[i].answer, static_cast<intptr_t>(i + 1));
  EXPECT_NE(Style(1)[SX_STYLE_NAME], 0u);  // the reader's descriptor stays
}

TEST_F(ReaderBindingTest, ReadersOwnWordThreeIsKeptButNeverTakenForAMatch) {
  std::vector<HeadingStyleRecord> headings{HeadingStyleRecord("Title")};
  UseHeadingStyles(headings);
  SxText name{const_cast<char *>("Body"), 4};
  std::vector<sx_word> style(SX_STYLE_WORDS, 0);
  style[SX_STYLE_NAME] = reinterpret_cast<sx_word>(&name);
  style[SX_STYLE_CHARSET] = SX_CHARSET_UTF8;
  style[SX_STYLE_HEADING] = 0xDEAD0;  // garbage a reader might leave there
  style[SX_STYLE_WORD6] = 66;
  reader_.SendRequest(ReaderPhase::Begin, SX_RREQ_STYLE, style.data());
  ASSERT_EQ(Begin(), 1);
  // With no match, the style's heading word keeps whatever the reader sent, so it cannot tell
  // whether a heading was found. styleHeadings can, because it is null here.
  EXPECT_EQ(Style(1)[SX_STYLE_HEADING], 0xDEAD0u);
  EXPECT_EQ(Style(1)[SX_STYLE_WORD6], 66u);
  EXPECT_EQ(job_->styleHeadings[0], nullptr);
}

TEST_F(ReaderBindingTest, NameIsCopiedOnlyUpToItsStatedLength) {
  std::vector<HeadingStyleRecord> headings{HeadingStyleRecord("Heading 1")};
  UseHeadingStyles(headings);
  static char unterminated[] = {'H', 'e', 'a', 'd', 'i', 'n', 'g', ' ', '1', 'X', 'Y', 'Z'};
  // Length 9 covers "Heading 1" and stops before the X. Reading further would spoil the match, and
  // could run off the array, which has no terminator.
  SxText name{unterminated, 9};
  std::vector<sx_word> style(SX_STYLE_WORDS, 0);
  style[SX_STYLE_NAME] = reinterpret_cast<sx_word>(&name);
  reader_.SendRequest(ReaderPhase::Begin, SX_RREQ_STYLE, style.data());
  ASSERT_EQ(Begin(), 1);
  EXPECT_STREQ(StyleName(1), "Heading 1");
  EXPECT_EQ(job_->styleHeadings[0], headings[0].words);
}

TEST_F(ReaderBindingTest, HeadingStylesAreIgnoredWithoutTheirArrayOrOptions) {
  reader_.SendStyle(ReaderPhase::Begin, "Heading 1");
  // A count without an array must not lead to a read through the null pointer.
  options_[SX_OPT_HEADING_STYLE_COUNT] = 3;  // but no array
  ASSERT_EQ(Begin(), 1);
  EXPECT_EQ(job_->styleHeadings[0], nullptr);
  Destroy();
  std::vector<HeadingStyleRecord> headings{HeadingStyleRecord("Heading 1")};
  UseHeadingStyles(headings);
  // The reader sends its scripted style again for this second job. The heading records are in
  // options_, but null is passed instead, so the name is stored and nothing matches.
  ASSERT_EQ(Begin(nullptr), 1);
  EXPECT_STREQ(StyleName(1), "Heading 1");
  EXPECT_EQ(job_->styleHeadings[0], nullptr);
}

TEST_F(ReaderBindingTest, SixteenBitNamesAreConvertedIntoTheHostCharset) {
  std::vector<HeadingStyleRecord> headings{HeadingStyleRecord("Titel")};
  UseHeadingStyles(headings);
  // The explicit length is needed because the text contains zero bytes: five 16-bit units make 10
  // bytes.
  reader_.SendStyle(ReaderPhase::Begin, std::string("T\0i\0t\0e\0l\0", 10), SX_CHARSET_UTF16LE);
  // The first unit is zero, so the name ends there although the stated length also covers an x.
  reader_.SendStyle(ReaderPhase::Begin, std::string("\0\0x\0", 4), SX_CHARSET_UTF16LE);  // empty
  host_.SetTargetCharset(SX_CHARSET_UTF8);
  ASSERT_EQ(Begin(), 1);
  EXPECT_STREQ(StyleName(1), "Titel");
  EXPECT_EQ(job_->styleHeadings[0], headings[0].words);
  EXPECT_EQ(StyleName(2), nullptr);
  EXPECT_EQ(job_->styleCount, 2);
}

TEST_F(ReaderBindingTest, AStyleThatCannotBeStoredIsAnsweredZero) {
  reader_.SendStyle(ReaderPhase::Begin, std::string("T\0i\0", 4), SX_CHARSET_UTF16LE);
  reader_.SendStyle(ReaderPhase::Begin, "Fine");
  // Conversions fail from the first one on. "Fine" is stored all the same, and as number 1: the
  // failed style used up no number and did not make BeginJob fail.
  host_.FailConversionsFrom(1);
  ASSERT_EQ(Begin(), 1);
  EXPECT_EQ(reader_.requestsSent.at(0).answer, 0);
  EXPECT_EQ(reader_.requestsSent.at(1).answer, 1);
  EXPECT_EQ(job_->styleCount, 1);
  EXPECT_STREQ(StyleName(1), "Fine");
}

// Every allocation of a reader with records and styles fails in turn.
TEST(ReaderBindingSweepTest, AllocationFailuresLeaveNothingLive) {
  // The result is true only when the job was created and begun. The reader and the stream are
  // locals, so DestroyJob must run before they go out of scope.
  auto scenario = [](FakeHost &host) {
    ScriptedReader reader;
    reader.Install(host);
    // Seven records go past the first block of five, which brings the growth of the array into the
    // sweep. The 16-bit names add the conversion path.
    for (int i = 0; i < 7; ++i) {
      reader.SendRecord(ReaderPhase::Begin, {});
      reader.SendStyle(ReaderPhase::Begin, "Style " + std::to_string(i));
      reader.SendStyle(ReaderPhase::Open, std::string("W\0", 2), SX_CHARSET_UTF16LE);
    }
    InputStream input;
    sx_word options[SX_OPTIONS_WORDS] = {};
    int32_t error = 0;
    ExportJob *job = CreateJob(host.handle(), host.context(), &error, FakeHost::notify());
    if (!job) return false;
    const bool begun = BeginJob(job, input.object(), nullptr, SX_OUTPUT_RAW3, options, nullptr, &error) == 1;
    DestroyJob(job);
    return begun;
  };
  const SweepResult sweep = SweepAllocationFailures(scenario);
  EXPECT_TRUE(sweep.clean()) << sweep.report;
}

}  // namespace
}  // namespace sectex::test
