// Notes and comments as sub-streams, image bytes and document properties.
#include <gtest/gtest.h>

#include "tests/readers/fixtures.h"
#include "tests/readers/token_dump.h"

namespace docx_test {
namespace {

// Builds one package with footnotes, endnotes, a comment, an image and core properties, and reads
// its side content through a reader session. The fixture writes the package and begins a new
// session for each test, so what one test opens does not reach another. Sub-streams are addressed
// by kind (0 footnote, 1 endnote, 2 comment) and by the id in the XML, and come back as a text
// dump. These relationships belong to the main part; the footnotes part has its own.
const char kNoteRels[] =
    "<Relationship Id=\"rFoot\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/footnotes\" "
    "Target=\"footnotes.xml\"/>"
    "<Relationship Id=\"rEnd\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/endnotes\" "
    "Target=\"endnotes.xml\"/>"
    "<Relationship Id=\"rCom\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/comments\" "
    "Target=\"comments.xml\"/>"
    "<Relationship Id=\"rImg\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" "
    "Target=\"media/image1.png\"/>";

// root comes without its prefix, as it is used for both the opening and the closing tag:
// "footnotes" gives w:footnotes.
std::string NotesPart(const char *root, const std::string &notes) {
  return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:") + root + " " +
         kNamespaces + ">" + notes + "</w:" + root + ">";
}

// Bytes that do not compress, as the data of real images.
std::string NoiseBytes(size_t count) {
  std::string bytes;
  // A fixed seed gives the same bytes in every run.
  uint32_t seed = 7;
  for (size_t i = 0; i < count; ++i) {
    seed = seed * 1664525u + 1013904223u;
    // Only the top byte is kept, because the low bits of such a generator modulo 2^32 repeat after
    // short periods.
    bytes.push_back(static_cast<char>(seed >> 24));
  }
  return bytes;
}

// type is left out of the element when null, which makes an ordinary note. The footnoteRef run
// adds no line of its own to the dumps expected below.
std::string Note(const char *element, int id, const std::string &text, const char *type = nullptr) {
  std::string open = std::string("<w:") + element + " w:id=\"" + std::to_string(id) + "\"" +
                     (type ? std::string(" w:type=\"") + type + "\"" : "") + ">";
  return open + "<w:p><w:r><w:footnoteRef/></w:r><w:r><w:t>" + text + "</w:t></w:r></w:p></w:" + element +
         ">";
}

PartMap NoteDocument() {
  // Ids -1 and 0 carry a separator type and are not notes a reader can open, though they are
  // present in the part.
  std::string footnotes =
      Note("footnote", -1, "", "separator") + Note("footnote", 0, "", "continuationSeparator");
  for (int id = 1; id <= 300; ++id)
    footnotes += Note("footnote", id, "Footnote number " + std::to_string(id) + ".");
  // Note 400 has a link and a picture whose ids, rWeb and rPic, are defined only in the
  // relationships of the footnotes part. Its extent of 635 by 1270 EMU comes out as 1x2, at 635
  // EMU to a twip, and the empty second paragraph yields a style and an end of its own.
  footnotes +=
      "<w:footnote w:id=\"400\"><w:p><w:hyperlink r:id=\"rWeb\"><w:r><w:t>web</w:t></w:r></w:hyperlink>"
      "<w:r><w:drawing><wp:inline><wp:extent cx=\"635\" cy=\"1270\"/><a:graphic><a:graphicData><a:blip "
      "r:embed=\"rPic\"/></a:graphicData></a:graphic></wp:inline></w:drawing></w:r></w:p><w:p/></w:footnote>";
  PartMap extra;
  extra["word/footnotes.xml"] = NotesPart("footnotes", footnotes);
  extra["word/_rels/footnotes.xml.rels"] =
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rWeb\" "
      "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink\" "
      "Target=\"https://example.org/\" TargetMode=\"External\"/>"
      "<Relationship Id=\"rPic\" "
      "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" "
      "Target=\"media/note.png\"/></Relationships>";
  extra["word/endnotes.xml"] = NotesPart("endnotes", Note("endnote", 1, "The end."));
  // The comment has an author but no date, hence the empty second string in the expected "by"
  // line.
  extra["word/comments.xml"] =
      NotesPart("comments",
                "<w:comment w:id=\"0\" w:author=\"A\"><w:p><w:r><w:annotationRef/></w:r><w:r><w:t>Why?</w:t>"
                "</w:r></w:p></w:comment>");
  // Eight signature bytes and 200000 of noise make the 200008 bytes expected by the image test.
  extra["word/media/image1.png"] = std::string("\x89PNG\r\n\x1a\n", 8) + NoiseBytes(200000);
  extra["docProps/core.xml"] =
      "<cp:coreProperties "
      "xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
      "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\">"
      "<dc:title>A &amp; B</dc:title><dc:creator>Ann Author</dc:creator><dc:subject>Tests</dc:subject>"
      "<dcterms:created>2020-01-02T03:04:05Z</dcterms:created></cp:coreProperties>";
  // The body refers to footnote 1, endnote 1 and comment 0 only; the other notes are opened by id
  // without any reference to them.
  const std::string body =
      "<w:p><w:r><w:t>a</w:t></w:r><w:r><w:footnoteReference w:id=\"1\"/></w:r>"
      "<w:r><w:endnoteReference w:id=\"1\"/></w:r><w:r><w:commentReference w:id=\"0\"/></w:r></w:p>";
  return StandardParts(body, kNoteRels, extra);
}

class SubStreamTest : public testing::Test {
 protected:
  void SetUp() override {
    WriteZip(file_.path(), NoteDocument());
    // A fatal failure here keeps the test body from running on a session that never began.
    ASSERT_EQ(session_.Begin(file_.path()), 0);
  }
  // Folds every outcome into one string, so a test needs a single comparison: first a read error,
  // then a badly cut chunk, else the dump without font and paragraph format lines.
  std::string SubDump(int32_t kind, int32_t id) {
    const StreamResult result = session_.ReadSubStream(kind, id);
    if (result.error) return "error " + std::to_string(result.error);
    if (!result.chunkProblem.empty()) return result.chunkProblem;
    return Dump(result.tokens, {"font", "pformat"});
  }
  TempFile file_;
  ReaderSession session_;
};

TEST_F(SubStreamTest, EachNoteStartsWithItsOwnMark) {
  EXPECT_EQ(SubDump(0, 1), "note0 1\nstyle 1\ntext \"Footnote number 1.\"\nend");
  EXPECT_EQ(SubDump(1, 1), "note1 1\nstyle 1\ntext \"The end.\"\nend");
  EXPECT_EQ(SubDump(2, 0), "comment 0\nby \"A\" \"\"\nstyle 1\ntext \"Why?\"\nend");
}

TEST_F(SubStreamTest, SeparatorsAndMissingNotesCannotBeOpened) {
  EXPECT_EQ(SubDump(0, -1), "error -1");
  EXPECT_EQ(SubDump(0, 0), "error -1");
  // The ids run from 1 to 300 and then jump to 400, so 301 names no note; on the next line, 3 is
  // not a kind of sub-stream.
  EXPECT_EQ(SubDump(0, 301), "error -1");
  EXPECT_EQ(SubDump(3, 1), "error -1");
}

TEST_F(SubStreamTest, NotesReadInAnyOrderAndAgain) {
  // The order goes forwards and backwards and opens note 3 twice, so a note may not depend on
  // which ones were read before it.
  for (const int id : {250, 3, 299, 3, 1, 300, 150}) {
    EXPECT_EQ(SubDump(0, id), "note0 " + std::to_string(id) + "\nstyle 1\ntext \"Footnote number " +
                                  std::to_string(id) + ".\"\nend");
  }
}

TEST_F(SubStreamTest, NotesUseTheirOwnRelationships) {
  EXPECT_EQ(SubDump(0, 400),
            "note0 400\nstyle 1\nlink 0\ntext \"web\"\n/link\nimage \"word/media/note.png\" 1x2 flags=2 "
            "alt=\"\"\nend\n"
            "style 1\nend");
  // The 0 in "link 0" is a name id, and it still resolves after the sub-stream has been closed.
  EXPECT_EQ(session_.Name(0), "https://example.org/");
}

TEST_F(SubStreamTest, MainStreamIsUntouchedBySubStreams) {
  // The note is read before the main stream has delivered anything; the main stream must then
  // still start at its first paragraph and show the references in their order.
  EXPECT_EQ(SubDump(0, 2).substr(0, 7), "note0 2");
  const StreamResult main = session_.ReadAll();
  ASSERT_EQ(main.error, 0);
  EXPECT_EQ(Dump(main.tokens, {"charset", "font", "pformat"}),
            "style 1\ntext \"a\"\nnote0 1\nnote1 1\ncomment 0\nend");
}

TEST_F(SubStreamTest, ImageBytesAndProperties) {
  std::string bytes;
  EXPECT_EQ(session_.ImageBytes("word/media/image1.png", &bytes), 0);
  EXPECT_EQ(bytes.size(), 200008u);
  EXPECT_EQ(bytes.substr(1, 3), "PNG");
  std::string none;
  EXPECT_NE(session_.ImageBytes("word/media/missing.png", &none), 0);
  // A failed request must leave the caller's string empty.
  EXPECT_TRUE(none.empty());

  EXPECT_EQ(session_.Property("title"), "A & B");
  EXPECT_EQ(session_.Property("author"), "Ann Author");
  EXPECT_EQ(session_.Property("subject"), "Tests");
  EXPECT_EQ(session_.Property("created"), "2020-01-02T03:04:05Z");
  EXPECT_EQ(session_.Property("modified"), "<none>");
  // Neither the missing image nor the absent "modified" property counts as an error of the
  // session.
  EXPECT_EQ(session_.LastError(), 0);
}

}  // namespace
}  // namespace docx_test
