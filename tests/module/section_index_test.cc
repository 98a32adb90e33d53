// The section index: anchors, sections and sub-sections, titles rendered
// through the converter, and the finishing default section and end anchor.
#include "module/analysis/section_index.h"

#include <gtest/gtest.h>

#include "tests/module/render_test_scan.h"

namespace sectex::test {
namespace {

// Paragraphs whose OutlineLevel token gives the level; the rest are body.
Tokens &Heading(Tokens &doc, int32_t level, const std::string &text) {
  return doc.OutlineLevel(level).Text(text).ParagraphEnd();
}

TEST(SectionIndexTest, DocumentWithoutHeadingsGetsOneUntitledSection) {
  TestJob t;
  Tokens doc;
  doc.Text("just body").ParagraphEnd().Text("more").ParagraphEnd();
  ASSERT_TRUE(ScanDocument(t, doc));
  ASSERT_EQ(t.job->sectionCount, 1);
  EXPECT_EQ(t.job->sections[0].firstAnchor, 0);
  EXPECT_EQ(t.job->sections[0].title, nullptr);
  EXPECT_EQ(t.job->topSectionMade, 1);
  // One anchor opens the default section and the other marks the end of the document: 23 bytes for
  // the first paragraph and 18 for the second put it at offset 41.
  ASSERT_EQ(t.job->anchorCount, 2);
  EXPECT_EQ(t.job->anchors[0].page, 0);
  EXPECT_EQ(t.job->anchors[0].offset, 0);
  EXPECT_EQ(t.job->anchors[1].page, 0);
  EXPECT_EQ(t.job->anchors[1].offset, static_cast<int32_t>(doc.size()));
}

TEST(SectionIndexTest, FirstSectionStartsAtTheDocumentStartWithTheFirstParagraphsFormatting) {
  TestJob t;
  Tokens doc;
  doc.Font(4, 18).AttrOn(ATTR_ITALIC).ParagraphFormat(0, SX_ALIGN_CENTER).Text("Intro").ParagraphEnd();
  // The formatting changes after the first paragraph end, so the checks below can tell whether the
  // anchor took font 4, size 18, italic and centre from the opening or font 5, size 32 from the
  // heading.
  doc.AttrOff(ATTR_ITALIC).ParagraphFormat(0, SX_ALIGN_LEFT).Font(5, 32);
  const size_t headingStart = doc.size();
  Heading(doc, 1, "Chapter").Text("body").ParagraphEnd();
  ASSERT_TRUE(ScanDocument(t, doc));
  ASSERT_EQ(t.job->sectionCount, 1);
  EXPECT_EQ(SectionTitle(t.job, 0), "Chapter");
  const AnchorEntry &first = t.job->anchors[0];
  EXPECT_EQ(first.page, 0);
  EXPECT_EQ(first.offset, 0) << "the text before the heading belongs to the first section";
  EXPECT_EQ(first.flags, static_cast<uint32_t>(SX_ANCHOR_ATTR2));
  EXPECT_EQ(first.fontId, 4u);
  EXPECT_EQ(first.fontSize, 18);
  EXPECT_EQ(first.formatByte, SX_ALIGN_CENTER);
  EXPECT_EQ(first.level, 1);
  EXPECT_EQ(first.titleEnd, 0) << "the first titled section";
  // The title was rendered from the heading paragraph only.
  ASSERT_FALSE(t.converter.begins.empty());
  EXPECT_EQ(t.converter.begins[0].title, 1);
  EXPECT_EQ(t.converter.begins[0].fontSize, 18) << "Begin gets the anchor's formatting";
  // The heading's segment begins right after the first paragraph end, so the three formatting
  // tokens are rendered with it. The text run comes fifth, 9 bytes past headingStart behind the
  // OutlineLevel token, and takes 9 + 7 = 16 bytes.
  const std::vector<int> headingSegment = {TOKEN_CHAR_ATTRIBUTE, TOKEN_PARAGRAPH_FORMAT, TOKEN_FONT_CHANGE,
                                           TOKEN_OUTLINE_LEVEL,  TOKEN_TEXT_RUN,         TOKEN_PARAGRAPH_END};
  EXPECT_EQ(t.converter.codes(), headingSegment) << "only the heading's segment is rendered";
  EXPECT_EQ(t.converter.handlerCalls[4].token, doc.bytes().substr(headingStart + 9, 16));
}

TEST(SectionIndexTest, FirstSectionTellsWhereItsHeadingBeginsAfterOpeningText) {
  for (bool openingText : {true, false}) {
    TestJob t;
    Tokens doc;
    if (openingText) doc.Text("Intro").ParagraphEnd();
    // With the opening paragraph this is 9 + 5 + 5 = 19, without it 0. The section's anchor is at
    // 0 both ways, so reserved[1] is what tells the two documents apart.
    const size_t headingStart = doc.size();
    Heading(doc, 1, "Chapter").Text("body").ParagraphEnd();
    Heading(doc, 1, "Next");
    ASSERT_TRUE(ScanDocument(t, doc));
    ASSERT_EQ(t.job->sectionCount, 2);
    EXPECT_EQ(t.job->sections[0].reserved[0], 0u);
    EXPECT_EQ(t.job->sections[0].reserved[1], static_cast<uint32_t>(headingStart));
    EXPECT_EQ(t.job->sections[1].reserved[1], 0u) << "later sections start at their headings";
  }
}

TEST(SectionIndexTest, LaterAnchorsTakeTheCurrentParagraphStart) {
  TestJob t;
  Tokens doc;
  Heading(doc, 1, "One").Text("body").ParagraphEnd();
  const size_t segmentStart = doc.size();
  // These tokens lie between segmentStart and the heading: the anchor must point in front of them
  // yet already hold the values they set.
  doc.Font(9, 40).AttrOn(ATTR_BOLD).ParagraphFormat(0, SX_ALIGN_RIGHT);
  Heading(doc, 1, "Two");
  ASSERT_TRUE(ScanDocument(t, doc));
  ASSERT_EQ(t.job->sectionCount, 2);
  EXPECT_EQ(SectionTitle(t.job, 1), "Two");
  const AnchorEntry &anchor = t.job->anchors[1];
  EXPECT_EQ(anchor.offset, static_cast<int32_t>(segmentStart)) << "right after the previous paragraph end";
  EXPECT_EQ(anchor.flags, static_cast<uint32_t>(SX_ANCHOR_ATTR1));
  EXPECT_EQ(anchor.fontId, 9u);
  EXPECT_EQ(anchor.fontSize, 40);
  EXPECT_EQ(anchor.formatByte, SX_ALIGN_RIGHT);
  EXPECT_EQ(anchor.titleEnd, static_cast<int32_t>(doc.size())) << "5 bytes past the paragraph end's start";
  EXPECT_EQ(t.job->anchorCount, 3);
}

TEST(SectionIndexTest, SubSectionBeforeAnySectionGetsAnUntitledFirstSection) {
  TestJob t;
  Tokens doc;
  doc.AttrOn(ATTR_BOLD).ParagraphFormat(0, SX_ALIGN_CENTER).Font(2, 30);
  Heading(doc, 3, "Deep").Text("body").ParagraphEnd();
  ASSERT_TRUE(ScanDocument(t, doc));
  ASSERT_EQ(t.job->sectionCount, 1);
  const SectionEntry &section = t.job->sections[0];
  // A sub-section needs a section to belong to, so a level 3 heading with none before it makes two
  // anchors: 0 for the untitled section and 1 for the sub-section itself.
  EXPECT_EQ(section.firstAnchor, 0);
  EXPECT_EQ(section.title, nullptr);
  ASSERT_EQ(section.subCount, 1);
  EXPECT_EQ(section.subEntries[0].level, 3);
  EXPECT_EQ(section.subEntries[0].anchor, 1);
  EXPECT_EQ(SubTitle(t.job, 0, 0), "Deep");
  const AnchorEntry &sub = t.job->anchors[1];
  // Bold and centre are in force at the heading, yet this anchor has them cleared; the checks on
  // job->format show that the scan's own state kept them.
  EXPECT_EQ(sub.flags, 0u);
  EXPECT_EQ(sub.formatByte, 0);
  EXPECT_EQ(sub.fontSize, 30) << "font id and size are taken as usual";
  EXPECT_EQ(t.job->format.attribute1, 1) << "the formatting state is restored";
  EXPECT_EQ(t.job->format.paragraphFormatByte, SX_ALIGN_CENTER);
}

TEST(SectionIndexTest, TitleLosesLineFeedsCarriageReturnsAndTabs) {
  TestJob t;
  t.converter.paragraphEndText = "\r\n";
  Tokens doc;
  Heading(doc, 1, "A\tB");
  ASSERT_TRUE(ScanDocument(t, doc));
  EXPECT_EQ(SectionTitle(t.job, 0), "AB");
  EXPECT_EQ(t.job->sections[0].titleLength, 2);
  EXPECT_EQ(t.job->collectMode, 0) << "collect mode ends with the title";
  EXPECT_EQ(t.job->collectTarget, nullptr) << "no pointer into freed or moved memory stays behind";
}

TEST(SectionIndexTest, OutlineEntryTextBecomesTheTitle) {
  TestJob t;
  ASSERT_TRUE(t.BindConverter());
  char text[] = "Tagged";
  // Length 5 is shorter than the six letters of Tagged, so the expected title Tagge shows that the
  // entry's length sets the cut and not the text's zero byte.
  OutlineEntry entries[2] = {{reinterpret_cast<uint8_t *>(text), 5, 1, 0},
                             {reinterpret_cast<uint8_t *>(text), 3, 2, 0}};
  t.job->outlineEntries = entries;
  t.job->outlineCount = 2;
  t.job->currentOutlineEntry = 0;
  Tokens doc;
  doc.Text("Rendered differently").ParagraphEnd().Text("untagged").ParagraphEnd();
  ASSERT_TRUE(ScanDocument(t, doc));
  ASSERT_EQ(t.job->sectionCount, 1);
  EXPECT_EQ(SectionTitle(t.job, 0), "Tagge");
  EXPECT_EQ(t.job->sections[0].title[5], 0) << "a zero byte follows the copy";
  EXPECT_EQ(t.job->currentOutlineEntry, -1);
  // entries is a local declared after t and is gone before TestJob's destructor runs, so the job
  // must let go of it here.
  t.job->outlineEntries = nullptr;
  t.job->outlineCount = 0;
}

TEST(SectionIndexTest, TablesGrowInSteps) {
  TestJob t;
  Tokens doc;
  for (int i = 0; i < 6; ++i) Heading(doc, 1, "S" + std::to_string(i));
  for (int i = 0; i < 4; ++i) Heading(doc, 2, "s" + std::to_string(i));
  // ScanPage is used in place of ScanDocument to count the anchors before the end anchor is added:
  // 6 sections and 4 sub-sections fill the 10 slots exactly, and finishing then has to grow the
  // table to 20.
  ASSERT_TRUE(ScanPage(t, doc));
  EXPECT_EQ(t.job->sectionCount, 6);
  EXPECT_EQ(t.job->sectionCapacity, 10);
  EXPECT_EQ(t.job->sections[5].subCount, 4);
  EXPECT_EQ(t.job->subSectionCapacity, 6);
  EXPECT_EQ(t.job->anchorCount, 10);
  EXPECT_EQ(t.job->anchorCapacity, 10);
  ASSERT_EQ(FinishSectionIndex(t.job), 1);
  EXPECT_EQ(t.job->anchorCount, 11);
  EXPECT_EQ(t.job->anchorCapacity, 20);
  EXPECT_EQ(SubTitle(t.job, 5, 3), "s3");
}

TEST(SectionIndexTest, StripChars) {
  const struct {
    const char *input;
    int32_t length;
    const char *set;
    int32_t kept;
    const char *result;
  } cases[] = {
      {"A\tB\r\n", 5, "\n\r\t", 2, "AB"}, {"abc", 0, "\n", 0, ""},  {"abc", -3, "\n", 0, ""},
      {"a\nb", 3, nullptr, 3, "a\nb"},    {"\n\n", 2, "\n", 0, ""}, {"xyx", 3, "x", 1, "y"},
  };
  for (const auto &c : cases) {
    std::string buffer(c.input);
    EXPECT_EQ(StripChars(buffer.data(), c.length, c.set), c.kept) << c.input;
    // Characters are removed in place, so just the first kept bytes are compared. A length of 0 or
    // less keeps nothing, and a null set removes nothing.
    EXPECT_EQ(buffer.substr(0, static_cast<size_t>(c.kept)), c.result) << c.input;
  }
  EXPECT_EQ(StripChars(nullptr, 5, "x"), 0);
}

TEST(SectionIndexTest, AllocationFailuresFailTheScanWithoutLeaks) {
  Tokens doc;
  Heading(doc, 2, "Before");
  Heading(doc, 1, "One").Text("body").ParagraphEnd();
  Heading(doc, 2, "One.1");
  Heading(doc, 1, "Two");
  int failedRuns = 0;
  bool succeeded = false;
  // Moves the failing allocation one further in each run, until a run finishes before reaching it.
  // The limit of 60 keeps the loop finite, and the check on succeeded after it reports a limit
  // that was hit.
  for (int failing = 1; failing < 60 && !succeeded; ++failing) {
    TestJob t;
    ASSERT_TRUE(t.BindConverter());
    t.host.FailAllocation(t.host.allocationAttempts() + failing);
    succeeded = ScanDocument(t, doc);
    if (succeeded) {
      // Before has level 2 and brings an untitled section with it, so One and Two are the second
      // and third.
      EXPECT_EQ(t.job->sectionCount, 3);
      EXPECT_EQ(t.host.failedAllocations(), 0);
      continue;
    }
    ++failedRuns;
    // The tables must go before the blocks are counted, since a failed scan may leave what it had
    // built in the job.
    t.ReleaseTables();
    EXPECT_EQ(t.host.liveBlocks(), 0u) << "allocation " << failing;
  }
  EXPECT_TRUE(succeeded);
  EXPECT_GT(failedRuns, 5);
}

TEST(SectionIndexTest, FinishFailsWithoutItsLastPage) {
  TestJob t;
  ASSERT_TRUE(t.BindConverter());
  t.SetPages({Tokens().Text("x").ParagraphEnd().bytes()});
  // SetPages filled page 0 alone; index 3 lies past the spool's single page, so there is no fill
  // length from which to place the end anchor.
  t.job->pageIndex = 3;
  EXPECT_EQ(FinishSectionIndex(t.job), 0);
}

}  // namespace
}  // namespace sectex::test
