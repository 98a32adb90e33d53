// The book around the text: refused packages, the document information,
// the reading order and the table of contents as outline entries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/readers/epub/epub_builder.h"
#include "tests/readers/reader_harness.h"
#include "tests/readers/token_dump.h"

namespace epub_test {
namespace {

using docx_test::DumpLines;
using docx_test::ReaderSession;
using docx_test::StreamResult;

// Builds small books with one thing changed and checks what a reader session makes of them: the
// code it opens with, the properties it reports and the outline entries in its stream. The helpers
// start from OneChapter, a book that opens, and add, replace or remove a single part, so a refusal
// can be put down to that change. Each case then gets a session of its own, which opens the bytes
// first and is read afterwards.
const char kEncryptionHead[] =
    R"(<?xml version="1.0"?><encryption xmlns="urn:oasis:names:tc:opendocument:xmlns:container")"
    R"( xmlns:enc="http://www.w3.org/2001/04/xmlenc#">)";

// Names one encrypted resource. The URI is a path from the root of the archive, "OEBPS/one.xhtml",
// unlike a manifest href, which is relative to the package document.
std::string Encryption(const std::string &algorithm, const std::string &uri) {
  return std::string(kEncryptionHead) + "<enc:EncryptedData><enc:EncryptionMethod Algorithm=\"" + algorithm +
         "\"/><enc:CipherData><enc:CipherReference URI=\"" + uri +
         "\"/></enc:CipherData></enc:EncryptedData></encryption>";
}

// The baseline book: changes here reach each helper below, and the tests rely on the chapter being
// called one.xhtml.
EpubBook OneChapter() {
  EpubBook book;
  book.chapters = {{"one.xhtml", "<h1>One</h1><p>Text.</p>"}};
  book.nav = R"(<li><a href="one.xhtml">One</a></li>)";
  return book;
}

// The part goes in through extra, which BookParts applies last, so an existing name is replaced
// and a new one added. The book is taken by value, leaving the caller's copy unchanged.
std::string WithPart(const std::string &name, const std::string &bytes, EpubBook book = OneChapter()) {
  book.extra[name] = bytes;
  return BookBytes(book);
}

// Removes the part from the finished map, because an EpubBook has no way to leave out a generated
// part. The other parts still refer to it: without OEBPS/one.xhtml, the manifest and spine go on
// naming the chapter.
std::string WithoutPart(const std::string &name) {
  PartMap parts = BookParts(OneChapter());
  parts.erase(name);
  return ZipBytes(parts);
}

// The item is listed in the manifest but not in the spine, so the path cases show that hrefs are
// checked even for files outside the reading order.
std::string WithManifestItem(const std::string &href) {
  EpubBook book = OneChapter();
  book.manifest = "<item id=\"x\" href=\"" + href + "\" media-type=\"image/png\"/>";
  return BookBytes(book);
}

// The package document with a different body, its namespaces kept.
std::string Opf(const std::string &content) {
  // There is no metadata here, so the same code must be reached without a title or an identifier.
  return R"(<?xml version="1.0"?><package xmlns="http://www.idpf.org/2007/opf" version="3.0">)" + content +
         "</package>";
}

TEST(EpubPackage, RefusedBooks) {
  // Kept for the doctype case, which has to put its DOCTYPE after the XML declaration: "?>" is
  // found at 19, and the rest of the container is taken from 21.
  const std::string container = BookParts(OneChapter()).at("META-INF/container.xml");
  struct Case {
    const char *what;
    std::string bytes;
    int32_t code;
  };
  // A code of 0 means that the book must open. Hrefs resolve from OEBPS/, so in "../../etc/passwd"
  // the first step reaches the root and the second leaves it; "img/" allows one step more, so that
  // case needs three, written as %2e%2e. The truncated archive keeps its beginning but loses the
  // directory at its end, hence corrupt and not "not a zip". AES encryption refuses the book when
  // it covers the chapter, but not when it covers a picture.
  const Case cases[] = {
      {"empty file", "", SX_RERR_NOT_ZIP},
      {"plain text", "This is no book.\n", SX_RERR_NOT_ZIP},
      {"truncated archive", BookBytes(OneChapter()).substr(0, 300), SX_RERR_CORRUPT},
      {"no container", WithoutPart("META-INF/container.xml"), SX_RERR_NO_CONTAINER},
      {"container without rootfile",
       WithPart(
           "META-INF/container.xml",
           R"(<container xmlns="urn:oasis:names:tc:opendocument:xmlns:container"><rootfiles/></container>)"),
       SX_RERR_NO_PACKAGE_DOC},
      {"package document missing", WithoutPart("OEBPS/content.opf"), SX_RERR_NO_PACKAGE_DOC},
      {"rootfile climbs out",
       WithPart(
           "META-INF/container.xml",
           R"(<container xmlns="urn:oasis:names:tc:opendocument:xmlns:container"><rootfiles>)"
           R"(<rootfile full-path="../content.opf" media-type="application/oebps-package+xml"/></rootfiles></container>)"),
       SX_RERR_PATH_ESCAPES},
      {"manifest path climbs out", WithManifestItem("../../etc/passwd"), SX_RERR_PATH_ESCAPES},
      {"manifest path absolute", WithManifestItem("/etc/passwd"), SX_RERR_PATH_ESCAPES},
      {"manifest path escaped climb", WithManifestItem("img/%2e%2e/%2e%2e/%2e%2e/x.png"),
       SX_RERR_PATH_ESCAPES},
      {"spine item not in manifest",
       WithPart("OEBPS/content.opf", Opf("<manifest/><spine><itemref idref=\"ghost\"/></spine>")),
       SX_RERR_SPINE_NOT_LISTED},
      {"spine file missing", WithoutPart("OEBPS/one.xhtml"), SX_RERR_SPINE_FILE},
      {"empty spine", WithPart("OEBPS/content.opf", Opf("<manifest/><spine/>")), SX_RERR_EMPTY_SPINE},
      {"malformed package document", WithPart("OEBPS/content.opf", "<package><manifest>"), SX_RERR_XML},
      {"entity in package document",
       WithPart("OEBPS/content.opf", "<!DOCTYPE p [<!ENTITY e \"x\">]><package>&e;</package>"), SX_RERR_DTD},
      {"encrypted chapter",
       WithPart("META-INF/encryption.xml",
                Encryption("http://www.w3.org/2001/04/xmlenc#aes256-cbc", "OEBPS/one.xhtml")),
       SX_RERR_DRM},
      {"obfuscated chapter",
       WithPart("META-INF/encryption.xml",
                Encryption("http://www.idpf.org/2008/embedding", "OEBPS/one.xhtml")),
       0},
      {"obfuscated font",
       WithPart("META-INF/encryption.xml",
                Encryption("http://www.idpf.org/2008/embedding", "OEBPS/font.otf")),
       0},
      {"encrypted picture",
       WithPart("META-INF/encryption.xml",
                Encryption("http://www.w3.org/2001/04/xmlenc#aes256-cbc", "OEBPS/a.png")),
       0},
      {"remote manifest item", WithManifestItem("https://example.com/font.woff"), 0},
      {"container with a doctype",
       WithPart("META-INF/container.xml", "<?xml version=\"1.0\"?><!DOCTYPE container SYSTEM \"c.dtd\">" +
                                              container.substr(container.find("?>") + 2)),
       0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ReaderSession session;
    EXPECT_EQ(session.BeginBytes(c.bytes), c.code);
    // A refusal must also last: the session still reports the same code afterwards, and reading it
    // yields no tokens.
    if (c.code != 0) {
      EXPECT_EQ(session.LastError(), c.code);
      EXPECT_EQ(session.ReadAll().tokens.size(), 0u);  // nothing to write
    }
  }
}

TEST(EpubPackage, DocumentInformation) {
  EpubBook book = OneChapter();
  // Title, creator and subject are repeated to tell two rules apart: the first title alone is
  // kept, while creators and subjects are joined with a comma and a space. The double space in the
  // title must survive, unlike one in a contents label.
  book.metadata =
      "<dc:title>The  Book</dc:title><dc:title>Subtitle</dc:title><dc:creator>Ann Author</dc:creator>"
      "<dc:creator>Bo Second</dc:creator><dc:language>en-GB</dc:language><dc:date>2011-05-01</dc:date>"
      "<dc:subject>Sea</dc:subject><dc:subject>Whales</dc:subject>"
      "<meta property=\"rendition:layout\">reflowable</meta>";
  ReaderSession session;
  ASSERT_EQ(session.BeginBytes(BookBytes(book)), 0);
  EXPECT_EQ(session.Property("title"), "The  Book");
  EXPECT_EQ(session.Property("author"), "Ann Author, Bo Second");
  EXPECT_EQ(session.Property("language"), "en-GB");
  EXPECT_EQ(session.Property("created"), "2011-05-01");
  EXPECT_EQ(session.Property("keywords"), "Sea, Whales");
  EXPECT_EQ(session.Property("description"), "<none>");
  ASSERT_EQ(session.ReadAll().error, 0);
  // Asked after the stream has been read to its end, so that a notice raised during reading would
  // show as well.
  EXPECT_EQ(session.Property("notice"), "<none>");
}

// Lines of the stream that start with one of the words.
std::vector<std::string> Lines(const StreamResult &result, const std::vector<std::string> &words) {
  std::vector<std::string> kept;
  for (const std::string &line : DumpLines(result.tokens)) {
    for (const std::string &word : words) {
      // The added space makes the word match whole, and searching at position 0 alone ties it to
      // the start of the line, so "entry" inside a text line does not count.
      if (line.rfind(word + " ", 0) == 0) {
        kept.push_back(line);
        // Keeps a line once, even if the list repeats a word.
        break;
      }
    }
  }
  return kept;
}

TEST(EpubPackage, TableOfContentsBecomesOutlineEntries) {
  struct Case {
    const char *what;
    EpubBook book;
    std::vector<std::string> entries;
  };
  // The chapters hold paragraphs and no headings, since headings can change which entries are
  // sent, as the text tests show.
  EpubBook nested;
  nested.chapters = {{"a.xhtml", "<p class=\"chapter\">A</p><p id=\"s\">S</p>"}, {"b.xhtml", "<p>B</p>"}};
  // Four rules in one list: the unlinked "Heading only" gives no entry, yet its child stays at
  // level 1; the double space in "Part  B" becomes one; a link to a missing file is dropped; and
  // so is a second link to a.xhtml, which Part A already took.
  nested.nav = R"(<li><a href="a.xhtml">Part A</a><ol><li><a href="a.xhtml#s">Section</a></li></ol></li>)"
               R"(<li><span>Heading only</span><ol><li><a href="b.xhtml">Part  B</a></li></ol></li>)"
               R"(<li><a href="missing.xhtml">Missing</a></li><li><a href="a.xhtml">Same place</a></li>)";
  EpubBook ncx;
  ncx.chapters = nested.chapters;
  // Nesting navPoints gives the level: Section sits inside Part A and gets 1, while Part B stands
  // beside it and gets 0.
  ncx.ncx =
      R"(<navPoint id="1"><navLabel><text>Part A</text></navLabel><content src="a.xhtml"/>)"
      R"(<navPoint id="2"><navLabel><text>Section</text></navLabel><content src="a.xhtml#s"/></navPoint></navPoint>)"
      R"(<navPoint id="3"><navLabel><text>Part B</text></navLabel><content src="b.xhtml"/></navPoint>)";
  EpubBook both = ncx;
  // The label occurs nowhere in the NCX, so the expected entry shows which of the two sources was
  // used.
  both.nav = R"(<li><a href="b.xhtml">From the nav</a></li>)";
  EpubBook none;
  none.chapters = nested.chapters;
  const Case cases[] = {
      {"nav", nested, {"entry 0 \"Part A\"", "entry 1 \"Section\"", "entry 1 \"Part B\""}},
      {"ncx", ncx, {"entry 0 \"Part A\"", "entry 1 \"Section\"", "entry 0 \"Part B\""}},
      {"nav before ncx", both, {"entry 0 \"From the nav\""}},
      {"none", none, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ReaderSession session;
    ASSERT_EQ(session.BeginBytes(BookBytes(c.book)), 0);
    const StreamResult result = session.ReadAll();
    ASSERT_EQ(result.error, 0);
    EXPECT_EQ(result.chunkProblem, "");
    EXPECT_EQ(Lines(result, {"entry"}), c.entries);
  }
}

}  // namespace
}  // namespace epub_test
