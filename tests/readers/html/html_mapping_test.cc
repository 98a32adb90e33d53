// What each construct of a web page becomes, on pages written for the test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/readers/html/html_test_kit.h"

namespace html_test {
namespace {

// Compares the token dump of small pages with the exact lines expected, so that a change in how an
// element is mapped shows up as a differing line. The table of cases goes through BodyDump, which
// gives the dump of one body's markup. The other tests read pages themselves to look at what the
// table leaves out: the list of styles, the paragraph formats and the cutting of long text. Style
// numbers in all the dumps depend on the order that the first test pins down.
struct MappingCase {
  const char *what;
  const char *body;
  const char *tokens;
};

// Style numbers follow the order the reader sends its styles in.
TEST(HtmlReader, SendsOneStylePerBlockElementNamedByItsTag) {
  const PageRead read = ReadPage("<p>x</p>");
  ASSERT_EQ(read.begin, 0);
  // A style's number is its place in this list counted from 1: p is 1, h1 is 2, pre is 8, li is
  // 10, td is 11, th is 12 and dd is 16. Putting a name in the middle shifts the numbers after it
  // and with them the expected dumps below.
  const std::vector<std::string> expected = {"p",       "h1",         "h2",         "h3", "h4", "h5",
                                             "h6",      "pre",        "blockquote", "li", "td", "th",
                                             "caption", "figcaption", "dt",         "dd"};
  EXPECT_EQ(read.styles, expected);
}

// In tables, a cell line gives the columns it spans and, where needed, its rows. A place covered
// from above still gets a cell, with rows 0, so that each row fills the grid. A span is cut to the
// rows that exist: rowspan 9 in a table of two rows becomes rows 2. The column count after "table
// start" includes spans: A plus B across two columns make 3.
TEST(HtmlReader, MapsEachConstruct) {
  // Lists: each ol or ul gets a number of its own, and a nested one also gets the next level. A
  // reversed list counts down to 1, so two items start at 2. Links: each accepted address takes
  // the next link number, while a refused one leaves its text to join the text around it, as in "
  // js file ". Only an id that some link points to gives a target line. Pictures: sizes are in
  // twips, 15 to a pixel, so 100 by 50 becomes 1500x750.
  const MappingCase cases[] = {
      {"headings, blanks collapsed, formatting nested, a line break",
       "<h1>Title</h1><p>  Some   <b>bold <i>both</i></b> text<br> next </p>",
       "style 2\ntext \"Title\"\nend\nstyle 1\ntext \"Some \"\n+b\ntext \"bold \"\n+i\ntext "
       "\"both\"\n-b\n-i\n"
       "text \" text\"\nbr\ntext \"next\"\nend"},
      {"every heading level", "<h3>c</h3><h6>f</h6>", "style 4\ntext \"c\"\nend\nstyle 7\ntext \"f\"\nend"},
      {"text outside any paragraph, and a paragraph inside a heading", "loose <h2><p>in</p></h2>",
       "style 1\ntext \"loose\"\nend\nstyle 1\ntext \"in\"\nend"},
      {"ordered lists: type, start, value, reversed; nested bullets",
       "<ol type=\"a\" start=\"3\"><li>c</li><li value=\"7\">g</li></ol><ol "
       "reversed><li>x</li><li>y</li></ol>"
       "<ul><li>a<ul><li>b</li></ul></li></ul>",
       "style 10\nlist 0 ordered 1 \"c.\" format 2 number 3\ntext \"c\"\nend\n"
       "style 10\nlist 0 ordered 1 \"g.\" format 2 number 7\ntext \"g\"\nend\n"
       "style 10\nlist 0 ordered 2 \"2.\" format 1 number 2\ntext \"x\"\nend\n"
       "style 10\nlist 0 ordered 2 \"1.\" format 1 number 1\ntext \"y\"\nend\n"
       "style 10\nlist 0 bullet 3 \"•\" format 6 number 0\ntext \"a\"\nend\n"
       "style 10\nlist 1 bullet 4 \"◦\" format 6 number 0\ntext \"b\"\nend"},
      {"roman numbers, and a start far beyond any list",
       "<ol type=\"I\" start=\"4\"><li>iv</li></ol><ol start=\"99999999999\"><li>big</li></ol>",
       "style 10\nlist 0 ordered 1 \"IV.\" format 5 number 4\ntext \"iv\"\nend\n"
       "style 10\nlist 0 ordered 2 \"1000000.\" format 1 number 1000000\ntext \"big\"\nend"},
      {"a table: caption, header row, column and row spans",
       "<table><caption>Cap</caption><thead><tr><th>A</th><th colspan=\"2\">B</th></tr></thead>"
       "<tr><td rowspan=\"2\">x</td><td>y</td><td>z</td></tr><tr><td colspan=\"2\">w</td></tr></table>",
       "style 13\ntext \"Cap\"\nend\ntable start 3\nrow header\ncell 1\nstyle 12\ntext \"A\"\nend\n/cell\n"
       "cell 2\nstyle 12\ntext \"B\"\nend\n/cell\n/row\nrow\ncell 1 rows 2\nstyle 11\ntext "
       "\"x\"\nend\n/cell\n"
       "cell 1\nstyle 11\ntext \"y\"\nend\n/cell\ncell 1\nstyle 11\ntext \"z\"\nend\n/cell\n/row\n"
       "row\ncell 1 rows 0\n/cell\ncell 2\nstyle 11\ntext \"w\"\nend\n/cell\n/row\ntable end"},
      {"a covered cell at a row's end, a bordered table, a rowspan past the last row",
       "<table border=\"1\"><tr><td>a</td><td rowspan=\"9\">b</td></tr><tr><td>c</td></tr></table>",
       "table start 2 bordered\nrow\ncell 1 bordered\nstyle 11\ntext \"a\"\nend\n/cell\n"
       "cell 1 rows 2 bordered\nstyle 11\ntext \"b\"\nend\n/cell\n/row\nrow\ncell 1 bordered\nstyle 11\n"
       "text \"c\"\nend\n/cell\ncell 1 rows 0\n/cell\n/row\ntable end"},
      {"a caption after the first row is a row across the table",
       "<table><tr><td>a</td><td>b</td></tr><caption>late</caption></table>",
       "table start 2\nrow\ncell 1\nstyle 11\ntext \"a\"\nend\n/cell\ncell 1\nstyle 11\ntext "
       "\"b\"\nend\n/cell\n"
       "/row\nrow\ncell 2\nstyle 13\ntext \"late\"\nend\n/cell\n/row\ntable end"},
      {"a table without cells is no table", "<table><caption>Only</caption></table>",
       "style 13\ntext \"Only\"\nend"},
      {"links through the allow-list; internal links and their targets",
       "<p><a href=\"https://e.org/a\">web</a> <a href=\"javascript:alert(1)\">js</a> "
       "<a href=\"file:///etc/passwd\">file</a> <a href=\"mailto:a@b.c\">mail</a> "
       "<a href=\"rel/page.html\">rel</a> <a href=\"#s2\">in</a></p><h2 id=\"s2\">Two</h2><p "
       "id=\"unlinked\">x</p>",
       "style 1\nlink 0\ntext \"web\"\n/link\ntext \" js file \"\nlink 1\ntext \"mail\"\n/link\ntext \" \"\n"
       "link 2\ntext \"rel\"\n/link\ntext \" \"\nlink 3\ntext \"in\"\n/link\nend\n"
       "style 3\ntarget 3 \"s2\"\ntext \"Two\"\nend\nstyle 1\ntext \"x\"\nend"},
      {"a link around blocks starts again in each paragraph",
       "<a href=\"https://e.org/\"><p>one</p><p>two</p></a>",
       "style 1\nlink 0\ntext \"one\"\nend\nstyle 1\nlink 0\ntext \"two\"\nend"},
      {"pre keeps blanks, line breaks and tabs; quotation; rule",
       "<pre>a  b\n\tc</pre><blockquote><p>quoted</p></blockquote><hr>",
       "style 8\ntext \"a  b\"\nbr\ntab\ntext \"c\"\nend\nstyle 9\ntext \"quoted\"\nend\nstyle 1\nbreak "
       "rule\nend"},
      {"scripts, styles, templates, hidden elements, comments and form controls are dropped",
       "<p>a<script>no()</script><style>p{}</style><template>t</template><noscript>n</noscript>"
       "<span hidden>h</span><span aria-hidden=\"true\">h</span><span style=\"display: none\">h</span>"
       "<!-- c --><button>b</button><select><option>o</option></select><textarea>t</textarea>z</p>",
       "style 1\ntext \"az\"\nend"},
      {"pictures: beside the page, remote ones as links, data: ones decoded, others left out",
       "<p><img src=\"pic.png\" width=\"100\" height=\"50\" alt=\" Pic \"><img src=\"https://e.org/i.png\" "
       "alt=\"remote\"><img src=\"../up.png\"><img src=\"/abs.png\"><img src=\"C:\\x.png\">"
       "<img src=\"data:image/png;base64,iVBORw0KGgo=\" alt=\"d\"><img src=\"data:text/html,<b>\"></p>",
       "style 1\nimage \"pic.png\" 1500x750 flags=0 alt=\"Pic\"\nlink 0\ntext \"remote\"\n/link\n"
       "image \"image-1.png\" 0x0 flags=2 alt=\"d\"\nend"},
      {"ruby, strike, underline, subscript, superscript, right to left",
       "<p><ruby>漢<rp>(</rp><rt>kan</rt><rp>)</rp></ruby> <s>old</s> <u>u</u> H<sub>2</sub>O x<sup>2</sup> "
       "<bdi dir=\"rtl\">ب</bdi></p>",
       "style 1\ninline 1\ntext \"漢\"\ninline 2\ntext \"kan\"\ninline 3\ntext \" \"\n+s\ntext \"old\"\n-s\n"
       "text \" \"\n+u\ntext \"u\"\n-u\ntext \" H\"\n+sub\ntext \"2\"\n-sub\ntext \"O x\"\n+sup\ntext \"2\"\n"
       "-sup\ntext \" \"\n+rtl\ntext \"ب\"\nend"},
      {"definition lists, figures and their captions",
       "<dl><dt>Term</dt><dd>Def</dd></dl><figure><img src=\"f.png\"><figcaption>Fig</figcaption></figure>",
       "style 15\ntext \"Term\"\nend\nstyle 16\ntext \"Def\"\nend\nstyle 1\nimage \"f.png\" 0x0 flags=0 "
       "alt=\"\"\n"
       "end\nstyle 14\ntext \"Fig\"\nend"},
      {"mis-nested and unclosed tags are read as browsers read them", "<p><b>one<i>two</b>three</i><p>four",
       "style 1\n+b\ntext \"one\"\n+i\ntext \"two\"\n-b\ntext \"three\"\nend\nstyle 1\n-i\ntext "
       "\"four\"\nend"},
  };
  // The whole dump is compared, so one extra, missing or reordered token fails the case.
  // Formatting that is still open at the end of a paragraph goes on into the next: in the last
  // case i is left on after "three" and is switched off before "four".
  for (const MappingCase &c : cases) EXPECT_EQ(BodyDump(c.body), c.tokens) << c.what;
}

// Indents, alignment and direction travel in the paragraph format.
TEST(HtmlReader, GivesBlocksTheirFormat) {
  // Each blockquote indents by 720, so the inner one stands at 1440. The alignment is 1 for
  // centred and 2 for right. The last paragraph sets nothing and must come out as all zeros, which
  // shows that no format leaks from the paragraphs before it.
  const PageRead read = ReadPage(
      "<body><blockquote><blockquote>deep</blockquote></blockquote><p dir=\"rtl\" align=\"center\">r</p>"
      "<p style=\"text-align: right\">right</p><p>plain</p></body>");
  ASSERT_EQ(read.begin, 0);
  // With the other kinds skipped, one pformat line per paragraph is left, in page order.
  EXPECT_EQ(docx_test::Dump(read.main.tokens, {"charset", "style", "text", "end"}),
            "pformat 0 1440 0\npformat 0 0 1 rtl\npformat 0 0 2\npformat 0 0 0");
}

// A long text is cut into runs that fit a chunk, on character boundaries,
// and every chunk the reader hands out ends on a token.
TEST(HtmlReader, CutsLongTextAndSmallChunksOnBoundaries) {
  std::string text;
  // é takes two bytes in UTF-8, so each piece is 4 bytes and the whole is 12000; a cut that only
  // counted bytes could fall inside an é.
  for (int i = 0; i < 3000; ++i) text += "éa ";
  // The same page is read with a small and a larger chunk limit, and the joined text must not
  // depend on it.
  for (const int32_t max : {4096, 16384}) {
    docx_test::ReaderSession session;
    ASSERT_EQ(session.BeginBytes("<p>" + text + "</p>"), 0);
    const docx_test::StreamResult result = session.ReadAll(max);
    EXPECT_EQ(result.chunkProblem, "");
    std::string joined;
    for (const std::string &line : docx_test::DumpLines(result.tokens)) {
      // Takes the content between the quotes: six characters go at the front and one at the end.
      if (line.rfind("text ", 0) == 0) joined += line.substr(6, line.size() - 7);
    }
    // The reader drops the blank at the end of the paragraph, so it is taken off before comparing,
    // which leaves 11999 bytes. It is put back below, because the next round builds its page from
    // text again.
    text.pop_back();
    // EXPECT_TRUE with the two sizes keeps a failure readable; EXPECT_EQ would print both long
    // texts.
    EXPECT_TRUE(joined == text) << max << ": " << joined.size() << " bytes of " << text.size();
    text += ' ';
  }
}

}  // namespace
}  // namespace html_test
