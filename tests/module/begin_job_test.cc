// BeginJob as the host calls it: what each output kind sets up, the charset
// notice, absent options and heading settings, and failures that leave the
// job for DestroyJob.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "module/interface/export_job.h"
#include "module/interface/lifecycle.h"
#include "tests/support/fake_host.h"
#include "tests/support/recording_converter.h"
#include "tests/support/scripted_reader.h"
#include "tests/support/streams.h"
#include "tests/support/token_builder.h"

namespace sectex::test {
namespace {

// Runs BeginJob against a fake host, a scripted reader and a recording converter, then looks at
// the job, error_ and what the fakes noted down. SetUp installs both fakes before a job exists,
// since BeginJob loads the reader and converter modules through the host. Begin puts a fresh job
// into job_, and TearDown destroys it before counting live blocks and modules, so a test whose
// BeginJob fails is checked for leftovers as well.
class BeginJobTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reader_.SetStream(Tokens().Text("First").ParagraphEnd().Text("Second").ParagraphEnd());
    reader_.Install(host_);
    converter_.Install(host_);
  }
  void TearDown() override {
    DestroyJob(job_);
    EXPECT_EQ(host_.liveBlocks(), 0u);
    EXPECT_EQ(host_.liveModules(), 0);
  }

  // Destroying the previous job first lets a test begin several in a loop without leaving blocks
  // behind. On the first call job_ is still null, so DestroyJob has to accept null here, as it
  // does in TearDown once a test has cleared job_.
  int32_t Begin(int32_t kind, sx_word *options, const HeadingSettings *settings) {
    DestroyJob(job_);
    job_ = CreateJob(host_.handle(), host_.context(), &error_, FakeHost::notify());
    return BeginJob(job_, input_.object(), identity_, kind, options, settings, &error_);
  }
  int32_t Begin(int32_t kind) { return Begin(kind, options_, &settings_); }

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

TEST_F(BeginJobTest, EachOutputKindSetsUpWhatItNeeds) {
  struct Case {
    int32_t kind;
    bool converter;
    bool firstPass;
  };
  for (const Case c :
       {Case{SX_OUTPUT_TEXT, true, false}, Case{SX_OUTPUT_HTML, true, true}, Case{SX_OUTPUT_XML, true, true},
        Case{SX_OUTPUT_RAW3, false, false}, Case{SX_OUTPUT_RAW4, false, false}}) {
    // The host and the reader go on counting across the loop, so each kind is judged by the
    // difference from these two values.
    const size_t notices = host_.notificationsOf(SX_NOTIFY_CHARSET).size();
    const int readsBefore = reader_.reads;
    reader_.SetStream(Tokens().Text("First").ParagraphEnd());
    ASSERT_EQ(Begin(c.kind), 1) << "kind " << c.kind;
    EXPECT_EQ(error_, 0);
    EXPECT_NE(job_->readerInstance, nullptr);
    EXPECT_EQ(job_->converterInstance != nullptr, c.converter) << "kind " << c.kind;
    EXPECT_EQ(host_.notificationsOf(SX_NOTIFY_CHARSET).size() - notices, c.firstPass ? 1u : 0u);
    EXPECT_EQ(reader_.reads > readsBefore, c.firstPass) << "kind " << c.kind;
    EXPECT_EQ(job_->pageBuffers != nullptr, c.firstPass) << "kind " << c.kind;
    EXPECT_EQ(job_->headingSettings, &settings_);
  }
}

TEST_F(BeginJobTest, TheCharsetNoticeCarriesTheChosenCharset) {
  reader_.charset = kFakeLatin1;
  ASSERT_EQ(Begin(SX_OUTPUT_XML), 1);
  const std::vector<NotifyCall> notices = host_.notificationsOf(SX_NOTIFY_CHARSET);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].zero, 0);
  EXPECT_EQ(notices[0].value, static_cast<intptr_t>(kFakeLatin1));
  EXPECT_EQ(job_->format.textCharset, kFakeLatin1);
}

// Options and heading settings may be absent: they count as all zero (so the
// spool spills at its fourth page) and the pass still runs.
TEST_F(BeginJobTest, AbsentOptionsAndSettingsCountAsAllZero) {
  Tokens doc;
  // A run of 14 characters takes 9 + 14 = 23 bytes, so the text alone comes to 400 x 23 = 9200
  // bytes, and the reader needs more than nine chunks of 1000 bytes to deliver it.
  for (int i = 0; i < 400; ++i) doc.Text("paragraph text").ParagraphEnd();
  reader_.SetStream(doc, 1000);
  ASSERT_EQ(Begin(SX_OUTPUT_HTML, nullptr, nullptr), 1) << error_;
  EXPECT_EQ(reader_.flags, 758u);
  EXPECT_NE(job_->spoolFileName, nullptr);
  ASSERT_EQ(converter_.opens.size(), 1u);
  EXPECT_EQ(converter_.opens[0].options, nullptr);
  EXPECT_EQ(converter_.opens[0].flags, 16u);
}

TEST_F(BeginJobTest, TheReaderOpensBeforeTheConverter) {
  ASSERT_EQ(Begin(SX_OUTPUT_HTML), 1);
  ASSERT_GE(host_.loads().size(), 2u);
  EXPECT_EQ(host_.loads()[0], ScriptedReader::kPath);
  EXPECT_EQ(host_.loads()[1], "webemit.dll");
}

TEST_F(BeginJobTest, AFailedBeginLeavesEverythingForDestroyJob) {
  // The first chunk reads well and the second comes with status 3, so BeginJob fails in the middle
  // of the first pass, after both the reader and the converter were opened.
  reader_.chunks = {{Tokens().Text("x").bytes(), 10, 0}, {"", 0, 3}};
  EXPECT_EQ(Begin(SX_OUTPUT_HTML), 0);
  EXPECT_EQ(error_, SX_ERR_INPUT);
  EXPECT_NE(job_->readerInstance, nullptr);
  EXPECT_NE(job_->converterInstance, nullptr);
  EXPECT_EQ(job_->nextSlot, 2);
  // Destroyed here rather than in TearDown so that the closes can be counted; clearing job_ keeps
  // TearDown from destroying the job twice.
  DestroyJob(job_);
  job_ = nullptr;
  EXPECT_EQ(converter_.closes, 1);
  EXPECT_EQ(reader_.closes, 1);
}

}  // namespace
}  // namespace sectex::test
