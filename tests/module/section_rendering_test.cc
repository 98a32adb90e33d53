// Section rendering: selection, one piece per spool page, Begin and End
// around the section, progress and cancellation, the fault guard, and
// damaged tokens, broken converters and foreign render states.
#include "module/output/section_rendering.h"

#include <gtest/gtest.h>

#include "tests/module/render_test_job.h"

namespace sectex::test {
namespace {

// Renders sections from hand-built pages and anchors and checks what reaches the recording
// converter and the output stream. Anchor n starts section n and anchor n + 1 ends it, so a table
// needs one anchor more than it has sections. SelectSection stores the choice in the job's own
// renderState and has to come first; RenderNext then renders one page's piece a call, with Begin
// before the first piece and End after the last, until it sets done. RenderRange and ForwardRange
// are also called directly, with two anchors or a plain token buffer.
AnchorEntry At(int32_t page, int32_t offset, int32_t level = 1) {
  AnchorEntry anchor{};
  anchor.page = page;
  anchor.offset = offset;
  anchor.level = level;
  // SectionOnOnePage finds this 11 again in the converter's Begin record, which shows that Begin
  // takes its font size from the start anchor.
  anchor.fontSize = 11;
  return anchor;
}

// A text of n letters makes 14 + n bytes: 9 + n for the text run and 5 for the paragraph end. The
// offsets in the tests rest on this; Paragraph("one") is 17 bytes long.
std::string Paragraph(const std::string &text) { return Tokens().Text(text).ParagraphEnd().bytes(); }

class SectionRenderingTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(t.BindConverter()); }

  // Renders the selected section to its end; the number of calls, or -1.
  int RenderAll(SectionRenderState *state, int limit = 100) {
    int32_t done = 0;
    // The limit ends a rendering that never reports done; it then gives -1, just as a failed call
    // does.
    for (int calls = 1; calls <= limit; ++calls) {
      if (!RenderNext(t.job, state, &done)) return -1;
      if (done) return calls;
    }
    return -1;
  }
  int Count(const std::string &event) {
    return static_cast<int>(std::count(t.converter.events.begin(), t.converter.events.end(), event));
  }

  TestJob t;
  OutputStream out;
};

TEST_F(SectionRenderingTest, SectionOnOnePage) {
  const std::string page = Paragraph("one") + Paragraph("two") + Paragraph("three");
  t.SetPages({page});
  const int32_t second = static_cast<int32_t>(Paragraph("one").size());
  const int32_t third = second + static_cast<int32_t>(Paragraph("two").size());
  // Section 1 covers bytes 17 to 33 of the 53-byte page; its neighbours on both sides must stay
  // out of the output.
  t.SetAnchors({At(0, 0), At(0, second), At(0, third), At(0, static_cast<int32_t>(page.size()))});
  SectionRenderState *state = SelectSection(t.job, 1, out.object(), 0, 0);
  ASSERT_EQ(state, &t.job->renderState);
  EXPECT_EQ(RenderAll(state), 1);
  EXPECT_EQ(out.text(), "two\n");
  EXPECT_EQ(t.converter.events, std::vector<std::string>({"Open", "Begin", "H0", "H13", "End"}));
  ASSERT_EQ(t.converter.begins.size(), 1u);
  EXPECT_EQ(t.converter.begins[0].fontSize, 11);
  EXPECT_EQ(t.converter.begins[0].title, 0);
}

TEST_F(SectionRenderingTest, SectionOverThreePagesTakesThreeCalls) {
  const std::string a = Paragraph("a3") + Paragraph("b3");
  t.SetPages({Paragraph("p0"), Paragraph("p1"), Paragraph("p2"), a, Paragraph("p4"),
              Paragraph("p5") + Paragraph("x")});
  const int32_t start = static_cast<int32_t>(Paragraph("a3").size());
  const int32_t end = static_cast<int32_t>(Paragraph("p5").size());
  // Section 1 runs from page 3, offset 16, to page 5, offset 16, so pages 3, 4 and 5 take one call
  // each and pages 0 to 2 are not sent.
  t.SetAnchors(
      {At(0, 0), At(3, start), At(5, end), At(5, end + static_cast<int32_t>(Paragraph("x").size()))});
  SectionRenderState *state = SelectSection(t.job, 1, out.object(), 0, 0);
  int32_t done = 0;
  ASSERT_EQ(RenderNext(t.job, state, &done), 1);
  EXPECT_EQ(out.text(), "b3\n");
  EXPECT_EQ(done, 0);
  ASSERT_EQ(RenderNext(t.job, state, &done), 1);
  EXPECT_EQ(out.text(), "b3\np4\n");
  EXPECT_EQ(Count("End"), 0);
  ASSERT_EQ(RenderNext(t.job, state, &done), 1);
  EXPECT_EQ(done, 1);
  EXPECT_EQ(out.text(), "b3\np4\np5\n");
  EXPECT_EQ(Count("Begin"), 1);
  EXPECT_EQ(Count("End"), 1);
}

TEST_F(SectionRenderingTest, SectionEndingAtAPageStartSendsNoTokenOfTheNextSection) {
  t.SetPages({Paragraph("first"), Paragraph("next section")});
  // The end anchor sits at offset 0 of page 1, so the second call has no token to send but is
  // still needed to send End and set done.
  t.SetAnchors({At(0, 0), At(1, 0), At(1, static_cast<int32_t>(Paragraph("next section").size()))});
  SectionRenderState *state = SelectSection(t.job, 0, out.object(), 0, 0);
  EXPECT_EQ(RenderAll(state), 2);
  EXPECT_EQ(out.text(), "first\n");
  EXPECT_EQ(t.converter.codes(), std::vector<int>({TOKEN_TEXT_RUN, TOKEN_PARAGRAPH_END}));
  EXPECT_EQ(Count("End"), 1) << "the empty last piece still ends the section";
}

TEST_F(SectionRenderingTest, EmptyRangeAtTheFillLength) {
  t.SetPages({Paragraph("all")});
  const int32_t fill = static_cast<int32_t>(Paragraph("all").size());
  // Both anchors sit at 17, the page's fill length. The bytes from there on are the 0xEE that
  // SetPages fills in, so nothing at the start offset may be read as a token.
  const AnchorEntry start = At(0, fill);
  AnchorEntry end = At(0, fill);
  end.thirdWord = 0x7fffffff;
  EXPECT_EQ(RenderRange(t.job, &start, &end, nullptr, 1, 0, 0), 1);
  EXPECT_TRUE(t.converter.handlerCalls.empty());
  EXPECT_EQ(Count("End"), 1);
}

TEST_F(SectionRenderingTest, SelectionBounds) {
  t.SetPages({Paragraph("x")});
  t.SetAnchors({At(0, 0), At(0, 6)});
  // Two anchors make one section, number 0. Number 1 would need an anchor 2 as its end, and
  // INT32_MAX is the number for which n + 1 no longer fits an int32_t. The 7 is a marker that a
  // refused selection must leave in place.
  for (int32_t n : {-1, 1, 2, INT32_MAX, INT32_MIN}) {
    t.job->renderState.beginPending = 7;
    EXPECT_EQ(SelectSection(t.job, n, out.object(), 0, 0), nullptr) << n;
    EXPECT_EQ(t.job->renderState.beginPending, 7) << "nothing changes";
  }
  EXPECT_NE(SelectSection(t.job, 0, out.object(), 0, 0), nullptr);
}

TEST_F(SectionRenderingTest, ProgressFieldsOfASelection) {
  const struct {
    int32_t pages;
    int32_t total;
    int32_t ticks;
    int32_t percent;
  } cases[] = {
      {150, 300, 2, 1}, {3, 300, 100, 33}, {1, 0, 9, 9}, {2, INT32_MAX, INT32_MAX / 2, 50}, {400, 7, 1, 1}};
  // The end anchor's page counts as a page of the section. Ticks are total / pages and the
  // percentage is 100 / pages, both rounded down but at least 1: 300 over 150 pages gives 2 ticks
  // and 100 / 150 = 0, raised to 1; 7 over 400 pages gives 1 and 1. The nines show which fields a
  // total of 0 leaves alone.
  for (const auto &c : cases) {
    t.SetAnchors({At(0, 0), At(c.pages - 1, 0)});
    t.job->progressTicksPerPage = 9;
    t.job->progressPagePercent = 9;
    t.job->progressBase = 9;
    ASSERT_NE(SelectSection(t.job, 0, out.object(), 0, c.total), nullptr);
    EXPECT_EQ(t.job->progressTicksPerPage, c.ticks) << c.pages << "/" << c.total;
    EXPECT_EQ(t.job->progressPagePercent, c.percent) << c.pages << "/" << c.total;
    EXPECT_EQ(t.job->progressBase, c.total ? 0 : 9) << "a total of 0 keeps the earlier fields";
  }
}

TEST_F(SectionRenderingTest, ProgressReportsAndCancellation) {
  std::string page;
  for (int i = 0; i < 20; ++i) page += Paragraph("p" + std::to_string(i));
  t.SetPages({page, page, page});
  t.SetAnchors({At(0, 0), At(2, static_cast<int32_t>(page.size()))});
  // A total of 30 over three pages gives 10 ticks and 33 percent a page, so the base ends at 3 *
  // 33 = 99 and the reports stay below 100.
  SectionRenderState *state = SelectSection(t.job, 0, out.object(), 0, 30);
  EXPECT_EQ(RenderAll(state), 3);
  const auto reports = t.host.notificationsOf(SX_NOTIFY_PROGRESS);
  ASSERT_GE(reports.size(), 20u);
  EXPECT_LT(reports.back().value, 100);
  EXPECT_EQ(t.job->progressBase, 99);

  out.Clear();
  // The first rendering's reports are part of the count, so adding 3 puts the cancellation early
  // in the second rendering and not before it.
  t.host.CancelProgressFrom(static_cast<int>(reports.size()) + 3);
  state = SelectSection(t.job, 0, out.object(), 0, 30);
  EXPECT_EQ(RenderAll(state), -1);
  EXPECT_EQ(t.host.errorCode(), SX_ERR_CANCELLED);
}

TEST_F(SectionRenderingTest, HandlerCountLimitsWhatReachesTheConverter) {
  TestJob limited;
  // With 5 handlers, tokens whose code is 5 or higher have none to go to. They are stepped over by
  // their framing, so the section still reaches its end and sets done.
  limited.converter.handlerCount = 5;
  ASSERT_TRUE(limited.BindConverter());
  const std::string page = Tokens().Font(1, 12).Text("a").Filler(2).Nesting(1).ParagraphEnd().bytes();
  limited.SetPages({page});
  limited.SetAnchors({At(0, 0), At(0, static_cast<int32_t>(page.size()))});
  int32_t done = 0;
  ASSERT_EQ(RenderNext(limited.job, SelectSection(limited.job, 0, out.object(), 0, 0), &done), 1);
  EXPECT_EQ(limited.converter.codes(), std::vector<int>({TOKEN_TEXT_RUN}));
  EXPECT_EQ(done, 1);
}

TEST_F(SectionRenderingTest, BrokenHandlersEndTheOperationWithoutEnd) {
  for (HandlerBehaviour behaviour :
       {HandlerBehaviour::Fail, HandlerBehaviour::Zero, HandlerBehaviour::Fault}) {
    TestJob broken;
    // The paragraph end is the second token, so the text run has already been handled when the
    // piece breaks off. The stream is cleared before the retry, which must bring the whole
    // paragraph again.
    broken.converter.behaviour[TOKEN_PARAGRAPH_END] = behaviour;
    ASSERT_TRUE(broken.BindConverter());
    const std::string page = Paragraph("hello");
    broken.SetPages({page});
    broken.SetAnchors({At(0, 0), At(0, static_cast<int32_t>(page.size()))});
    SectionRenderState *state = SelectSection(broken.job, 0, out.object(), 0, 0);
    int32_t done = 0;
    EXPECT_EQ(RenderNext(broken.job, state, &done), 0) << static_cast<int>(behaviour);
    EXPECT_EQ(done, 0);
    EXPECT_EQ(broken.converter.ends, 0);
    // A retry renders the same piece again, without Begin.
    broken.converter.behaviour.clear();
    out.Clear();
    EXPECT_EQ(RenderNext(broken.job, state, &done), 1);
    EXPECT_EQ(out.text(), "hello\n");
    EXPECT_EQ(broken.converter.begins.size(), 1u);
    EXPECT_EQ(done, 1);
  }
}

TEST_F(SectionRenderingTest, DamagedTokensFailWithoutReadingPastThePage) {
  const std::string cases[] = {
      Tokens().Text("a").Raw(std::string(1, '\x28')).bytes(),                    // code 40
      Tokens().Text("a").TokenWithLength(TOKEN_OPAQUE23, 0).bytes(),             // length 0
      Tokens().Text("a").TokenWithLength(TOKEN_OPAQUE23, 16000, "xyz").bytes(),  // past the fill length
      Tokens().Text("a").TokenWithLength(TOKEN_TEXT_RUN, 100, U32(91) + "abc").bytes(),  // handled, past the
                                                                                         // end
      Tokens().Text("a").Raw(std::string("\x0d\x05", 2)).bytes(),                        // header cut
  };
  // Each page opens with a good 10-byte text run, so the damage is met in mid-walk. The text run
  // that claims 100 bytes has 12; its length must be checked before the converter gets it, as the
  // handler would trust it.
  for (const std::string &page : cases) {
    TestJob damaged;
    ASSERT_TRUE(damaged.BindConverter());
    damaged.SetPages({page});
    damaged.SetAnchors({At(0, 0), At(0, static_cast<int32_t>(page.size()))});
    int32_t done = 0;
    EXPECT_EQ(RenderNext(damaged.job, SelectSection(damaged.job, 0, out.object(), 0, 0), &done), 0);
    EXPECT_EQ(damaged.converter.ends, 0);
  }
}

TEST_F(SectionRenderingTest, ForeignOrMissingStateIsRefused) {
  TestJob other;
  ASSERT_TRUE(other.BindConverter());
  other.SetPages({Paragraph("other")});
  other.SetAnchors({At(0, 0), At(0, 10)});
  t.SetPages({Paragraph("mine")});
  t.SetAnchors({At(0, 0), At(0, 9)});
  SectionRenderState *foreign = SelectSection(other.job, 0, out.object(), 0, 0);
  int32_t done = 0;
  EXPECT_EQ(RenderNext(t.job, foreign, &done), 0);
  EXPECT_EQ(RenderNext(t.job, nullptr, &done), 0);
  // Equal contents are not enough: callers have to pass the pointer that SelectSection returned,
  // which is the job's own renderState.
  SectionRenderState copy = t.job->renderState;
  EXPECT_EQ(RenderNext(t.job, &copy, &done), 0);
  EXPECT_TRUE(t.converter.handlerCalls.empty());
}

TEST_F(SectionRenderingTest, AnchorsOutsideTheSpoolAreRefused) {
  t.SetPages({Paragraph("only")});
  // The spool has page 0 alone, so an end on page 4 can't be reached. RenderAll gives -1 however
  // many pieces came out before the refusal.
  t.SetAnchors({At(0, 0), At(4, 0)});
  SectionRenderState *state = SelectSection(t.job, 0, out.object(), 0, 0);
  EXPECT_EQ(RenderAll(state), -1);
  t.SetAnchors({At(0, -5), At(0, 4)});
  EXPECT_EQ(RenderAll(SelectSection(t.job, 0, out.object(), 0, 0)), -1);
}

TEST_F(SectionRenderingTest, NoConverterNoRendering) {
  // Pages and anchors are set as usual, which leaves the unbound converter as the reason for both
  // refusals.
  TestJob unbound;
  unbound.SetPages({Paragraph("x")});
  unbound.SetAnchors({At(0, 0), At(0, 6)});
  int32_t done = 0;
  EXPECT_EQ(RenderNext(unbound.job, SelectSection(unbound.job, 0, out.object(), 0, 0), &done), 0);
  const std::string tokens = Paragraph("x");
  EXPECT_EQ(ForwardRange(unbound.job, reinterpret_cast<const uint8_t *>(tokens.data()),
                         static_cast<int32_t>(tokens.size()), out.object()),
            0);
}

TEST_F(SectionRenderingTest, BeginFailureIsNotRepeated) {
  t.converter.beginFails = true;
  t.SetPages({Paragraph("x")});
  t.SetAnchors({At(0, 0), At(0, 6)});
  SectionRenderState *state = SelectSection(t.job, 0, out.object(), 0, 0);
  int32_t done = 0;
  // The failed call uses up the pending Begin. The second call goes straight to the tokens, so the
  // one recorded Begin is the failed one.
  EXPECT_EQ(RenderNext(t.job, state, &done), 0);
  t.converter.beginFails = false;
  EXPECT_EQ(RenderNext(t.job, state, &done), 1);
  EXPECT_EQ(t.converter.begins.size(), 1u);
}

TEST_F(SectionRenderingTest, ConverterBlockWords) {
  const std::string page = Paragraph("abc") + Paragraph("def");
  t.SetPages({page});
  AnchorEntry start = At(0, 0);
  start.thirdWord = 42;
  AnchorEntry end = At(0, static_cast<int32_t>(page.size()));
  end.thirdWord = 77;
  // Cleared first, so that the 1 found afterwards must come from RenderRange.
  t.job->converterBlock[SX_CBLOCK_RUN_START] = 0;
  EXPECT_EQ(RenderRange(t.job, &start, &end, nullptr, 0, 1, 0), 1);
  EXPECT_EQ(t.job->converterBlock[SX_CBLOCK_START], 42u);
  EXPECT_EQ(t.job->converterBlock[SX_CBLOCK_RUN_START], 1u);
  EXPECT_EQ(t.job->converterBlock[SX_CBLOCK_BOUND], 0x7fffffffu) << "the end offset was never reached inside";
  EXPECT_EQ(Count("End"), 0);
}

TEST_F(SectionRenderingTest, ReplaySendsOnlyLinkTargetsBeforeTheStart) {
  Tokens doc;
  doc.LinkTarget(1, "one").Text("skip").LinkStart(5).LinkTarget(2, "two").ParagraphEnd();
  const int32_t second = static_cast<int32_t>(doc.size());
  doc.Text("shown").ParagraphEnd();
  t.SetPages({doc.bytes()});
  t.SetAnchors({At(0, 0), At(0, second), At(0, static_cast<int32_t>(doc.size()))});
  t.job->topSectionMade = 1;
  // Selecting section 0 with 1 as the fourth argument asks for the replay, and the request
  // outlives the second selection, which passes 0. Rendering section 1 then walks the bytes before
  // its start and sends the two link targets, but not the text, the LinkStart or the paragraph end
  // there. Once done, replayPending is back at 0.
  ASSERT_NE(SelectSection(t.job, 0, out.object(), 1, 0), nullptr);
  ASSERT_NE(SelectSection(t.job, 1, out.object(), 0, 0), nullptr);
  EXPECT_EQ(RenderAll(&t.job->renderState), 1);
  EXPECT_EQ(t.converter.codes(),
            std::vector<int>({TOKEN_LINK, TOKEN_LINK, TOKEN_TEXT_RUN, TOKEN_PARAGRAPH_END}));
  EXPECT_EQ(out.text(), "shown\n");
  EXPECT_EQ(t.job->replayPending, 0);
}

TEST_F(SectionRenderingTest, ForwardRangeStepsAndChecksItsBuffer) {
  t.converter.nullHandlers = {TOKEN_FILLER};
  TestJob forward;
  // Filler has no handler here, so ForwardRange must step over it itself to reach the paragraph
  // end.
  forward.converter.nullHandlers = {TOKEN_FILLER};
  ASSERT_TRUE(forward.BindConverter());
  forward.job->noteModeFlag = SX_NOTE_LIST2;
  const std::string good = Tokens().Text("note").Filler(1).ParagraphEnd().bytes();
  EXPECT_EQ(ForwardRange(forward.job, reinterpret_cast<const uint8_t *>(good.data()),
                         static_cast<int32_t>(good.size()), out.object()),
            1);
  EXPECT_EQ(out.text(), "note\n");
  ASSERT_EQ(forward.converter.begins.size(), 1u);
  // There is no anchor to take formatting from; Begin gets size 12, and the note mode comes from
  // the job's noteModeFlag.
  EXPECT_EQ(forward.converter.begins[0].fontSize, 12);
  EXPECT_EQ(forward.converter.begins[0].noteMode, static_cast<uint32_t>(SX_NOTE_LIST2));
  EXPECT_EQ(forward.job->outputStream, out.object());

  const std::string bad[] = {
      Tokens().Text("x").Raw("\x30").bytes(),
      Tokens().Text("x").TokenWithLength(TOKEN_OPAQUE23, 50).bytes(),
      Tokens().Text("x").Raw("\x17\x09").bytes(),
  };
  for (const std::string &tokens : bad) {
    // The good range above has already sent an End, so the check is that the count stays the same
    // and not that it is 0.
    const int endsBefore = forward.converter.ends;
    EXPECT_EQ(ForwardRange(forward.job, reinterpret_cast<const uint8_t *>(tokens.data()),
                           static_cast<int32_t>(tokens.size()), out.object()),
              0);
    EXPECT_EQ(forward.converter.ends, endsBefore);
  }
  // The tokens are the good ones again, so the result of 0 comes from End alone.
  forward.converter.endFails = true;
  EXPECT_EQ(ForwardRange(forward.job, reinterpret_cast<const uint8_t *>(good.data()),
                         static_cast<int32_t>(good.size()), out.object()),
            0);
}

}  // namespace
}  // namespace sectex::test
