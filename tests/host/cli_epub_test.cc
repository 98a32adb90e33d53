// Books through the command: sections that follow the chapters, links
// between chapters to the right section file, refusals that write nothing,
// and the warning for a fixed-layout book without text.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "docx_fixture.h"
#include "run_cli.h"

namespace sectex::test {
namespace {

namespace fs = std::filesystem;

// Builds small EPUB books in memory, converts them with the sectex command and checks the section
// files, the links, the refusals and the messages. Page wraps a chapter's body in XHTML, Book adds
// the container and package parts around the chapters, and WriteZip turns the resulting map into
// the file that Sectex is given. A test can pass extra parts to Book or erase one from its result
// before the zip is written, which is how the refused books are made.
CliResult Sectex(std::vector<std::string> args) {
  args.insert(args.begin(), {"--modules", SECTEX_MODULE_DIR});
  return RunCli(SECTEX_CLI, args);
}

// The body is inserted unescaped, so it must be well-formed XHTML already.
std::string Page(const std::string &body) {
  return "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>t</title></head><body>" + body +
         "</body></html>";
}

// A book of the given chapters (file name and body), with more package metadata and parts.
std::map<std::string, std::string> Book(const std::map<std::string, std::string> &chapters,
                                        const std::string &metadata = "",
                                        const std::map<std::string, std::string> &extra = {}) {
  // The map hands out chapters sorted by file name, so that is also the reading order: a.xhtml
  // gets id c1 and comes first, b.xhtml gets c2. Chapters passed in another order are still sorted
  // this way.
  std::string manifest, spine;
  int n = 0;
  for (const auto &[file, body] : chapters) {
    const std::string id = "c" + std::to_string(++n);
    manifest += "<item id=\"" + id + "\" href=\"" + file + "\" media-type=\"application/xhtml+xml\"/>";
    spine += "<itemref idref=\"" + id + "\"/>";
  }
  std::map<std::string, std::string> parts = {
      {"mimetype", "application/epub+zip"},
      {"META-INF/container.xml",
       "<container version=\"1.0\" xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\"><rootfiles>"
       "<rootfile full-path=\"OPS/book.opf\" "
       "media-type=\"application/oebps-package+xml\"/></rootfiles></container>"},
      {"OPS/book.opf",
       "<package xmlns=\"http://www.idpf.org/2007/opf\" version=\"3.0\"><metadata "
       "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title>Book</dc:title>" +
           metadata + "</metadata><manifest>" + manifest + "</manifest><spine>" + spine +
           "</spine></package>"}};
  // Chapters lie beside book.opf in OPS, so the bare file names in the manifest lead to them.
  for (const auto &[file, body] : chapters) parts["OPS/" + file] = Page(body);
  // Extra parts come last and use full names from the root of the zip, so one with the name of a
  // standard part replaces it.
  for (const auto &[name, bytes] : extra) parts[name] = bytes;
  return parts;
}

std::string Read(const fs::path &path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(CliEpub, ChaptersBecomeSectionsAndLinksFindTheirFile) {
  TempDir dir;
  const fs::path book = dir.path() / "book.epub";
  WriteZip(book, Book({{"a.xhtml", "<h1>First</h1><p>See <a href=\"b.xhtml#later\">later</a>.</p>"},
                       {"b.xhtml", "<h1>Second</h1><p id=\"later\">Here.</p>"}}));
  const CliResult result = Sectex({"convert", book.string(), "-o", (dir.path() / "out").string()});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_TRUE(fs::exists(dir.path() / "out" / "section-002.html"));
  // The link to b.xhtml must now name the file of the second section and keep its fragment, since
  // the chapter files themselves are not part of the output.
  EXPECT_NE(Read(dir.path() / "out" / "section-001.html").find("href=\"section-002.html#later\""),
            std::string::npos);
  const CliResult toc = Sectex({"toc", book.string()});
  EXPECT_EQ(toc.out, "1 First\n2 Second\n");
}

TEST(CliEpub, RefusedBooksWriteNothing) {
  const std::string encryption =
      "<encryption xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\" "
      "xmlns:enc=\"http://www.w3.org/2001/04/xmlenc#\"><enc:EncryptedData><enc:EncryptionMethod "
      "Algorithm=\"http://www.w3.org/2001/04/xmlenc#aes256-cbc\"/><enc:CipherData><enc:CipherReference "
      "URI=\"OPS/a.xhtml\"/></enc:CipherData></enc:EncryptedData></encryption>";
  struct Case {
    const char *what;
    std::map<std::string, std::string> parts;
    const char *message;
  };
  std::map<std::string, std::string> noContainer = Book({{"a.xhtml", "<p>x</p>"}});
  // Taking out the container leaves the chapters and the package intact, so the message must be
  // about this one part.
  noContainer.erase("META-INF/container.xml");
  const Case cases[] = {
      {"encrypted", Book({{"a.xhtml", "<p>x</p>"}}, "", {{"META-INF/encryption.xml", encryption}}),
       "the book is encrypted"},
      {"no container", noContainer, "it has no META-INF/container.xml"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // A new folder for each case keeps one book's output from affecting the check of the next.
    TempDir dir;
    const fs::path book = dir.path() / "book.epub";
    WriteZip(book, c.parts);
    const CliResult result = Sectex({"convert", book.string(), "-o", (dir.path() / "out").string()});
    EXPECT_EQ(result.exitCode, 5);
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    EXPECT_FALSE(fs::exists(dir.path() / "out" / "section-001.html"));
  }
}

TEST(CliEpub, FixedLayoutBookWithoutTextSaysSo) {
  TempDir dir;
  const fs::path book = dir.path() / "pictures.epub";
  // The only page holds a picture with an empty alt text, so there are no words to convert.
  WriteZip(book, Book({{"p1.xhtml", "<img src=\"p1.png\" alt=\"\"/>"}},
                      "<meta property=\"rendition:layout\">pre-paginated</meta>", {{"OPS/p1.png", "png"}}));
  const CliResult result = Sectex({"convert", book.string(), "-o", (dir.path() / "out").string()});
  // A book without text is no failure: the run ends with 0, and the warning alone tells the user.
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_NE(result.err.find("warning: the book is fixed-layout and has no text"), std::string::npos)
      << result.err;
}

}  // namespace
}  // namespace sectex::test
