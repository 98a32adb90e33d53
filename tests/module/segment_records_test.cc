// A carried segment is scanned twice; what its tokens recorded the first
// time is taken back, so that link targets, names and outline entries are
// recorded once and outline selections keep naming the right entry.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/module/begun_job.h"

namespace sectex::test {
namespace {

// Each test gives Begin two lists of tokens and then reads the counters and tables left in job_.
// The first list ends inside an unfinished paragraph, so its last piece is carried into the second
// list and its tokens are met twice. Title turns a section's title pointer and length into a
// string for comparison.
class SegmentRecordsTest : public BegunJobTest {
 protected:
  std::string Title(int32_t section) const {
    const SectionEntry &entry = job_->sections[section];
    return entry.title ? std::string(entry.title, entry.titleLength) : "<none>";
  }
};

TEST_F(SegmentRecordsTest, CarriedSegmentRecordsOnce) {
  // The target, link and outline entry follow the paragraph end, so they belong to the piece "ab"
  // that "cd" completes. Had the first scan's records stayed, the counts would be 2.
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
  // Here the first records lie before the paragraph end and only "tail" is carried. Taking back
  // too much would lose target 1.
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
  // Selections count entries from 1. A doubled "One" would be entry 2, and OutlineSelect(2) would
  // then name it instead of "Two".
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
