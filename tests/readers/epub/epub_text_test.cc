// The text of books: each spine item walked into one stream, links between
// items, pictures by their package path, notes, and where the outline
// entries select their headings.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/readers/epub/epub_builder.h"
#include "tests/readers/reader_harness.h"
#include "tests/readers/token_dump.h"

namespace epub_test {
namespace {

using docx_test::Dump;
using docx_test::DumpLines;
using docx_test::ReaderSession;
using docx_test::StreamResult;

const std::vector<std::string> kSkip = {"charset", "pformat", "font"};

// Style numbers as the harness answers them, in the web reader's order.
constexpr int kParagraph = 1, kHeading1 = 2, kHeading2 = 3;

std::string Style(int number) { return "style " + std::to_string(number); }

std::string Stream(const EpubBook &book) {
  ReaderSession session;
  EXPECT_EQ(session.BeginBytes(BookBytes(book)), 0);
  const StreamResult result = session.ReadAll();
  EXPECT_EQ(result.error, 0);
  EXPECT_EQ(result.chunkProblem, "");
  return Dump(result.tokens, kSkip);
}

std::string Lines(const std::vector<std::string> &lines) {
  std::string joined;
  for (const std::string &line : lines) joined += (joined.empty() ? "" : "\n") + line;
  return joined;
}

TEST(EpubText, BooksAsOneStream) {
  struct Case {
    const char *what;
    EpubBook book;
    std::string expected;
  };
  std::vector<Case> cases;
  {
    // Headings that land where the table of contents says, one level apart
    // from its entries, make the sections themselves: no outline is sent.
    EpubBook book;
    book.chapters = {{"a.xhtml", "<h1>A</h1><p>Go <a href=\"b.xhtml#x\">there</a>.</p>"},
                     {"b.xhtml",
                      "<h1 id=\"x\">B</h1><p>Back <a href=\"a.xhtml\">home</a>"
                      "<img src=\"p.png\" alt=\"P\"/><img src=\"../../p.png\"/><img src=\"gone.png\"/></p>"}};
    book.extra["OEBPS/p.png"] = "png";
    book.nav = R"(<li><a href="a.xhtml">A</a></li><li><a href="b.xhtml#x">B</a></li>)";
    cases.push_back({"links between items, pictures by package path", book,
                     Lines({"target 0 \"a.xhtml\"",
                            Style(kHeading1),
                            "text \"A\"",
                            "end",
                            Style(kParagraph),
                            "text \"Go \"",
                            "link 1",
                            "text \"there\"",
                            "/link",
                            "text \".\"",
                            "end",
                            Style(kHeading1),
                            "target 1 \"x\"",
                            "text \"B\"",
                            "end",
                            Style(kParagraph),
                            "text \"Back \"",
                            "link 0",
                            "text \"home\"",
                            "/link",
                            "image \"OEBPS/p.png\" 0x0 flags=2 alt=\"P\"",
                            "end"})});
  }
  {
    // A chapter title styled as a paragraph: the table of contents makes the
    // sections. h1-h6 take the paragraph style; a heading the entries leave
    // out becomes an entry below the last one, and a heading an entry
    // selects becomes an entry of that level titled as the book shows it.
    EpubBook book;
    book.chapters = {{"a.xhtml", "<p class=\"chapter\">One</p><h3>Aside</h3>"},
                     {"b.xhtml", "<div id=\"t\"><h1>Two  words</h1></div>"}};
    book.nav = R"(<li><a href="a.xhtml">Chapter One</a></li><li><a href="b.xhtml#t">Chapter Two</a></li>)";
    cases.push_back({"titles as paragraphs", book,
                     Lines({"entry 0 \"Chapter One\"", "entry 0 \"Chapter Two\"", Style(kParagraph),
                            "select 1", "text \"One\"", "end", "entry 1 \"Aside\"", Style(kParagraph),
                            "select 3", "text \"Aside\"", "end", "entry 0 \"Two words\"", Style(kParagraph),
                            "select 4", "text \"Two words\"", "end"})});
  }
  {
    // Chapters written as h2 under a table of contents of one level count as h1.
    EpubBook book;
    book.chapters = {{"a.xhtml", "<h2>One</h2><h3>Sub</h3><p>x</p>"}};
    book.nav = R"(<li><a href="a.xhtml">One</a></li>)";
    cases.push_back({"headings one level down", book,
                     Lines({Style(kHeading1), "text \"One\"", "end", Style(kHeading2), "text \"Sub\"", "end",
                            Style(kParagraph), "text \"x\"", "end"})});
  }
  {
    // Chapters under a part title that links nowhere keep their own levels.
    EpubBook book;
    book.chapters = {{"a.xhtml", "<h1>One</h1>"}};
    book.nav = R"(<li><span>Part</span><ol><li><a href="a.xhtml">One</a></li></ol></li>)";
    cases.push_back(
        {"chapters under an unlinked part", book, Lines({Style(kHeading1), "text \"One\"", "end"})});
  }
  {
    // Reading order: linear items first, the navigation document left out.
    EpubBook book;
    book.chapters = {{"notes.xhtml", "<p>Notes</p>", "linear=\"no\""}, {"a.xhtml", "<p>A</p>"}};
    book.nav = R"(<li><a href="a.xhtml">A</a></li>)";
    book.navInSpine = true;
    cases.push_back({"reading order", book,
                     Lines({"entry 0 \"A\"", Style(kParagraph), "select 1", "text \"A\"", "end",
                            Style(kParagraph), "text \"Notes\"", "end"})});
  }
  {
    // Ids that two documents share: each target keeps a name of its own.
    EpubBook book;
    book.chapters = {{"a.xhtml", "<p id=\"x\">A <a href=\"b.xhtml#x\">b</a> <a href=\"#x\">a</a></p>"},
                     {"b.xhtml", "<p id=\"x\">B</p>"}};
    cases.push_back({"shared ids", book,
                     Lines({Style(kParagraph), "target 0 \"a-x\"", "text \"A \"", "link 1", "text \"b\"",
                            "/link", "text \" \"", "link 0", "text \"a\"", "/link", "end", Style(kParagraph),
                            "target 1 \"b-x\"", "text \"B\"", "end"})});
  }
  {
    // Links that leave the book, or lead to a file that is no page of it,
    // keep their text; addresses on the web stay links.
    EpubBook book;
    book.chapters = {{"a.xhtml",
                      "<p><a href=\"../../etc/passwd\">up</a> <a href=\"style.css\">css</a> "
                      "<a href=\"https://example.com/\">web</a> <a href=\"file:///etc\">file</a></p>"}};
    cases.push_back({"links out of the book", book,
                     Lines({Style(kParagraph), "text \"up css \"", "link 0", "text \"web\"", "/link",
                            "text \" file\"", "end"})});
  }
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Stream(c.book), c.expected);
  }
}

// Notes marked with epub:type become the references of sub-streams,
// numbered across the whole book.
TEST(EpubText, NotesAcrossDocuments) {
  EpubBook book;
  book.chapters = {{"a.xhtml",
                    "<p>One<a epub:type=\"noteref\" href=\"#n1\">1</a></p>"
                    "<aside epub:type=\"footnote\" id=\"n1\"><p>First note.</p></aside>"},
                   {"b.xhtml", "<p>Plain.</p>"},
                   {"c.xhtml",
                    "<p>Two<a epub:type=\"noteref\" href=\"#n1\">1</a></p>"
                    "<aside epub:type=\"footnote\" id=\"n1\"><p>Second note.</p></aside>"}};
  ReaderSession session;
  ASSERT_EQ(session.BeginBytes(BookBytes(book)), 0);
  const StreamResult main = session.ReadAll();
  ASSERT_EQ(main.error, 0);
  const std::string text = Dump(main.tokens, kSkip);
  EXPECT_NE(text.find("text \"One\"\nnote0 1"), std::string::npos) << text;
  EXPECT_NE(text.find("text \"Two\"\nnote0 2"), std::string::npos) << text;
  EXPECT_EQ(text.find("note."), std::string::npos) << text;  // the notes are not body text
  struct NoteCase {
    int32_t id;
    const char *text;
  };
  for (const NoteCase &c : {NoteCase{2, "Second note."}, NoteCase{1, "First note."}}) {
    const StreamResult sub = session.ReadSubStream(0, c.id);
    ASSERT_EQ(sub.error, 0);
    // The note's mark comes before its text (after its paragraph's style).
    const std::vector<std::string> lines = DumpLines(sub.tokens);
    const auto mark = std::find_if(lines.begin(), lines.end(), [](const std::string &line) {
      return line.rfind("style", 0) != 0 && line.rfind("pformat", 0) != 0;
    });
    ASSERT_NE(mark, lines.end());
    EXPECT_EQ(*mark, "note0 " + std::to_string(c.id));
    EXPECT_NE(Dump(sub.tokens).find(c.text), std::string::npos) << c.id;
  }
  for (const int32_t missing : {0, 3, -1}) EXPECT_EQ(session.ReadSubStream(0, missing).error, -1) << missing;
  EXPECT_EQ(session.ReadSubStream(1, 1).error, -1);
}

}  // namespace
}  // namespace epub_test
