// Real documents: the project's own fixtures (tests/corpus/odt), documents
// that must be refused, and, when SECTEX_CORPUS names the shared corpus,
// every ODT file of it.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "tests/readers/odt/odt_builder.h"
#include "tests/readers/reader_harness.h"
#include "tests/readers/token_dump.h"

namespace odt_test {
namespace {

using docx_test::DumpLines;
using docx_test::ReaderSession;
using docx_test::StreamResult;

std::string Fixture(const std::string &name) { return std::string(ODT_FIXTURES) + "/" + name; }

// Reads the main stream and every note it refers to; the lines of the main stream.
std::vector<std::string> ReadEverything(ReaderSession &session) {
  const StreamResult main = session.ReadAll();
  // These are EXPECTs because gtest's ASSERT macros return without a value and so cannot be used
  // in a function that returns the lines.
  EXPECT_EQ(main.error, 0);
  EXPECT_EQ(main.chunkProblem, "");
  std::vector<std::string> lines = DumpLines(main.tokens);
  for (const std::string &line : lines) {
    EXPECT_EQ(line.rfind("error", 0), std::string::npos) << line;
    // The dump serves as the index of the sub-streams. sscanf gives 1 only if the word matches and
    // a number follows: "note1 4" fails the first pattern and sets kind 1 and id 4 in the second.
    // Other lines leave kind at -1 and are skipped.
    int id = 0, kind = -1;
    if (std::sscanf(line.c_str(), "note0 %d", &id) == 1) kind = 0;
    if (std::sscanf(line.c_str(), "note1 %d", &id) == 1) kind = 1;
    if (std::sscanf(line.c_str(), "comment %d", &id) == 1) kind = 2;
    if (kind < 0) continue;
    const StreamResult sub = session.ReadSubStream(kind, id);
    EXPECT_EQ(sub.error, 0) << line;
    EXPECT_EQ(sub.chunkProblem, "") << line;
    const std::vector<std::string> subLines = DumpLines(sub.tokens);
    // A sub-stream has to open with the very line that referred to it, which catches a reader that
    // delivers the wrong note without an error.
    EXPECT_TRUE(!subLines.empty() && subLines.front() == line) << line;
  }
  return lines;
}

int CountPrefix(const std::vector<std::string> &lines, const std::string &prefix) {
  int count = 0;
  // rfind from position 0 can match only at the start of the line, so this counts lines that begin
  // with prefix.
  for (const std::string &line : lines) count += line.rfind(prefix, 0) == 0 ? 1 : 0;
  return count;
}

TEST(OdtFixtures, HeadingsNotesTablesAndLinks) {
  struct Expected {
    const char *file;
    int headings, notes, tables, links, comments;
  };
  // The counts are those of the main stream, since ReadEverything returns no lines of the
  // sub-streams. Footnotes and endnotes are added up in notes.
  const Expected cases[] = {
      {"odfdo__table.odt", 3, 1, 2, 0, 0},
      {"odfdo__toc_done.odt", 13, 0, 0, 12, 0},
      {"odftoolkit__Larissa.odt", 6, 0, 0, 0, 0},
      {"odftoolkit__WorkInProgress-RelaxNGPatterns.odt", 7, 1, 0, 0, 3},
  };
  for (const Expected &c : cases) {
    SCOPED_TRACE(c.file);
    ReaderSession session;
    ASSERT_EQ(session.Begin(Fixture(c.file)), 0);
    const std::vector<std::string> lines = ReadEverything(session);
    EXPECT_EQ(CountPrefix(lines, "outline "), c.headings);
    EXPECT_EQ(CountPrefix(lines, "note0 ") + CountPrefix(lines, "note1 "), c.notes);
    EXPECT_EQ(CountPrefix(lines, "table start"), c.tables);
    EXPECT_EQ(CountPrefix(lines, "link "), c.links);
    EXPECT_EQ(CountPrefix(lines, "comment "), c.comments);
  }
}

TEST(OdtFixtures, SixHeadingLevels) {
  ReaderSession session;
  ASSERT_EQ(session.Begin(Fixture("odftoolkit__Larissa.odt")), 0);
  // The set keeps distinct outline lines. The document has six headings, so six entries mean that
  // no two share a level.
  std::set<std::string> levels;
  for (const std::string &line : ReadEverything(session)) {
    if (line.rfind("outline ", 0) == 0) levels.insert(line);
  }
  EXPECT_EQ(levels.size(), 6u);
}

TEST(OdtRefused, DamagedEncryptedAndHostileDocuments) {
  struct Case {
    const char *what;
    std::string bytes;
    int32_t code;
  };
  OdtText plain;
  plain.body = "<text:p>x</text:p>";
  OdtText encrypted = plain;
  // Only the manifest speaks of encryption here; content.xml stays readable, so the refusal has to
  // come from the manifest's entry.
  encrypted.extra["META-INF/manifest.xml"] =
      R"(<manifest:manifest xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0">)"
      R"(<manifest:file-entry manifest:full-path="content.xml"><manifest:encryption-data/></manifest:file-entry>)"
      R"(</manifest:manifest>)";
  OdtText entity = plain;
  entity.extra["content.xml"] =
      R"(<?xml version="1.0"?><!DOCTYPE x [<!ENTITY e SYSTEM "file:///etc/passwd">]><x>&e;</x>)";
  OdtText notOffice = plain;
  // Well-formed XML with a foreign root counts as having no main part, the same code as for a
  // package without content.xml.
  notOffice.extra["content.xml"] = "<html/>";
  docx_test::TempFile onlyMimetype;
  docx_test::WriteZip(onlyMimetype.path(), {{"mimetype", "application/vnd.oasis.opendocument.text"}});
  // Empty input is reported as no ZIP, while bytes such as "just some words" are judged as flat
  // XML and fail as such. The first 200 bytes of a package still look like a ZIP archive but lack
  // the central directory, which stands at its end, hence the different code.
  const Case cases[] = {
      {"empty", "", SX_RERR_NOT_ZIP},
      {"only mimetype", docx_test::ReadFile(onlyMimetype.path()), SX_RERR_NO_MAIN_PART},
      {"no content.xml (fixture)", docx_test::ReadFile(Fixture("odftoolkit__testInvalidPkg3.odt")),
       SX_RERR_NO_MAIN_PART},
      {"encrypted manifest", Package(encrypted), SX_RERR_ENCRYPTED},
      {"encrypted (fixture)", docx_test::ReadFile(Fixture("odftoolkit__PasswordProtected.odt")),
       SX_RERR_ENCRYPTED},
      {"external entity", Package(entity), SX_RERR_DTD},
      {"entity (fixture)", docx_test::ReadFile(Fixture("odfpy__nasty.odt")), SX_RERR_DTD},
      {"flat with a DTD", R"(<?xml version="1.0"?><!DOCTYPE d [<!ENTITY a "b">]><d/>)", SX_RERR_DTD},
      {"content of another root", Package(notOffice), SX_RERR_NO_MAIN_PART},
      {"plain text", "just some words", SX_RERR_XML},
      {"cut package", Package(plain).substr(0, 200), SX_RERR_CORRUPT},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ReaderSession session;
    EXPECT_EQ(session.BeginBytes(c.bytes), c.code);
    EXPECT_EQ(session.LastError(), c.code);
    // A session whose begin failed must also fail a read, instead of passing for an empty
    // document.
    EXPECT_NE(session.ReadAll().error, 0);
  }
}

// Global because the callback is a plain function that ignores its argument, and atomic because
// the reader may work on threads of its own while the test sets it.
std::atomic<bool> gCancelled{false};
int32_t Cancelled(sx_word *) { return gCancelled ? 1 : 0; }

// The host's cancel fails the next read at once, packaged (inflating on the
// reader's thread or ahead on one of its own) and flat, and the stream stays
// failed.
TEST(OdtCancel, ACancelFailsTheNextRead) {
  // 3000 paragraphs of 33 characters are 99,000 characters of text, so the first, limited read
  // leaves most of the document for the cancel to hit.
  OdtText document;
  for (int i = 0; i < 3000; ++i) document.body += "<text:p>A paragraph of the long document.</text:p>";
  for (const bool flat : {false, true}) {
    for (const sx_word threads : {sx_word{1}, sx_word{4}}) {
      SCOPED_TRACE(testing::Message() << (flat ? "flat" : "packaged") << ", threads " << threads);
      gCancelled = false;
      ReaderSession session(0, nullptr, threads, &Cancelled);
      ASSERT_EQ(session.BeginBytes(flat ? FlatXml(document) : Package(document)), 0);
      ASSERT_EQ(session.ReadAll(4096, 1).error, 0);
      gCancelled = true;
      const StreamResult rest = session.ReadAll();
      EXPECT_EQ(rest.error, SX_RERR_IO);
      // No chunk may arrive after the cancel, not even from data that was inflated ahead.
      EXPECT_EQ(rest.chunks, 0);
      gCancelled = false;
      EXPECT_EQ(session.ReadAll().error, SX_RERR_IO);
    }
  }
}

// Every ODT file of the shared corpus reads to its end, notes included, or
// is refused with one of the codes its damage calls for.
TEST(OdtCorpus, EveryDocumentReadsOrIsRefused) {
  const char *root = std::getenv("SECTEX_CORPUS");
  // root is tested first, as a path must not be built from a null pointer.
  if (!root || !std::filesystem::is_directory(std::filesystem::path(root) / "odt")) {
    GTEST_SKIP() << "SECTEX_CORPUS does not name the shared corpus: the ODT corpus check is SKIPPED";
  }
  // Any error code will do for these here; OdtRefused checks the exact codes of the last three.
  const std::set<std::string> refused = {"WebODF__invalid.odt", "odfpy__nasty.odt",
                                         "odftoolkit__PasswordProtected.odt",
                                         "odftoolkit__testInvalidPkg3.odt"};
  int read = 0;
  for (const auto &entry : std::filesystem::directory_iterator(std::filesystem::path(root) / "odt")) {
    const std::string name = entry.path().filename().string();
    SCOPED_TRACE(name);
    ReaderSession session;
    const int32_t begin = session.Begin(entry.path().string());
    if (refused.count(name)) {
      EXPECT_NE(begin, 0);
      continue;
    }
    ASSERT_EQ(begin, 0);
    const std::vector<std::string> lines = ReadEverything(session);
    EXPECT_GT(CountPrefix(lines, "text "), 0);
    ++read;
  }
  // Refused files are not counted. The minimum keeps an empty or half-copied corpus directory from
  // passing.
  EXPECT_GE(read, 25);
}

}  // namespace
}  // namespace odt_test
