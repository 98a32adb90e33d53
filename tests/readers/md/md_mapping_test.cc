// What each Markdown construct becomes, on documents written for the test.
#include <gtest/gtest.h>

#include <string>

#include "tests/readers/reader_harness.h"
#include "tests/readers/token_dump.h"

namespace md_test {
namespace {

using docx_test::Dump;
using docx_test::ReaderSession;
using docx_test::StreamResult;

// Reads small Markdown texts through the reader and compares the tokens, dumped as text, with the
// expected dump as a whole. Rows of kCases reach the test body as gtest parameters, and the body
// passes the row's markdown to BodyDump. That function opens a new session for every call, so the
// numbers of styles, lists, links and notes start afresh in each row and no row depends on
// another.
std::string BodyDump(const std::string &markdown) {
  ReaderSession session;
  // EXPECT is used because the ASSERT macros return without a value and so do not compile in a
  // function that returns a string. After a failure the code goes on to read and dump.
  EXPECT_EQ(session.BeginBytes(markdown), 0);
  // This reads the main stream alone. Footnote text lies in sub-streams, so the footnote row
  // expects "note0 1" where a note is cited but not the note's own words.
  const StreamResult main = session.ReadAll();
  // The result carries tokens beside its error, so a dump that matches would not by itself show
  // that the read ended well. This also covers the empty document, which must read without error.
  EXPECT_EQ(main.error, 0);
  EXPECT_EQ(main.chunkProblem, "");
  return Dump(main.tokens, {"charset"});
}

struct Case {
  // Becomes part of the gtest name, so it must be unique in the table and hold just letters,
  // digits or underscores, with no blanks.
  const char *name;
  const char *markdown;
  // Links and targets share numbers, given per address or anchor name at its first mention. In
  // HeadingsTakeGitHubAnchors the first "A b" is target 0 "a-b"; the link to #a-b-1 then takes 1,
  // which the second "A b" repeats as its target. Names already taken push the suffix on: "A, b!"
  // gets "a-b-2", the heading "a-b-1" gets "a-b-1-1", and since {#a-b-3} is claimed explicitly,
  // the last "A b" ends as "a-b-4".
  const char *dump;
};

// Style numbers in the order the reader sends its styles: 1 Normal, 2 Quote,
// 3 Code, 4-9 Heading 1-6, then one "Code LANGUAGE" per fence language.
const Case kCases[] = {
    {"AtxAndSetextHeadingsAreSections", "# One\n\nText\n\nTwo\n---\n\n###### Six ######\n",
     "style 4\noutline 1\ntext \"One\"\ntarget 0 \"one\"\nend\nstyle 1\ntext \"Text\"\nend\n"
     "style 5\noutline 2\ntext \"Two\"\ntarget 1 \"two\"\nend\nstyle 9\noutline 6\ntext \"Six\"\ntarget 2 "
     "\"six\"\nend"},
    {"HeadingsInQuotesAndListsAreNot", "> # Quoted\n\n- ## Listed\n",
     "style 2\ntext \"Quoted\"\ntarget 0 \"quoted\"\nend\nstyle 1\nlist 0 bullet 1 \"\xE2\x80\xA2\" format 6 "
     "number 0\ntext \"Listed\"\ntarget 1 \"listed\"\nend"},
    {"EmphasisStrongStrikeAndCode", "a *b* **c** ~~d~~ `e *f*`\n",
     "style 1\ntext \"a \"\n+i\ntext \"b\"\n-i\ntext \" \"\n+b\ntext \"c\"\n-b\ntext \" \"\n+s\ntext "
     "\"d\"\n-s\n"
     "text \" e *f*\"\nend"},
    {"SoftAndHardLineBreaks", "one\ntwo  \nthree\\\nfour\n",
     "style 1\ntext \"one two\"\nbr\ntext \"three\"\nbr\ntext \"four\"\nend"},
    {"FencedCodeKeepsLinesAndLanguage", "```rust ignore\nfn main() {\n\n    x\n}\n```\n",
     "style 10\ntext \"fn main() {\"\nbr\nbr\ntext \"    x\"\nbr\ntext \"}\"\nend"},
    {"IndentedCode", "    a  *b*\n    c\n", "style 3\ntext \"a  *b*\"\nbr\ntext \"c\"\nend"},
    {"NestedAndNumberedLists", "3. three\n   - deep\n4. four\n\n* [ ] open\n* [x] done\n",
     "style 1\nlist 0 ordered 1 \"3.\" format 1 number 3\ntext \"three\"\nend\nstyle 1\nlist 1 bullet 2 "
     "\"\xE2\x80\xA2\" format 6 number 0\ntext \"deep\"\nend\n"
     "style 1\nlist 0 ordered 1 \"4.\" format 1 number 4\ntext \"four\"\nend\n"
     "style 1\nlist 0 bullet 3 \"\xE2\x80\xA2\" format 6 number 0\ntext \"\xE2\x98\x90 open\"\nend\n"
     "style 1\nlist 0 bullet 3 \"\xE2\x80\xA2\" format 6 number 0\ntext \"\xE2\x98\x92 done\"\nend"},
    {"TablesWithAlignment", "| a | b |\n|:-:|--:|\n| 1 |\n",
     "table start 2 bordered\nrow header\ncell 1\npformat 0 0 1\nstyle 1\ntext \"a\"\nend\n/cell\ncell "
     "1\npformat 0 0 2\nstyle 1\n"
     "text \"b\"\nend\n/cell\n/row\nrow\ncell 1\npformat 0 0 1\nstyle 1\ntext \"1\"\nend\n/cell\ncell 1\n"
     "pformat 0 0 2\nstyle 1\nend\n/cell\n/row\ntable end"},
    {"LinksReferenceLinksAndAutolinks",
     "[a](https://a.example/x?y=1&amp;z) [b][r] <https://c.example> www.d.example\n\n[r]: "
     "https://b.example\n",
     "style 1\nlink 0\ntext \"a\"\n/link\ntext \" \"\nlink 1\ntext \"b\"\n/link\ntext \" \"\nlink 2\n"
     "text \"https://c.example\"\n/link\ntext \" \"\nlink 3\ntext \"www.d.example\"\n/link\nend"},
    {"PicturesBesideTheDocumentOnly",
     "![a](img/p%20q.png) ![b](./c.png) ![r](https://x.example/i.png) ![up](../secret.png) "
     "![root](/etc/p.png) ![e](%2e%2e/x.png) ![f](file:x.png)\n",
     "style 1\nimage \"img/p q.png\" 0x0 flags=0 alt=\"a\"\ntext \" \"\nimage \"c.png\" 0x0 flags=0 "
     "alt=\"b\"\n"
     "text \" \"\nlink 0\ntext \"r\"\n/link\ntext \" up root e f\"\nend"},
    {"RawHtmlStaysText", "<div onclick=\"x\">\n<b>hi</b>\n</div>\n\nan <i>inline</i> tag\n",
     "style 1\ntext \"<div onclick=\"x\">\"\nbr\ntext \"<b>hi</b>\"\nbr\ntext \"</div>\"\nend\n"
     "style 1\ntext \"an <i>inline</i> tag\"\nend"},
    {"MathAndTemplatingStayText", "$a*b*c$ and $$x_1$$ {{< note >}} {% raw %}\n",
     "style 1\ntext \"$a*b*c$ and $$x_1$$ {{< note >}} {% raw %}\"\nend"},
    {"EntitiesAndRule", "&copy; &#x1F600; &bogus;\n\n***\n",
     "style 1\ntext \"\xC2\xA9 \xF0\x9F\x98\x80 &bogus;\"\nend\nstyle 1\nbreak rule\nend"},
    {"CrlfLineEnds", "# A\r\n\r\nb\r\nc\r\n",
     "style 4\noutline 1\ntext \"A\"\ntarget 0 \"a\"\nend\nstyle 1\ntext \"b c\"\nend"},
    {"FootnoteReferencesAreNotes", "x[^a] y[^B] z[^a] `[^a]` [^none]\n\n[^b]: B\n[^a]: A\n",
     "style 1\ntext \"x\"\nnote0 1\ntext \" y\"\nnote0 2\ntext \" z\"\nnote0 1\ntext \" [^a] [^none]\"\nend"},
    {"FrontMatterIsNotText", "---\ntitle: T\n---\n# H\n",
     "style 4\noutline 1\ntext \"H\"\ntarget 0 \"h\"\nend"},
    {"AnchorsAreLinkTargets", "# <a id=\"top\"></a>Top\n\n[up](#top) <a name='x'>kept</a> <a id=\"y\">\n",
     "style 4\noutline 1\ntarget 0 \"top\"\ntext \"Top\"\ntarget 0 \"top\"\nend\nstyle 1\nlink 0\ntext "
     "\"up\"\n/link\n"
     "text \" <a name='x'>kept</a> <a id=\"y\">\"\nend"},
    {"ExplicitHeadingIds", "# Intro {#intro}\n\n## Not {an id}\n",
     "style 4\noutline 1\ntext \"Intro\"\ntarget 0 \"intro\"\nend\nstyle 5\noutline 2\ntext \"Not {an "
     "id}\"\ntarget 1 \"not-an-id\"\nend"},
    {"HeadingsTakeGitHubAnchors",
     "# A b\n\n[x](#a-b-1) [y](#%C3%A9t%C3%A9)\n\n## A b\n\n> # A, b!\n\n# a-b-1\n\n# \xC3\x89t\xC3\xA9\n\n# "
     "!\n\n#"
     " ?\n\n# Own {#a-b-3}\n\n# A b\n",
     "style 4\noutline 1\ntext \"A b\"\ntarget 0 \"a-b\"\nend\nstyle 1\nlink 1\ntext \"x\"\n/link\ntext "
     "\" \"\nlink 2\ntext \"y\"\n/link\nend\nstyle 5\noutline 2\ntext \"A b\"\ntarget 1 "
     "\"a-b-1\"\nend\nstyle "
     "2\ntext \"A, b!\"\ntarget 3 \"a-b-2\"\nend\nstyle 4\noutline 1\ntext \"a-b-1\"\ntarget 4 "
     "\"a-b-1-1\"\nend\nstyle 4\noutline 1\ntext \"\xC3\x89t\xC3\xA9\"\ntarget 2 "
     "\"\xC3\xA9t\xC3\xA9\"\nend\nstyle "
     "4\noutline 1\ntext \"!\"\nend\nstyle 4\noutline 1\ntext \"?\"\ntarget 6 \"-1\"\nend\nstyle 4\noutline "
     "1\ntext \"Own\"\ntarget 7 \"a-b-3\"\nend\nstyle 4\noutline 1\ntext \"A b\"\ntarget 8 \"a-b-4\"\nend"},
    {"EmptyDocument", "", ""},
};

// Holds no state; it ties TEST_P to Case as the parameter type.
class MdMapping : public testing::TestWithParam<Case> {};

// One side is a std::string, so the contents are compared, not pointers. One extra, missing or
// reordered token fails the row.
TEST_P(MdMapping, Tokens) { EXPECT_EQ(BodyDump(GetParam().markdown), GetParam().dump); }

// ValuesIn copies the rows, but their pointers lead to string literals, which live as long as the
// program. A new row in kCases becomes a test without further changes.
INSTANTIATE_TEST_SUITE_P(Constructs, MdMapping, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case> &info) {
                           // Gives names such as Constructs/MdMapping.Tokens/EmptyDocument.
                           // Without it gtest would use the row's index, which shifts when a row
                           // is inserted.
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace md_test
