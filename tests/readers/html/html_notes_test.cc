// Footnotes as real pages write them become notes: a reference in the main
// stream, the note's text in its own stream that begins with its mark, and
// the label the page showed. Where the pattern is not certain, the text
// stays where it is.
#include <gtest/gtest.h>

#include <string>

#include "tests/readers/html/html_test_kit.h"

namespace html_test {
namespace {

using docx_test::Dump;
using docx_test::ReaderSession;

struct NoteCase {
  const char *what;
  const char *body;
  const char *main;   // the main stream
  int kind;           // of the first note
  const char *note;   // its stream
  const char *label;  // what SX_PASS_NOTE_LABEL answers
};

TEST(HtmlNotes, TurnsEachConventionIntoNotes) {
  const NoteCase cases[] = {
      {"a superscript link into a footnotes section, with its back link",
       "<p>See<sup><a href=\"#fn1\" id=\"r1\">1</a></sup>.</p><section class=\"footnotes\"><hr><ol>"
       "<li id=\"fn1\"><p>First <a href=\"#r1\" class=\"footnote-back\">↩</a></p></li></ol></section>",
       "style 1\ntext \"See\"\nnote0 1\ntext \".\"\nend\nstyle 1\nbreak rule\nend", 0,
       "note0 1\ntext \"First\"\nend", "1"},
      {"noteref roles, an endnote aside",
       "<p>Claim<a href=\"#n2\" role=\"doc-noteref\">[a]</a></p><aside id=\"n2\" role=\"doc-endnote\">"
       "Backed <a role=\"doc-backlink\" href=\"#top\">back</a></aside>",
       "style 1\ntext \"Claim\"\nnote1 1\nend", 1, "note1 1\ntext \"Backed\"\nend", "a"},
      {"book markup: epub:type noteref and footnote",
       "<p>Word<a epub:type=\"noteref\" href=\"#f\">*</a></p><aside epub:type=\"footnote\" "
       "id=\"f\">Aside</aside>",
       "style 1\ntext \"Word\"\nnote0 1\nend", 0, "note0 1\ntext \"Aside\"\nend", "*"},
      {"a reference list of an encyclopedia",
       "<p>Fact<sup class=\"reference\" id=\"cite_ref-3\"><a href=\"#cite_note-3\">[3]</a></sup></p>"
       "<ol class=\"references\"><li id=\"cite_note-3\"><span class=\"mw-cite-backlink\"><a "
       "href=\"#cite_ref-3\">"
       "^</a></span> <span class=\"reference-text\">Source</span></li></ol>",
       "style 1\ntext \"Fact\"\nnote0 1\nend", 0, "note0 1\ntext \"Source\"\nend", "3"},
  };
  for (const NoteCase &c : cases) {
    SCOPED_TRACE(c.what);
    ReaderSession session;
    ASSERT_EQ(session.BeginBytes(std::string("<body>") + c.body + "</body>"), 0);
    EXPECT_EQ(Dump(session.ReadAll().tokens, {"charset", "pformat"}), c.main);
    EXPECT_EQ(Dump(session.ReadSubStream(c.kind, 1).tokens, {"pformat", "style"}), c.note);
    EXPECT_EQ(session.NoteLabel(c.kind, 1), c.label);
  }
}

TEST(HtmlNotes, LeavesUncertainPatternsAsText) {
  const NoteCase cases[] = {
      {"a superscript link to a plain paragraph",
       "<p>Maybe<sup><a href=\"#x1\">1</a></sup></p><p id=\"x1\">Here</p>",
       "style 1\ntext \"Maybe\"\n+sup\nlink 0\ntext \"1\"\n/link\nend\nstyle 1\ntarget 0 \"x1\"\n-sup\n"
       "text \"Here\"\nend",
       0, "", ""},
      {"a link to a list item outside any notes block, without superscript",
       "<p>Go <a href=\"#i\">there</a></p><ol><li id=\"i\">Item</li></ol>",
       "style 1\ntext \"Go \"\nlink 0\ntext \"there\"\n/link\nend\nstyle 10\nlist 0 ordered 1 \"1.\" format "
       "1 "
       "number 1\ntarget 0 \"i\"\ntext \"Item\"\nend",
       0, "", ""},
      {"a reference to a note that is not there", "<p>Lost<a role=\"doc-noteref\" href=\"#gone\">1</a></p>",
       "style 1\ntext \"Lost\"\nlink 0\ntext \"1\"\n/link\nend", 0, "", ""},
  };
  for (const NoteCase &c : cases) {
    SCOPED_TRACE(c.what);
    ReaderSession session;
    ASSERT_EQ(session.BeginBytes(std::string("<body>") + c.body + "</body>"), 0);
    EXPECT_EQ(Dump(session.ReadAll().tokens, {"charset", "pformat"}), c.main);
    EXPECT_EQ(session.ReadSubStream(0, 1).error, -1);
  }
}

// Two references to one note: the first makes it, the second stays a link.
// Notes are numbered by their first reference; ids out of range and unknown
// kinds open nothing.
TEST(HtmlNotes, NumbersNotesInReferenceOrderAndRefusesOtherIds) {
  ReaderSession session;
  ASSERT_EQ(session.BeginBytes("<p>a<sup><a href=\"#fn2\">2</a></sup> b<sup><a href=\"#fn1\">1</a></sup> "
                               "c<sup><a href=\"#fn2\">2</a></sup></p><div class=\"footnotes\"><ol>"
                               "<li id=\"fn1\">one</li><li id=\"fn2\">two</li></ol></div>"),
            0);
  EXPECT_EQ(Dump(session.ReadAll().tokens, {"charset", "pformat", "style"}),
            "text \"a\"\nnote0 1\ntext \" b\"\nnote0 2\ntext \" c\"\n+sup\nlink 0\ntext \"2\"\n/link\nend");
  EXPECT_EQ(Dump(session.ReadSubStream(0, 1).tokens, {"pformat", "style"}), "note0 1\ntext \"two\"\nend");
  EXPECT_EQ(Dump(session.ReadSubStream(0, 2).tokens, {"pformat", "style"}), "note0 2\ntext \"one\"\nend");
  for (const auto &[kind, id] : {std::pair{0, 0}, {0, 3}, {1, 1}, {2, 1}, {-1, 1}}) {
    EXPECT_EQ(session.ReadSubStream(kind, id).error, -1) << kind << " " << id;
  }
  EXPECT_EQ(session.NoteLabel(0, 3), "<none>");
  // The main stream reads again from where it was: at its end.
  EXPECT_EQ(session.ReadAll().tokens.size(), 0u);
}

}  // namespace
}  // namespace html_test
