// Notes and references met inside a heading's own paragraph belong to the
// section that the heading starts, not to the one before it.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "module/analysis/notes_links.h"
#include "module/analysis/section_index.h"
#include "tests/module/render_test_scan.h"

namespace sectex::test {
namespace {

// Gives (note id, anchor) pairs in list order. The list may be missing when a job has no notes,
// and the loop condition then yields an empty result.
std::vector<std::pair<int32_t, int32_t>> Footnotes(const ExportJob *job) {
  std::vector<std::pair<int32_t, int32_t>> notes;
  for (int32_t i = 0; job->noteLists && i < job->noteLists->count0; ++i)
    notes.push_back({job->noteLists->list0[i].noteId, job->noteLists->list0[i].anchor});
  return notes;
}

// The same pairs for references, so that both kinds can be compared with plain lists.
std::vector<std::pair<int32_t, int32_t>> Comments(const ExportJob *job) {
  std::vector<std::pair<int32_t, int32_t>> refs;
  for (int32_t i = 0; i < job->subtype6Refs.count; ++i)
    refs.push_back({job->subtype6Refs.entries[i].refId, job->subtype6Refs.entries[i].anchor});
  return refs;
}

// Run after the scan. A note is met before its paragraph ends, and only that end decides on a
// heading, so the section it belongs to may not exist yet when the note is recorded.
void Reanchor(ExportJob *job) {
  ReanchorNotes(job);
  ReanchorRefList(job, &job->subtype6Refs);
}

// Note 11 and reference 5 stand in the heading "Two" itself and must get its anchor, while notes
// 10 and 12 in body text stay with the sections around them.
TEST(HeadingNotesTest, ANoteInsideAHeadingBelongsToTheSectionItStarts) {
  TestJob t;
  Tokens doc;
  doc.OutlineLevel(1).Text("One").ParagraphEnd().Text("body").FieldNote(FIELD_NOTE1, 10).ParagraphEnd();
  doc.OutlineLevel(1).Text("Two").FieldNote(FIELD_NOTE1, 11).FieldRef(FIELD_REF6, 5).ParagraphEnd();
  doc.Text("body").ParagraphEnd();
  doc.OutlineLevel(1).Text("Three").ParagraphEnd().Text("body").FieldNote(FIELD_NOTE1, 12).ParagraphEnd();
  ASSERT_TRUE(ScanDocument(t, doc));
  Reanchor(t.job);
  ASSERT_EQ(t.job->sectionCount, 3);
  // Expected anchors are read from the index, so the test does not depend on their numbers.
  const int32_t one = t.job->sections[0].firstAnchor, two = t.job->sections[1].firstAnchor,
                three = t.job->sections[2].firstAnchor;
  using Entries = std::vector<std::pair<int32_t, int32_t>>;
  EXPECT_EQ(Footnotes(t.job), (Entries{{10, one}, {11, two}, {12, three}}));
  EXPECT_EQ(Comments(t.job), (Entries{{5, two}}));
}

// Note 1 comes before any heading and goes to the first section. Note 3 is in a level 2 heading
// and gets the anchor of section "One", not one of its own.
TEST(HeadingNotesTest, ANoteInsideASubSectionHeadingStaysInItsSection) {
  TestJob t;
  Tokens doc;
  doc.Text("before").FieldNote(FIELD_NOTE1, 1).ParagraphEnd();
  doc.OutlineLevel(1).Text("One").FieldNote(FIELD_NOTE1, 2).ParagraphEnd();
  doc.OutlineLevel(2).Text("One.1").FieldNote(FIELD_NOTE1, 3).ParagraphEnd().Text("body").ParagraphEnd();
  doc.OutlineLevel(1).Text("Two").FieldNote(FIELD_NOTE1, 4).ParagraphEnd();
  ASSERT_TRUE(ScanDocument(t, doc));
  Reanchor(t.job);
  ASSERT_EQ(t.job->sectionCount, 2);
  const int32_t one = t.job->sections[0].firstAnchor, two = t.job->sections[1].firstAnchor;
  using Entries = std::vector<std::pair<int32_t, int32_t>>;
  EXPECT_EQ(Footnotes(t.job), (Entries{{1, one}, {2, one}, {3, one}, {4, two}}));
}

}  // namespace
}  // namespace sectex::test
