// Heading decisions at paragraph ends, in their order of authority, and the
// closing of every paragraph.
#include "module/analysis/heading_detection.h"

#include <gtest/gtest.h>

#include "tests/module/render_test_scan.h"

namespace sectex::test {
namespace {

// Big, bold, short paragraphs: level 1.
constexpr HeadingDescriptor kBigBold = {1, 80, 20, 100, 1, 0, 0, 0, 0, 0, -1, -1};

// Tests describe headings through descriptors or explicit levels, scan a small document and
// compare the resulting outline. A scan of a whole document ends with at least one section,
// untitled if no heading was found, while a page scan without headings leaves the section count at
// 0. Fonts and attributes stay on across paragraphs, so one setting at the start of a document
// usually covers several paragraphs.
class HeadingDetectionTest : public ::testing::Test {
 protected:
  // Levels count from 1 and array entries from 0. The settings hold pointers, so the descriptor is
  // copied into the fixture first; a caller may therefore pass a temporary.
  void Descriptor(int level, const HeadingDescriptor &d) {
    descriptors[level - 1] = d;
    t.settings.descriptor[level - 1] = &descriptors[level - 1];
  }
  // Titles of the sections and sub-sections in document order, with levels.
  std::vector<std::string> Outline() {
    std::vector<std::string> all;
    for (int32_t s = 0; s < t.job->sectionCount; ++s) {
      all.push_back("1:" + SectionTitle(t.job, s));
      for (int32_t k = 0; k < t.job->sections[s].subCount; ++k) {
        all.push_back(std::to_string(t.job->sections[s].subEntries[k].level) + ":" + SubTitle(t.job, s, k));
      }
    }
    return all;
  }

  TestJob t;
  // The settings point into this array, so it has to live as long as the scans that use it.
  HeadingDescriptor descriptors[6] = {};
};

using Titles = std::vector<std::string>;

// Size 40 and bold text are not enough: without a usable descriptor nothing becomes a heading, and
// the outline is the one untitled section.
TEST_F(HeadingDetectionTest, NoRulesMeansNoHeadings) {
  Descriptor(1, HeadingDescriptor{});  // all zero: never matches
  Tokens doc;
  doc.Font(1, 40).AttrOn(ATTR_BOLD).Text("Looks like one").ParagraphEnd().Text("body").ParagraphEnd();
  ASSERT_TRUE(ScanDocument(t, doc));
  EXPECT_EQ(Outline(), Titles({"1:<none>"}));
}

// All three paragraphs have size 24 and an allowed length, so only the attribute decides. The
// second is not bold, and the third turns bold after its first character, which is too late to
// count.
TEST_F(HeadingDetectionTest, DescriptorNeedsTheAttributeFromTheParagraphStart) {
  Descriptor(1, kBigBold);
  Tokens doc;
  doc.Font(1, 24).AttrOn(ATTR_BOLD).Text("Twelve chars").ParagraphEnd();
  doc.AttrOff(ATTR_BOLD).Text("body").ParagraphEnd();
  doc.Text("L").AttrOn(ATTR_BOLD).Text("ate bold!!!!").ParagraphEnd();
  ASSERT_TRUE(ScanDocument(t, doc));
  EXPECT_EQ(Outline(), Titles({"1:Twelve chars"}));
  EXPECT_EQ(t.job->detectedHeadingSeen, 1);
}

// The state has 12 characters, size 24, one special character and style ids 4 and 8, and each
// failing row misses one criterion. Minimum 13 and maximum 11 miss the character count, minimum 25
// and maximum 23 the size. A style id of -1 accepts any style. A descriptor with only the reserved
// word set counts as empty and matches nothing.
TEST_F(HeadingDetectionTest, DescriptorCriteria) {
  const struct {
    const char *name;
    HeadingDescriptor descriptor;
    bool matches;
  } cases[] = {
      {"all criteria met", {1, 80, 20, 100, 1, 0, 0, 0, 0, 0, -1, -1}, true},
      {"too few characters", {13, 80, 20, 100, 0, 0, 0, 0, 0, 0, -1, -1}, false},
      {"too many characters", {1, 11, 20, 100, 0, 0, 0, 0, 0, 0, -1, -1}, false},
      {"too small", {1, 80, 25, 100, 0, 0, 0, 0, 0, 0, -1, -1}, false},
      {"too big", {1, 80, 1, 23, 0, 0, 0, 0, 0, 0, -1, -1}, false},
      {"needs italic", {1, 80, 20, 100, 0, 1, 0, 0, 0, 0, -1, -1}, false},
      {"needs underline", {1, 80, 20, 100, 0, 0, 1, 0, 0, 0, -1, -1}, false},
      {"needs the paragraph flag", {1, 80, 20, 100, 0, 0, 0, 1, 0, 0, -1, -1}, false},
      {"no special characters", {1, 80, 20, 100, 0, 0, 0, 0, 1, 0, -1, -1}, false},
      {"first style id", {1, 80, 20, 100, 0, 0, 0, 0, 0, 0, 4, -1}, true},
      {"other first style id", {1, 80, 20, 100, 0, 0, 0, 0, 0, 0, 5, -1}, false},
      {"other second style id", {1, 80, 20, 100, 0, 0, 0, 0, 0, 0, -1, 9}, false},
      {"only the reserved word set", {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0}, false},
  };
  for (const auto &c : cases) {
    TestJob fresh;
    // The state is written directly, so the matching is tested without any token handling.
    fresh.job->format.fontSize = 24;
    fresh.job->format.attribute1 = 1;
    fresh.job->format.paragraphChars = 12;
    fresh.job->format.specialChars = 1;
    fresh.job->format.styleId1 = 4;
    fresh.job->format.styleId2 = 8;
    EXPECT_EQ(MatchHeadingDescriptor(fresh.job, &c.descriptor), c.matches ? 1 : 0) << c.name;
  }
  // A level without a descriptor is a null pointer and must simply not match.
  EXPECT_EQ(MatchHeadingDescriptor(t.job, nullptr), 0);
}

// The paragraph fits levels 2 and 3 alike, and the search takes 2. As no section exists yet, an
// untitled one is opened to hold it.
TEST_F(HeadingDetectionTest, LowestMatchingLevelWins) {
  const HeadingDescriptor any = {1, 80, 0, 100, 0, 0, 0, 0, 0, 0, -1, -1};
  Descriptor(2, any);
  Descriptor(3, any);
  Tokens doc;
  doc.Font(1, 12).Text("Both").ParagraphEnd();
  ASSERT_TRUE(ScanDocument(t, doc));
  EXPECT_EQ(Outline(), Titles({"1:<none>", "2:Both"}));
}

// One special character is enough to rule out the first paragraph. The second is accepted only
// because the count starts again at each paragraph end.
TEST_F(HeadingDetectionTest, SpecialCharacterAgainstNoSpecialChars) {
  HeadingDescriptor plain = kBigBold;
  plain.noSpecialChars = 1;
  Descriptor(1, plain);
  Tokens doc;
  doc.Font(1, 24).AttrOn(ATTR_BOLD).Text("Title").SpecialChar(0x2014).ParagraphEnd();
  doc.Text("Clean").ParagraphEnd();
  ASSERT_TRUE(ScanDocument(t, doc));
  EXPECT_EQ(Outline(), Titles({"1:Clean"}));
}

// The region is never left, so the paragraph ends inside it. The setting decides whether a heading
// and a snapshot are made, but the paragraph is closed in both cases.
TEST_F(HeadingDetectionTest, RegionsAreSkippedUnlessAllowed) {
  for (uint32_t allowed : {0u, 1u}) {
    TestJob fresh;
    HeadingDescriptor d = kBigBold;
    fresh.settings.descriptor[0] = &d;
    fresh.settings.headingsInRegions = allowed;
    Tokens doc;
    doc.Font(1, 24).AttrOn(ATTR_BOLD).Region(1).Text("In a box").ParagraphEnd();
    // A page scan is used because a whole document would get its untitled section and hide the
    // difference between 0 and 1.
    ASSERT_TRUE(ScanPage(fresh, doc));
    EXPECT_EQ(fresh.job->sectionCount, allowed ? 1 : 0) << allowed;
    EXPECT_EQ(fresh.job->format.paragraphChars, 0) << "counters reset either way";
    EXPECT_EQ(fresh.job->snapshotTaken, static_cast<int32_t>(allowed)) << "no snapshot inside a region";
  }
}

// The first explicit level discards the headings detected so far and stops further detection.
// "Detected C" fits the descriptor as well as A and B do, and is left out only for that reason.
TEST_F(HeadingDetectionTest, ExplicitLevelReleasesDetectedHeadingsOnce) {
  Descriptor(1, kBigBold);
  Tokens doc;
  doc.Font(1, 24).AttrOn(ATTR_BOLD).Text("Detected A").ParagraphEnd().Text("Detected B").ParagraphEnd();
  doc.OutlineLevel(1).Text("Explicit").ParagraphEnd();
  doc.Text("Detected C").ParagraphEnd();
  doc.OutlineLevel(2).Text("Explicit 2").ParagraphEnd();
  ASSERT_TRUE(ScanDocument(t, doc));
  EXPECT_EQ(Outline(), Titles({"1:Explicit", "2:Explicit 2"}));
  EXPECT_EQ(t.job->anchors[0].offset, 0) << "the index starts again at the document start";
  EXPECT_EQ(t.job->anchorCount, 3);
}

// With this setting an explicit level neither discards earlier detections nor stops later ones.
TEST_F(HeadingDetectionTest, KeepDetectingKeepsBoth) {
  Descriptor(1, kBigBold);
  t.settings.keepDetecting = 1;
  Tokens doc;
  doc.Font(1, 24).AttrOn(ATTR_BOLD).Text("Detected A").ParagraphEnd();
  doc.OutlineLevel(1).Text("Explicit").ParagraphEnd();
  doc.Text("Detected C").ParagraphEnd();
  ASSERT_TRUE(ScanDocument(t, doc));
  EXPECT_EQ(Outline(), Titles({"1:Detected A", "1:Explicit", "1:Detected C"}));
}

// An explicit level is dropped at the end of its paragraph even if that was empty, so "Plain"
// stays body text. A level that came from a style is kept over an empty paragraph and makes
// "Styled" a heading.
TEST_F(HeadingDetectionTest, EmptyParagraphWithALevelIsNoHeadingAndAStyleLevelCarriesOver) {
  sx_word style[SX_HEADING_STYLE_WORDS] = {};
  style[SX_HSTYLE_FLAGS] = SX_HSTYLE_LEVEL1;
  const sx_word *matched[1] = {style};
  t.job->styleHeadings = matched;
  t.job->styleCount = 1;
  Tokens doc;
  doc.OutlineLevel(1).ParagraphEnd().Text("Plain").ParagraphEnd();
  doc.ParagraphStyle(1).ParagraphEnd().Text("Styled").ParagraphEnd();
  ASSERT_TRUE(ScanDocument(t, doc));
  EXPECT_EQ(Outline(), Titles({"1:Styled"}));
}

// All three paragraphs fit the descriptor, so the style alone decides. Style 1 forbids headings
// and style 9 lies beyond the two entries. Style 2 is in range but has no heading style, and that
// does not stop detection.
TEST_F(HeadingDetectionTest, NeverHeadingStyleAndUnknownStyleSuppressDetection) {
  Descriptor(1, kBigBold);
  sx_word never[SX_HEADING_STYLE_WORDS] = {};
  never[SX_HSTYLE_FLAGS] = SX_HSTYLE_NEVER;
  const sx_word *matched[2] = {never, nullptr};
  t.job->styleHeadings = matched;
  t.job->styleCount = 2;
  Tokens doc;
  doc.Font(1, 24).AttrOn(ATTR_BOLD);
  doc.ParagraphStyle(1).Text("Never").ParagraphEnd();
  doc.ParagraphStyle(9).Text("Unknown").ParagraphEnd();
  doc.ParagraphStyle(2).Text("Unmatched").ParagraphEnd();
  ASSERT_TRUE(ScanDocument(t, doc));
  EXPECT_EQ(Outline(), Titles({"1:Unmatched"})) << "style 9 is out of range: detection suppressed";
}

// The paragraph that closes the nesting still counts as nested: its depth is -1 until its end sets
// it to 0, so "Closing" is no heading but "After" is.
TEST_F(HeadingDetectionTest, InsideANestingOnlyExplicitLevelsCount) {
  const HeadingDescriptor any = {1, 80, 0, 100, 0, 0, 0, 0, 0, 0, -1, -1};
  Descriptor(1, any);
  Tokens doc;
  doc.Nesting(1).Text("Inside").ParagraphEnd();
  doc.OutlineLevel(2).Text("Explicit inside").ParagraphEnd();
  doc.Nesting(0).Text("Closing").ParagraphEnd();
  doc.Text("After").ParagraphEnd();
  // Without this the explicit level would stop detection, and "After" would be missing for a
  // reason that has nothing to do with nesting.
  t.settings.keepDetecting = 1;
  ASSERT_TRUE(ScanDocument(t, doc));
  EXPECT_EQ(Outline(), Titles({"1:<none>", "2:Explicit inside", "1:After"}));
  EXPECT_EQ(t.job->format.nestingDepth, 0);
}

// The paragraph would fit the level 1 descriptor in each of the three scans. Only the last makes a
// heading, and its title is the text of the outline entry, not that of the paragraph.
TEST_F(HeadingDetectionTest, OutlineTagsReplaceTheDescriptors) {
  Descriptor(1, {1, 80, 0, 100, 0, 0, 0, 0, 0, 0, -1, -1});
  char text[] = "Entry";
  OutlineEntry entries[2] = {{reinterpret_cast<uint8_t *>(text), 5, 2, 0},
                             {reinterpret_cast<uint8_t *>(text), 5, 9, 0}};
  t.job->outlineEntries = entries;
  t.job->outlineCount = 2;
  ASSERT_TRUE(t.BindConverter());
  Tokens doc;
  doc.Text("Untagged").ParagraphEnd();
  ASSERT_TRUE(ScanPage(t, doc));
  EXPECT_EQ(t.job->sectionCount, 0) << "descriptors are not consulted while an outline exists";
  t.job->currentOutlineEntry = 1;
  ASSERT_TRUE(ScanPage(t, doc));
  EXPECT_EQ(t.job->sectionCount, 0) << "level 10 is no heading";
  EXPECT_EQ(t.job->currentOutlineEntry, 1) << "the selection stays";
  t.job->currentOutlineEntry = 0;
  ASSERT_TRUE(ScanPage(t, doc));
  EXPECT_EQ(Outline(), Titles({"1:<none>", "2:Entry"}));
  // The entries are locals of this test while the job lives on in the fixture, so the pointer must
  // go before they do.
  t.job->outlineEntries = nullptr;
  t.job->outlineCount = 0;
}

// Descriptors cover six levels, but a level given by the document is used as it is, here 7.
TEST_F(HeadingDetectionTest, ExplicitLevelsHaveNoUpperBound) {
  Tokens doc;
  doc.OutlineLevel(1).Text("Top").ParagraphEnd().OutlineLevel(7).Text("Seven").ParagraphEnd();
  ASSERT_TRUE(ScanDocument(t, doc));
  EXPECT_EQ(Outline(), Titles({"1:Top", "7:Seven"}));
  EXPECT_EQ(t.job->explicitHeadingSeen, 1);
}

// The token starts at offset 100 and is 5 bytes long, so the next segment starts at 105 and
// everything behind it is carried over.
TEST_F(HeadingDetectionTest, ParagraphEndMarksTheNextSegment) {
  std::string chunk(100, static_cast<char>(TOKEN_FILLER));
  chunk += Tokens().ParagraphEnd().Text("rest").bytes();
  uint8_t *start = t.Chunk(chunk);
  t.job->tokenOffset = 100;
  t.job->format.paragraphChars = 3;
  t.job->format.outlineLevel = 4;
  t.job->format.styleLevelActive = 0;
  // This bit marks a pending font change. It must still be in the saved format afterwards, while
  // the live state already has size 30.
  t.job->format.pendingBits = 64;
  t.job->format.pendingFontSize = 30;
  t.job->pendingLinkTargets = 2;
  t.job->format.inRegion = 1;  // no heading decision, only the close
  EXPECT_EQ(ParagraphEndHandler(t.job, start + 100), 5);
  EXPECT_EQ(t.job->segmentStart, 105);
  EXPECT_EQ(t.job->segmentPointer, start + 105);
  EXPECT_EQ(t.job->carryLength, static_cast<int32_t>(chunk.size()) - 105);
  EXPECT_EQ(t.job->format.paragraphChars, 0);
  EXPECT_EQ(t.job->format.outlineLevel, 0);
  EXPECT_EQ(t.job->savedFormat.pendingBits, 64u) << "saved before the pending changes apply";
  EXPECT_EQ(t.job->format.fontSize, 30);
  EXPECT_EQ(t.job->pendingLinkTargets, 0);
}

// The next segment starts behind the whole token, payload included. The paragraph end of 9 bytes
// at offset 2 puts it at 11, and only the "z" is carried over.
TEST_F(HeadingDetectionTest, BreaksEndTheParagraphRightAfterTheirToken) {
  const struct {
    TokenHandler handler;
    std::string token;
  } cases[] = {
      {BreakShortHandler, Tokens().BreakShort().bytes()},
      {BreakLongHandler, Tokens().BreakLong("payload").bytes()},
      {ParagraphEndHandler, Tokens().TokenWithLength(TOKEN_PARAGRAPH_END, 9, "1234").bytes()},
  };
  for (const auto &c : cases) {
    TestJob fresh;
    const std::string chunk = "ab" + c.token + "z";
    uint8_t *start = fresh.Chunk(chunk);
    fresh.job->tokenOffset = 2;
    // Breaks apply a pending font change just as a paragraph end does.
    fresh.job->format.pendingBits = 64;
    fresh.job->format.pendingFontSize = 30;
    const int32_t size = static_cast<int32_t>(c.token.size());
    EXPECT_EQ(c.handler(fresh.job, start + 2), size);
    EXPECT_EQ(fresh.job->segmentStart, 2 + size);
    EXPECT_EQ(fresh.job->segmentPointer, start + 2 + size);
    EXPECT_EQ(fresh.job->carryLength, 1);
    EXPECT_EQ(fresh.job->format.fontSize, 30);
  }
}

// The lengths 0, -1 and 50 are too short, negative and past the end of the chunk, and each must
// give -1.
TEST_F(HeadingDetectionTest, BrokenParagraphEndsFail) {
  const std::string cases[] = {
      Tokens().TokenWithLength(TOKEN_PARAGRAPH_END, 0).bytes(),
      Tokens().TokenWithLength(TOKEN_BREAK_SHORT, -1).bytes(),
      Tokens().TokenWithLength(TOKEN_BREAK_LONG, 50).bytes(),
  };
  for (const std::string &bytes : cases) {
    TestJob fresh;
    uint8_t *token = fresh.Chunk(bytes);
    // The first byte of a token is its type, so the bytes alone are enough to pick the handler.
    const TokenHandler handler = bytes[0] == TOKEN_PARAGRAPH_END ? ParagraphEndHandler
                                 : bytes[0] == TOKEN_BREAK_SHORT ? BreakShortHandler
                                                                 : BreakLongHandler;
    EXPECT_EQ(handler(fresh.job, token), -1) << int(bytes[0]);
  }
}

TEST_F(HeadingDetectionTest, LinkTargetInAHeadingPointsAtItsSection) {
  Descriptor(1, kBigBold);
  int32_t ids[1] = {5};
  // -7 is a mark that no anchor has, so both fields must have been written by the scan.
  LinkTargetEntry targets[1] = {{-7, -7, 1, ids}};
  t.job->linkTargets = targets;
  t.job->linkTargetCount = 1;
  // Set by hand because the document has no link target token; it tells the paragraph end that a
  // target is waiting for its section.
  t.job->linkTargetInParagraph = 1;
  Tokens doc;
  doc.Font(1, 24).AttrOn(ATTR_BOLD).Text("Heading").ParagraphEnd();
  ASSERT_TRUE(ScanPage(t, doc));
  EXPECT_EQ(targets[0].sectionAnchor, 0);
  EXPECT_EQ(targets[0].headingAnchor, 0) << "a new section has no sub-section";
  EXPECT_EQ(t.job->linkTargetInParagraph, 0);
  // The targets are locals, so the job must not keep a pointer to them after the test.
  t.job->linkTargets = nullptr;
  t.job->linkTargetCount = 0;
}

}  // namespace
}  // namespace sectex::test
