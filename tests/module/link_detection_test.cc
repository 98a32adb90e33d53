// Automatic hyperlink detection: which addresses are found, how runs are
// split around them, and what is never examined.
#include "module/intake/link_detection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/module/bare_job.h"
#include "tests/support/token_builder.h"

namespace sectex::test {
namespace {

// Runs the detection on a chunk that is rewritten in place, then compares both the bytes and the
// job's list of addresses. The list belongs to the job, so ids go on counting over several Detect
// calls within one test.
class LinkDetectionTest : public ::testing::Test {
 protected:
  // Runs the detection over the tokens followed by a paragraph end (the
  // chunk's last token is never examined); answers the chunk without it.
  std::string Detect(const Tokens &tokens) {
    const std::string input = tokens.bytes() + Tokens().ParagraphEnd().bytes();
    // Both input and output: the call replaces it with the length of the rewritten chunk.
    int32_t length = static_cast<int32_t>(input.size());
    EXPECT_EQ(DetectLinks(t.job, t.Chunk(input), &length), 1);
    const std::string out = t.ChunkBytes(length);
    // The paragraph end is a bare header of 5 bytes. It must come out unchanged and last, or the
    // tokens behind a split were moved wrongly.
    EXPECT_EQ(out.substr(out.size() - 5), Tokens().ParagraphEnd().bytes());
    return out.substr(0, out.size() - 5);
  }
  std::vector<std::string> Links() const {
    std::vector<std::string> texts;
    // An entry's text may be null after a failed copy, and a std::string must not be built from
    // null, hence the marker.
    for (int32_t i = 0; i < t.job->detectedLinkCount; ++i)
      texts.push_back(t.job->detectedLinks[i] ? t.job->detectedLinks[i] : "<null>");
    return texts;
  }

  BareJob t;
};

struct Case {
  const char *name;
  std::string text;
  Tokens expected;
  std::vector<std::string> links;
};

// Takes over the fixture with its helpers and adds the parameter, so the TEST_F tests and the
// table share Detect and Links.
class LinkCases : public LinkDetectionTest, public ::testing::WithParamInterface<Case> {};

TEST_P(LinkCases, SplitsTheRun) {
  const Case &c = GetParam();
  // Detect has to come first, since it fills the list that Links reads.
  EXPECT_EQ(Detect(Tokens().Text(c.text)), c.expected.bytes());
  EXPECT_EQ(Links(), c.links);
}

// The expected output when nothing is found: the run stays a single token, not split and not
// rewritten.
Tokens Plain(const std::string &text) { return Tokens().Text(text); }

INSTANTIATE_TEST_SUITE_P(
    Addresses, LinkCases,
    ::testing::Values(
        Case{"AddressInsideText",
             "see http://ex.com/pg, more words",
             Tokens().Text("see ").LinkStart(-1).Text("http://ex.com/pg").LinkEnd().Text(", more words"),
             {"http://ex.com/pg"}},
        Case{"AddressFillsTheRun",
             "www.example.org",
             Tokens().LinkStart(-1).Text("www.example.org").LinkEnd(),
             {"www.example.org"}},
        Case{"MixedCaseKeepsItsLetters",
             "Go HtTpS://Ex.Com now",
             Tokens().Text("Go ").LinkStart(-1).Text("HtTpS://Ex.Com").LinkEnd().Text(" now"),
             {"HtTpS://Ex.Com"}},
        Case{"TrailingPunctuationStaysOutside",
             "www.a.org/x.;\"'",
             Tokens().LinkStart(-1).Text("www.a.org/x").LinkEnd().Text(".;\"'"),
             {"www.a.org/x"}},
        Case{"TrailingSlashStays",
             "http://a.org/",
             Tokens().LinkStart(-1).Text("http://a.org/").LinkEnd(),
             {"http://a.org/"}},
        Case{"ParenthesesEndTheAddress",
             "(http://a.org/b)c",
             Tokens().Text("(").LinkStart(-1).Text("http://a.org/b").LinkEnd().Text(")c"),
             {"http://a.org/b"}},
        Case{
            "MailAddressAnywhereStopsAll", "http://a.org or me@a.org", Plain("http://a.org or me@a.org"), {}},
        Case{"FileWithBlankIsNoAddress", "FILE:/ x", Plain("FILE:/ x"), {}},
        Case{"FileAddress",
             "open file:/tmp/a.txt now",
             Tokens().Text("open ").LinkStart(-1).Text("file:/tmp/a.txt").LinkEnd().Text(" now"),
             {"file:/tmp/a.txt"}},
        Case{"FirstPrefixWinsWhereverItIs",
             "www.a.org then http://b.org",
             Tokens().Text("www.a.org then ").LinkStart(-1).Text("http://b.org").LinkEnd(),
             {"http://b.org"}},
        Case{"EveryAddressOfARun",
             "a http://x.org b www.y.org c",
             Tokens()
                 .Text("a ")
                 .LinkStart(-1)
                 .Text("http://x.org")
                 .LinkEnd()
                 .Text(" b ")
                 .LinkStart(-2)
                 .Text("www.y.org")
                 .LinkEnd()
                 .Text(" c"),
             {"http://x.org", "www.y.org"}},
        Case{"NoPrefix", "just words", Plain("just words"), {}},
        Case{"PrefixInAnyCase",
             "at wWw.a.org",
             Tokens().Text("at ").LinkStart(-1).Text("wWw.a.org").LinkEnd(),
             {"wWw.a.org"}},
        // The copy is upper-cased up to a zero byte only; the rest after an
        // address holding one is upper-cased on its own.
        Case{"ZeroByteInsideAnAddress",
             std::string("http://a\0b www.c.org", 20),
             Tokens()
                 .LinkStart(-1)
                 .Text(std::string("http://a\0b", 10))
                 .LinkEnd()
                 .Text(" ")
                 .LinkStart(-2)
                 .Text("www.c.org")
                 .LinkEnd(),
             {"http://a", "www.c.org"}}),
    [](const auto &info) { return std::string(info.param.name); });

// Link start and link end together take 28 bytes, and the address keeps the header of the old run.
// Text before or after it needs a run of its own, with 5 bytes of header and 4 of count: 28 + 9 =
// 37, and 28 + 18 = 46 with text on both sides.
TEST_F(LinkDetectionTest, GrowthIsTwentyEightThirtySevenOrFortySix) {
  const std::vector<std::pair<std::string, int>> cases = {
      {"www.a.org", 28}, {"x www.a.org", 37}, {"www.a.org x", 37}, {"x www.a.org x", 46}};
  for (const auto &[text, growth] : cases) {
    const Tokens input = Tokens().Text(text);
    EXPECT_EQ(Detect(input).size(), input.size() + growth) << text;
  }
}

TEST_F(LinkDetectionTest, NeverExaminesLinksOrTheLastToken) {
  const Tokens inLink = Tokens().LinkStart(4).Filler().Text("http://a.org").LinkEnd();
  EXPECT_EQ(Detect(inLink), inLink.bytes());
  // No link end follows, so the state "inside a link" lasts to the end of the chunk.
  const Tokens afterLinkStart = Tokens().LinkStart(4).Text("http://a.org");
  EXPECT_EQ(Detect(afterLinkStart), afterLinkStart.bytes());
  const std::string last = Tokens().Text("http://a.org").bytes();
  int32_t length = static_cast<int32_t>(last.size());
  // Called directly because Detect would append a paragraph end, and the run would no longer be
  // the last token.
  DetectLinks(t.job, t.Chunk(last), &length);
  EXPECT_EQ(t.ChunkBytes(length), last);
  // After the document's link ends, runs are examined again.
  const std::string after = Detect(Tokens().LinkStart(4).Text("x").LinkEnd().Text("www.a.org"));
  // The id is -1, so the runs skipped above left nothing in the list.
  EXPECT_EQ(after,
            Tokens().LinkStart(4).Text("x").LinkEnd().LinkStart(-1).Text("www.a.org").LinkEnd().bytes());
}

// The sizes are counted back from the page of 16384 bytes. In the first chunk the run takes 18
// bytes, the opaque token's header 5 and the paragraph end 5, which are the 28 subtracted beside
// the 45.
TEST_F(LinkDetectionTest, RoomIsCheckedAgainstThePage) {
  // A chunk of 16384 - 45 bytes (with its paragraph end): no run is examined.
  const Tokens full = Tokens().Text("www.a.org").Token(TOKEN_OPAQUE29, std::string(16384 - 45 - 28, 'o'));
  // The link itself would fit, as 16339 + 28 = 16367. The room is judged by the largest growth
  // instead, before the split is known: 16339 + 46 = 16385, one byte too many.
  EXPECT_EQ(Detect(full), full.bytes());
  EXPECT_TRUE(Links().empty());
  // 16384 - 50 bytes: room for the first address (28 bytes), not for a second.
  const Tokens one = Tokens()
                         .Text("www.a.org")
                         .Filler()
                         .Text(" www.b.org")
                         .Token(TOKEN_OPAQUE29, std::string(16384 - 50 - 48, 'o'));
  // At first 16334 + 46 = 16380 fits. The first link makes the chunk 16362 bytes long, and another
  // 46 would pass the page, so the second run stays as it is.
  Detect(one);
  EXPECT_EQ(Links(), std::vector<std::string>{"www.a.org"});
}

TEST_F(LinkDetectionTest, LeadBytesTakeTheirSecondByte) {
  const std::string text = "http://x\x81 yz more";
  // With this charset 0x81 is a lead byte, and the blank behind it is its second half, not the end
  // of the address. With charset 0 the address ends before 0x81.
  t.job->format.textCharset = kFakeDoubleByte;
  Detect(Tokens().Text(text));
  t.job->format.textCharset = 0;
  Detect(Tokens().Text(text));
  EXPECT_EQ(Links(), (std::vector<std::string>{"http://x\x81 yz", "http://x"}));
}

TEST_F(LinkDetectionTest, LeadByteAnswersAreAskedOncePerByte) {
  int asked = 0;
  // A lambda that is to become a plain function pointer cannot capture, so it reaches the local
  // count through a static pointer, set anew for each run.
  static int *counter = nullptr;
  counter = &asked;
  t.host.services()[SX_HOST_IS_LEAD_BYTE] =
      reinterpret_cast<sx_word>(+[](sx_word *, uint32_t byte, uint32_t) {
        ++*counter;
        return static_cast<int32_t>(byte == 0x81);
      });
  t.job->format.textCharset = kFakeDoubleByte;
  // This call asks for eight different bytes, upper-cased, however often they occur. The second
  // call adds only 0x81, so the answers are kept in the job between calls. The blank after 0x81 is
  // a second byte and is not asked about.
  Detect(Tokens().Text("www.aa.org www.ab.org"));
  Detect(Tokens().Text("www.ab\x81 a.org"));
  EXPECT_EQ(Links(), (std::vector<std::string>{"www.aa.org", "www.ab.org", "www.ab\x81 a.org"}));
  EXPECT_EQ(asked, 9);  // W . A O R G, the blank, B and 0x81, each once
}

// The host decides what upper-cases to a prefix: one that changes no
// letter finds only prefixes written in capitals.
TEST_F(LinkDetectionTest, PrefixesAsTheHostUpperCasesThem) {
  t.host.services()[SX_HOST_UPPER_CASE] = reinterpret_cast<sx_word>(+[](sx_word *, char *) {});
  // The lower-case address is passed over although it comes first, and the search still reaches
  // the one in capitals.
  Detect(Tokens().Text("http://a.org HTTP://b.org"));
  EXPECT_EQ(Links(), std::vector<std::string>{"HTTP://b.org"});
}

TEST_F(LinkDetectionTest, ListThatCannotGrowKeepsItsEntries) {
  Detect(Tokens().Text("www.a1.org www.a2.org www.a3.org www.a4.org www.a5.org"));
  // The list must be exactly full, so that the next address needs the allocation that is made to
  // fail.
  ASSERT_EQ(t.job->detectedLinkCapacity, 5);
  t.host.FailAllocation(t.host.allocationAttempts() + 1);
  const Tokens sixth = Tokens().Text("www.a6.org");
  // Without a place in the list there is no id to write, so the run stays plain text. No id is
  // used up either: the next address gets -6, not -7.
  EXPECT_EQ(Detect(sixth), sixth.bytes());
  EXPECT_EQ(Links(),
            (std::vector<std::string>{"www.a1.org", "www.a2.org", "www.a3.org", "www.a4.org", "www.a5.org"}));
  // The next address grows the list as usual and gets the next id.
  EXPECT_EQ(Detect(Tokens().Text("www.a7.org")), Tokens().LinkStart(-6).Text("www.a7.org").LinkEnd().bytes());
  EXPECT_EQ(t.job->detectedLinkCapacity, 10);
}

TEST_F(LinkDetectionTest, FailedCopyKeepsTheLinkWithoutText) {
  Detect(Tokens().Text("www.a.org"));
  t.host.FailAllocation(t.host.allocationAttempts() + 1);  // the DupString of the next address
  // The list has room after the first address, so the failing allocation is the copy of the text.
  // The link is still written and its entry counted, so code that reads the list must expect a
  // null text.
  EXPECT_EQ(Detect(Tokens().Text("www.b.org")), Tokens().LinkStart(-2).Text("www.b.org").LinkEnd().bytes());
  EXPECT_EQ(Links(), (std::vector<std::string>{"www.a.org", "<null>"}));
}

TEST_F(LinkDetectionTest, MalformedRunsAreLeftAlone) {
  // A run whose count disagrees with its length field cannot be split.
  const Tokens lying = Tokens().TokenWithLength(TOKEN_TEXT_RUN, 9 + 12, U32(20) + "http://a.org");
  // The length field says 9 + 12 = 21 bytes, which leaves 12 for the text, but the count says 20.
  // Trusting the count would read past the token.
  EXPECT_EQ(Detect(lying), lying.bytes());
  // Five bytes are the header alone, so there is not even a count to read.
  const Tokens tiny = Tokens().TokenWithLength(TOKEN_TEXT_RUN, 5);
  EXPECT_EQ(Detect(tiny), tiny.bytes());
  // A length field below 1 ends the walk.
  const std::string damaged =
      Tokens().TokenWithLength(TOKEN_OPAQUE29, -3).Text("www.a.org").ParagraphEnd().bytes();
  // A walk that added -3 would step backwards through the chunk. It stops instead, so the address
  // behind the damaged token is not examined and the length stays as given.
  int32_t length = static_cast<int32_t>(damaged.size());
  DetectLinks(t.job, t.Chunk(damaged), &length);
  EXPECT_EQ(t.ChunkBytes(length), damaged);
}

}  // namespace
}  // namespace sectex::test
