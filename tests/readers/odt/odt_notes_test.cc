// Footnotes, endnotes and comments: references in the main stream, their
// text in sub-streams, their citations as labels.
#include <gtest/gtest.h>

#include <string>

#include "tests/readers/odt/odt_builder.h"
#include "tests/readers/reader_harness.h"
#include "tests/readers/token_dump.h"

namespace odt_test {
namespace {

using docx_test::Dump;
using docx_test::ReaderSession;

// Style lines are left out too, so the expected texts show just references, text and paragraph
// ends.
const std::vector<std::string> kSkip = {"charset", "font", "pformat", "style"};

// Ids count per kind from 1 in document order: the footnotes are 1 and 2 although an endnote
// stands between them, and the endnote is 1 of its own kind. The text:id attributes play no part
// in this, and the last note has none.
constexpr char kBody[] =
    R"(<text:h text:outline-level="1">Title<text:note text:id="n1" text:note-class="footnote">)"
    R"(<text:note-citation text:label="*">*</text:note-citation><text:note-body><text:p>On the title.</text:p>)"
    R"(</text:note-body></text:note></text:h>)"
    R"(<text:p>Body<text:note text:id="n2" text:note-class="endnote"><text:note-citation>i</text:note-citation>)"
    R"(<text:note-body><text:p>End <text:span>note</text:span></text:p><text:p>second</text:p></text:note-body></text:note>)"
    R"( and<office:annotation><dc:creator>Ann</dc:creator><dc:date>2024-05-06T07:08:09</dc:date>)"
    R"(<text:p>A remark</text:p></office:annotation> more<text:note text:note-class="footnote">)"
    R"(<text:note-citation>2</text:note-citation><text:note-body><text:p>Two</text:p></text:note-body></text:note></text:p>)";

TEST(OdtNotes, ReferencesInTheMainStreamAndTextInSubStreams) {
  OdtText document;
  document.body = kBody;
  for (const std::string &bytes : {Package(document), FlatXml(document)}) {
    ReaderSession session;
    ASSERT_EQ(session.BeginBytes(bytes), 0);
    EXPECT_EQ(Dump(session.ReadAll().tokens, kSkip),
              "outline 1\ntext \"Title\"\nnote0 1\nend\n"
              "text \"Body\"\nnote1 1\ntext \" and\"\ncomment 1\ntext \" more\"\nnote0 2\nend");
    EXPECT_EQ(Dump(session.ReadSubStream(0, 1).tokens, kSkip), "note0 1\ntext \"On the title.\"\nend");
    // The reference line opens the sub-stream once, not each of its paragraphs. The span has no
    // style, so "End note" stays one text.
    EXPECT_EQ(Dump(session.ReadSubStream(1, 1).tokens, kSkip),
              "note1 1\ntext \"End note\"\nend\ntext \"second\"\nend");
    EXPECT_EQ(Dump(session.ReadSubStream(2, 1).tokens, kSkip),
              "comment 1\nby \"Ann\" \"2024-05-06T07:08:09\"\ntext \"A remark\"\nend");
    EXPECT_EQ(Dump(session.ReadSubStream(0, 2).tokens, kSkip), "note0 2\ntext \"Two\"\nend");
    // Asked again, out of order: the notes' cursor goes back.
    EXPECT_EQ(Dump(session.ReadSubStream(0, 1).tokens, kSkip), "note0 1\ntext \"On the title.\"\nend");
    // An id past the last footnote and a kind after 2, the comments, both give -1.
    EXPECT_EQ(session.ReadSubStream(0, 3).error, -1);
    EXPECT_EQ(session.ReadSubStream(3, 1).error, -1);
    // Labels are the citations as written in the document, so footnote 1 is "*" and not "1".
    EXPECT_EQ(session.NoteLabel(0, 1), "*");
    EXPECT_EQ(session.NoteLabel(1, 1), "i");
    EXPECT_EQ(session.NoteLabel(0, 2), "2");
    EXPECT_EQ(session.NoteLabel(0, 9), "<none>");
  }
}

TEST(OdtNotes, DroppedCommentsLeaveNoReference) {
  OdtText document;
  document.body = kBody;
  // The 0 turns comments off. The text on both sides of the dropped comment then joins into one "
  // and more", and the note numbers stay as they were.
  const SxReaderSettings settings = docx_test::Settings(0, SX_TRACK_ACCEPT);
  ReaderSession session(0, &settings);
  ASSERT_EQ(session.BeginBytes(Package(document)), 0);
  EXPECT_EQ(Dump(session.ReadAll().tokens, kSkip),
            "outline 1\ntext \"Title\"\nnote0 1\nend\n"
            "text \"Body\"\nnote1 1\ntext \" and more\"\nnote0 2\nend");
  // The comment's own text is withheld as well: its sub-stream fails like one that does not exist.
  EXPECT_EQ(session.ReadSubStream(2, 1).error, -1);
}

}  // namespace
}  // namespace odt_test
