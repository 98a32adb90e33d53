// A carried segment is scanned twice; what its tokens recorded the first
// time is taken back, so that link targets, names and outline entries are
// recorded once and outline selections keep naming the right entry.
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

class SegmentRecordsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reader_.Install(host_);
    converter_.Install(host_);
  }
  void TearDown() override {
    DestroyJob(job_);
    EXPECT_EQ(host_.liveBlocks(), 0u);
    EXPECT_EQ(host_.badFrees(), 0);
  }
  int32_t Begin(const std::vector<Tokens> &chunks) {
    for (const Tokens &chunk : chunks) reader_.chunks.push_back({chunk.bytes(), 10, 0});
    reader_.chunks.back().status = 100;
    job_ = CreateJob(host_.handle(), host_.context(), &error_, FakeHost::notify());
    return BeginJob(job_, input_.object(), identity_, SX_OUTPUT_HTML, options_, &settings_, &error_);
  }
  std::string Title(int32_t section) const {
    const SectionEntry &entry = job_->sections[section];
    return entry.title ? std::string(entry.title, entry.titleLength) : "<none>";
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

TEST_F(SegmentRecordsTest, CarriedSegmentRecordsOnce) {
  ASSERT_EQ(
      Begin(
          {Tokens().Text("intro").ParagraphEnd().LinkTarget(5).LinkStart(3).Text("ab").LinkEnd().OutlineEntry(
               0, 9, "One"),
           Tokens().Text("cd").ParagraphEnd()}),
      1)
      << error_;
  EXPECT_EQ(job_->pageIndex, 1);
  EXPECT_EQ(job_->linkTargetCount, 1);
  EXPECT_EQ(job_->nameCount, 1);
  EXPECT_EQ(job_->outlineCount, 1);
  EXPECT_EQ(job_->linkTargets[0].ids[0], 5);
}

TEST_F(SegmentRecordsTest, RecordsBeforeTheCarriedSegmentStay) {
  ASSERT_EQ(Begin({Tokens().LinkTarget(1).LinkStart(2).OutlineEntry(0, 0, "A").Text("x").ParagraphEnd().Text(
                       "tail"),
                   Tokens().LinkTarget(4).ParagraphEnd()}),
            1);
  ASSERT_EQ(job_->linkTargetCount, 2);
  EXPECT_EQ(job_->linkTargets[0].ids[0], 1);
  EXPECT_EQ(job_->linkTargets[1].ids[0], 4);
  EXPECT_EQ(job_->nameCount, 1);
  EXPECT_EQ(job_->outlineCount, 1);
}

TEST_F(SegmentRecordsTest, OutlineSelectionsNameTheRightEntryAfterACarry) {
  ASSERT_EQ(Begin({Tokens().Text("intro").ParagraphEnd().OutlineEntry(0, 0, "One").Text("ab"),
                   Tokens()
                       .Text("cd")
                       .ParagraphEnd()
                       .OutlineEntry(1, 0, "Two")
                       .OutlineSelect(1)
                       .Text("H1")
                       .ParagraphEnd()
                       .OutlineSelect(2)
                       .Text("H2")
                       .ParagraphEnd()}),
            1)
      << error_;
  ASSERT_EQ(job_->outlineCount, 2);
  ASSERT_EQ(job_->sectionCount, 1);
  EXPECT_EQ(Title(0), "One");
  ASSERT_EQ(job_->sections[0].subCount, 1);
  EXPECT_EQ(job_->sections[0].subEntries[0].level, 2);
  const SubSectionEntry &sub = job_->sections[0].subEntries[0];
  EXPECT_EQ(std::string(sub.title, sub.titleLength), "Two");
}

}  // namespace
}  // namespace sectex::test
