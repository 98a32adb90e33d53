// Whole pages: their document information, the main content, the pages that
// must be refused or survived, the host's cancel, the fixtures of
// tests/corpus/html and, when SECTEX_CORPUS names the shared corpus, every
// page of it.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "readers/html/nesting_bound.h"
#include "tests/readers/html/html_test_kit.h"

namespace html_test {
namespace {

using docx_test::Dump;
using docx_test::DumpLines;
using docx_test::ReaderSession;
using docx_test::StreamResult;

// Runs whole pages through a ReaderSession and checks what surrounds the mapping of single
// elements: document properties, the choice of main content, size and nesting limits, cancelling,
// and complete files. A session is begun first, from bytes or from a path, and then read; the
// tests turn the tokens into dump lines and mostly count or filter these by how they begin.
// Repeated builds the oversized inputs. MeasureNesting is also tested on bare markup, since its
// figures can be worked out by hand.
std::string Repeated(const std::string &piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

// rfind with position 0 matches only at the start of a line. The prefix need not end at a word, so
// "style 1" also counts "style 10"; end it with a blank to rule that out.
size_t CountPrefix(const std::vector<std::string> &lines, const std::string &prefix) {
  size_t count = 0;
  for (const std::string &line : lines) count += line.rfind(prefix, 0) == 0 ? 1 : 0;
  return count;
}

// Properties are asked for right after the begin call, before any read. The title's blanks are
// collapsed, the meta name Description matches despite its capital, and og:title gives way to the
// title element.
TEST(HtmlDocument, TakesItsInformationFromTheHead) {
  ReaderSession session;
  ASSERT_EQ(session.BeginBytes(
                "<html lang=\"de-AT\"><head><title> The  page </title>"
                "<meta name=\"author\" content=\"Ann Author\"><meta name=\"Description\" content=\"About\">"
                "<meta name=\"keywords\" content=\"a, b\"><meta property=\"article:published_time\" "
                "content=\"2020-01-02T03:04:05Z\"><meta name=\"dcterms.modified\" content=\"2021-05-06\">"
                "<meta property=\"og:title\" content=\"Social\"></head><body>x</body></html>"),
            0);
  const std::pair<const char *, const char *> expected[] = {
      {"title", "The page"},      {"author", "Ann Author"}, {"description", "About"},
      {"keywords", "a, b"},       {"language", "de-AT"},    {"created", "2020-01-02T03:04:05Z"},
      {"modified", "2021-05-06"},
  };
  for (const auto &[name, value] : expected) EXPECT_EQ(session.Property(name), value) << name;
  // Without a title element the og:title serves as the title.
  ReaderSession untitled;
  ASSERT_EQ(untitled.BeginBytes("<meta property=\"og:title\" content=\"Social\"><p>x"), 0);
  EXPECT_EQ(untitled.Property("title"), "Social");
}

// --main-content keeps the main element, role="main" or the article, else
// the block with the most text outside links, and leaves navigation out.
TEST(HtmlDocument, KeepsOnlyTheMainContentWhenAsked) {
  // Read in full, this gives four text lines: Site, Home, the blank between the links, and Blog.
  // The footer adds one and the main paragraph another, which makes the six expected at the end of
  // the test.
  const std::string chrome =
      "<header><h1>Site</h1></header><nav><a href=\"/\">Home</a> <a href=\"/b\">Blog</a></nav>";
  const std::string footer = "<footer>Imprint</footer>";
  // The last copy ends in a blank that the reader drops at the end of the paragraph, so the
  // expected text is one character shorter than prose.
  const std::string prose = Repeated("Words of the story itself, told at length. ", 10);
  // The fourth page has no main element, role or article. Its first div holds text only inside
  // links, apart from blanks, so the div with the prose wins and keeps its short second paragraph
  // as well.
  const std::pair<std::string, std::string> cases[] = {
      {chrome + "<main><h2>Story</h2><p>Text</p></main>" + footer, "text \"Story\"\ntext \"Text\""},
      {chrome + "<div role=\"main\"><p>Text</p></div>" + footer, "text \"Text\""},
      {chrome + "<article><p>Text</p></article><aside>Ads</aside>" + footer, "text \"Text\""},
      {chrome +
           "<div><p><a href=\"/1\">Link one</a> <a href=\"/2\">Link two</a> <a "
           "href=\"/3\">three</a></p></div>"
           "<div class=\"c\"><p>" +
           prose + "</p><p>More.</p></div>" + footer,
       "text \"" + prose.substr(0, prose.size() - 1) + "\"\ntext \"More.\""},
      {chrome + "<p>Only text</p>" + footer, "text \"Only text\""},
  };
  for (const auto &[body, text] : cases) {
    SxReaderSettings settings{};
    settings.mainContent = 1;
    const PageRead read = ReadPage("<body>" + body + "</body>", &settings);
    ASSERT_EQ(read.begin, 0);
    // The line break goes in only between lines, so a page with one text line compares without a
    // leading break.
    std::string kept;
    for (const std::string &line : DumpLines(read.main.tokens)) {
      if (line.rfind("text ", 0) == 0) kept += (kept.empty() ? "" : "\n") + line;
    }
    EXPECT_EQ(kept, text) << body;
  }
  // Off by default: everything is read.
  EXPECT_EQ(
      CountPrefix(DumpLines(ReadPage("<body>" + chrome + "<main><p>Text</p></main>" + footer).main.tokens),
                  "text "),
      6u);
}

TEST(HtmlDocument, RefusesPagesBeyondItsLimits) {
  SxReaderSettings oneMiB{};
  oneMiB.maxParseMiB = 1;
  // The x's alone are one byte over 1 MiB, and the seven bytes of tags make it eight.
  const std::string big = "<p>" + std::string((1 << 20) + 1, 'x') + "</p>";
  EXPECT_EQ(ReadPage(big, &oneMiB).begin, SX_RERR_INPUT_TOO_LARGE);
  EXPECT_EQ(ReadPage(big).begin, 0);  // the default bound is far larger
  // Blocks and formatting elements both count towards the depth: 30000 open divs fail, and so do
  // 15000 pairs of b and i. The next test reads 5000 divs without an error.
  EXPECT_EQ(ReadPage(Repeated("<div>", 30000) + "x").begin, SX_RERR_PAGE_TOO_DEEP);
  EXPECT_EQ(ReadPage(Repeated("<b><i>", 15000) + "x").begin, SX_RERR_PAGE_TOO_DEEP);
  // Distinct formatting left open before each of many paragraphs: the
  // parser would copy all of it into every one (18 million elements).
  std::string copied;
  // The differing ids matter, because identical open elements are copied three times at most. Here
  // paragraph n gets n copies, and 1 + 2 + ... + 6000 is 18,003,000.
  for (int i = 0; i < 6000; ++i) copied += "<b id=" + std::to_string(i) + "><p>x";
  EXPECT_EQ(ReadPage(copied).begin, SX_RERR_PAGE_TOO_DEEP);
  SxReaderSettings unknown{};
  unknown.inputCharset = "x-unknown-charset";
  EXPECT_EQ(ReadPage("<p>x</p>", &unknown).begin, SX_RERR_CHARSET);
}

// Hostile and odd pages read to their end within the token rules.
TEST(HtmlDocument, SurvivesHostilePages) {
  // The binary case passes its length of 7, since a plain literal would end at its first zero
  // byte.
  const std::pair<const char *, std::string> cases[] = {
      {"empty", ""},
      {"binary", std::string("\0\x01\xFF<\0>\x80", 7)},
      {"nesting just under the bound", Repeated("<div>", 5000) + "x"},
      {"unclosed paragraphs and formatting", Repeated("<p><font color=red>line", 30000)},
      {"huge spans",
       "<table><tr><td colspan=\"99999999\" rowspan=\"0\">a</td><td colspan=\"-3\">b</td></tr>"
       "<tr><td rowspan=\"70000\">c</td></tr></table>"},
      {"a very wide table", "<table><tr>" + Repeated("<td>c</td>", 12000) + "</tr></table>"},
      {"nested tables", Repeated("<table><tr><td>", 2000) + "deep"},
      {"nested lists", Repeated("<ol><li>", 2000) + "deep"},
      {"many ids and links", Repeated("<a id=\"i\" href=\"#i\">x</a>", 20000)},
      {"a long attribute",
       "<a href=\"" + std::string(1 << 20, 'h') + "\">x</a><img src=\"" + std::string(1 << 20, 's') + "\">"},
      {"broken data addresses", "<img src=\"data:image/png;base64,@@@\"><img src=\"data:image/png,\">"},
      {"a note that refers to itself",
       "<aside id=\"n\" role=\"doc-footnote\"><a role=\"doc-noteref\" href=\"#n\">1</a></aside>"},
  };
  // Each page gets its own session, so no state carries over. The ASSERT ends the whole test,
  // while the EXPECTs let the remaining pages run.
  for (const auto &[what, page] : cases) {
    ReaderSession session;
    ASSERT_EQ(session.BeginBytes(page), 0) << what;
    const StreamResult result = session.ReadAll();
    EXPECT_EQ(result.error, 0) << what;
    EXPECT_EQ(result.chunkProblem, "") << what;
    const std::vector<std::string> lines = DumpLines(result.tokens);
    EXPECT_EQ(CountPrefix(lines, "error"), 0u) << what;
    // Every table opened must be closed again, even when the markup leaves thousands of nested
    // ones open.
    EXPECT_EQ(CountPrefix(lines, "table start"), CountPrefix(lines, "table end")) << what;
  }
}

TEST(HtmlDocument, BoundsNestingByTheMarkup) {
  // Tags inside scripts, comments and attribute values add nothing, and neither do unclosed p and
  // li elements, since the next one closes the one before it. In the first case the outer div, the
  // second inner div and the span make 3.
  const std::pair<std::string, size_t> cases[] = {
      {"<div><div></div><div><span>x</span></div></div>", 3},
      {Repeated("<p>para", 100), 0},
      {Repeated("<li>item", 100), 0},
      {"<div/><div/><div/>", 3},  // a slash does not close an HTML element
      {"<script>" + Repeated("<div>", 50) + "</script><div>", 1},
      {"<!-- <div><div> --><div>", 1},
      {"<div title=\"<div><div>\">", 1},
      {"<p><b>a<p><b>b<p><b>c", 1},  // formatting is closed at the next block
  };
  for (const auto &[markup, bound] : cases) EXPECT_EQ(html::MeasureNesting(markup).depth, bound) << markup;
  // Formatting left open is copied into every later block; of identical
  // elements three at most.
  const std::pair<std::string, uint64_t> reopened[] = {
      {"<b><i><p>a<p>b</i><p>c", 5},
      {Repeated("<font color=red><p>x", 10), 1 + 2 + 3 * 8},  // 1, 2, then 3 in each paragraph
      {"<b>bold</b><p>a<p>b", 0},
  };
  for (const auto &[markup, copies] : reopened)
    EXPECT_EQ(html::MeasureNesting(markup).reopened, copies) << markup;
}

// Shared between the test and the callback, and it outlives the test; the test therefore sets it
// to false before use.
std::atomic<bool> gCancelled{false};
int32_t Cancelled(sx_word *) { return gCancelled ? 1 : 0; }

// The host's cancel fails the next read at once, and the stream stays failed.
TEST(HtmlDocument, ACancelFailsTheNextRead) {
  gCancelled = false;
  ReaderSession session(0, nullptr, 0, &Cancelled);
  ASSERT_EQ(session.BeginBytes(Repeated("<p>A paragraph of the long page.</p>", 5000)), 0);
  // This read must stop short of the page's end, or the cancel would have nothing left to
  // interrupt.
  ASSERT_EQ(session.ReadAll(4096, 1).error, 0);
  gCancelled = true;
  const StreamResult rest = session.ReadAll();
  EXPECT_EQ(rest.error, SX_RERR_IO);
  // No chunk may come out between the cancel and the error.
  EXPECT_EQ(rest.chunks, 0);
  gCancelled = false;
  // The flag is down again here, so this error comes from the stream's own state and not from the
  // callback.
  EXPECT_EQ(session.ReadAll().error, SX_RERR_IO);
}

// The fixtures: a right-to-left page and an XHTML chapter of a book.
TEST(HtmlDocument, ReadsTheFixtures) {
  // The build has to define HTML_FIXTURES as the path of the fixture directory.
  const std::filesystem::path fixtures = HTML_FIXTURES;
  {
    ReaderSession session;
    ASSERT_EQ(session.Begin((fixtures / "readability__rtl-1_source.html").string()), 0);
    const std::vector<std::string> lines = DumpLines(session.ReadAll().tokens);
    EXPECT_EQ(session.Property("title"), "RTL Test");
    // Style numbers follow the order in which the reader sends its styles: p is 1 and h1 is 2.
    EXPECT_EQ(CountPrefix(lines, "style 2"), 1u);            // the one h1
    EXPECT_EQ(CountPrefix(lines, "pformat 0 0 0 rtl"), 4u);  // the root's direction, in every paragraph
    EXPECT_EQ(CountPrefix(lines, "text "), 4u);
  }
  {
    ReaderSession session;
    ASSERT_EQ(session.Begin((fixtures / "epub.js__chapter1.xhtml").string()), 0);
    const std::vector<std::string> lines = DumpLines(session.ReadAll().tokens);
    EXPECT_EQ(CountPrefix(lines, "style 2"), 1u);
    EXPECT_EQ(CountPrefix(lines, "style 1"), 17u);  // its paragraphs
  }
  {
    ReaderSession session;
    ASSERT_EQ(session.Begin((fixtures / "readability__invalid-attributes_source.html").string()), 0);
    const std::string dump = Dump(session.ReadAll().tokens, {"charset", "pformat"});
    EXPECT_EQ(dump, "style 1\ntext \"Lorem ipsum dolor sit amet, consectetur adipiscing elit.\"\nend");
  }
}

// Every page of the shared corpus reads to its end, notes included.
TEST(HtmlCorpus, EveryPageReads) {
  const char *root = std::getenv("SECTEX_CORPUS");
  // root is tested for null first, because a path must not be built from a null pointer.
  if (!root || !std::filesystem::is_directory(std::filesystem::path(root) / "html")) {
    GTEST_SKIP() << "SECTEX_CORPUS does not name the shared corpus: the HTML corpus check is SKIPPED";
  }
  int read = 0;
  for (const auto &entry : std::filesystem::directory_iterator(std::filesystem::path(root) / "html")) {
    const std::string name = entry.path().filename().string();
    // Adds the file name to every failure below, including those of the ASSERTs, which carry no
    // message of their own.
    SCOPED_TRACE(name);
    ReaderSession session;
    ASSERT_EQ(session.Begin(entry.path().string()), 0);
    const StreamResult main = session.ReadAll();
    ASSERT_EQ(main.error, 0);
    EXPECT_EQ(main.chunkProblem, "");
    const std::vector<std::string> lines = DumpLines(main.tokens);
    EXPECT_GT(CountPrefix(lines, "text "), 0u);
    for (const char *kind : {"note0 ", "note1 "}) {
      const size_t notes = CountPrefix(lines, kind);
      // Notes are numbered from 1 without gaps within each kind, so the count of note lines in the
      // main stream is also the last id.
      for (size_t id = 1; id <= notes; ++id) {
        // The fifth character of kind is its digit: "note1 " gives '1' - '0' = 1, the kind of
        // sub-stream to read.
        const StreamResult note = session.ReadSubStream(kind[4] - '0', static_cast<int32_t>(id));
        EXPECT_EQ(note.error, 0) << kind << id;
      }
    }
    ++read;
  }
  // Keeps an empty or nearly empty directory from passing, as the loop alone would then check
  // little or nothing.
  EXPECT_GE(read, 30);
}

}  // namespace
}  // namespace html_test
