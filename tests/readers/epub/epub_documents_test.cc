// Real books: the project's own fixtures (tests/corpus/epub), cancellation,
// and, when SECTEX_CORPUS names the shared corpus, every EPUB file of it.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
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

std::string Fixture(const std::string &name) { return std::string(EPUB_FIXTURES) + "/" + name; }

// Reads the main stream and every note it refers to; the lines of the main stream.
std::vector<std::string> ReadEverything(ReaderSession &session) {
  const StreamResult main = session.ReadAll();
  EXPECT_EQ(main.error, 0);
  EXPECT_EQ(main.chunkProblem, "");
  std::vector<std::string> lines = DumpLines(main.tokens);
  for (const std::string &line : lines) {
    EXPECT_EQ(line.rfind("error", 0), std::string::npos) << line;
    int id = 0, kind = -1;
    if (std::sscanf(line.c_str(), "note0 %d", &id) == 1) kind = 0;
    if (std::sscanf(line.c_str(), "note1 %d", &id) == 1) kind = 1;
    if (kind < 0) continue;
    const StreamResult sub = session.ReadSubStream(kind, id);
    EXPECT_EQ(sub.error, 0) << line;
    EXPECT_EQ(sub.chunkProblem, "") << line;
  }
  return lines;
}

int CountPrefix(const std::vector<std::string> &lines, const std::string &prefix) {
  int count = 0;
  for (const std::string &line : lines) count += line.rfind(prefix, 0) == 0 ? 1 : 0;
  return count;
}

TEST(EpubFixtures, OutlineTextLinksAndPictures) {
  struct Expected {
    const char *file;
    int entries, selects, links, targets, images;
    const char *title;
  };
  const Expected cases[] = {
      {"epub.js__alice.epub", 23, 12, 0, 0, 28, "Alice's Adventures in Wonderland"},
      {"epubcheck__ocf-minimal-valid.epub", 0, 0, 0, 0, 0, "Minimal EPUB 2.0"},
      {"epubcheck__ocf-mimetype-file-missing-error.epub", 0, 0, 0, 0, 0, "Minimal EPUB 3.0"},
      {"readium-js-viewer__internal_link.epub", 7, 6, 4, 4, 1, "Internal Link"},
  };
  for (const Expected &c : cases) {
    SCOPED_TRACE(c.file);
    ReaderSession session;
    ASSERT_EQ(session.Begin(Fixture(c.file)), 0);
    const std::vector<std::string> lines = ReadEverything(session);
    EXPECT_EQ(CountPrefix(lines, "entry "), c.entries);
    EXPECT_EQ(CountPrefix(lines, "select "), c.selects);
    EXPECT_EQ(CountPrefix(lines, "link "), c.links);
    EXPECT_EQ(CountPrefix(lines, "target "), c.targets);
    EXPECT_EQ(CountPrefix(lines, "image "), c.images);
    EXPECT_GT(CountPrefix(lines, "text "), 0);
    EXPECT_EQ(session.Property("title"), c.title);
  }
}

TEST(EpubFixtures, DamagedArchiveIsRefused) {
  ReaderSession session;
  EXPECT_EQ(session.Begin(Fixture("epubcheck__ocf-zip-unreadable-no-end-header-fatal.epub")),
            SX_RERR_CORRUPT);
  EXPECT_NE(session.ReadAll().error, 0);
}

// Pictures are served by their package path, and only those the book holds.
TEST(EpubFixtures, PicturesByPackagePath) {
  ReaderSession session;
  ASSERT_EQ(session.Begin(Fixture("readium-js-viewer__internal_link.epub")), 0);
  std::string bytes;
  EXPECT_EQ(session.ImageBytes("OEBPS/images/cover.jpg", &bytes), 0);
  EXPECT_EQ(bytes.substr(0, 3), "\xFF\xD8\xFF");
  EXPECT_NE(session.ImageBytes("OEBPS/images/none.jpg", &bytes), 0);
}

std::atomic<bool> gCancelled{false};
int32_t Cancelled(sx_word *) { return gCancelled ? 1 : 0; }

// The host's cancel fails the next read at once, and the stream stays failed.
TEST(EpubCancel, ACancelFailsTheNextRead) {
  EpubBook book;
  for (int chapter = 0; chapter < 4; ++chapter) {
    std::string body;
    for (int i = 0; i < 500; ++i) body += "<p>A paragraph of the long book.</p>";
    book.chapters.push_back({"c" + std::to_string(chapter) + ".xhtml", body});
  }
  gCancelled = false;
  ReaderSession session(0, nullptr, 1, &Cancelled);
  ASSERT_EQ(session.BeginBytes(BookBytes(book)), 0);
  ASSERT_EQ(session.ReadAll(4096, 1).error, 0);
  gCancelled = true;
  const StreamResult rest = session.ReadAll();
  EXPECT_EQ(rest.error, SX_RERR_IO);
  EXPECT_EQ(rest.chunks, 0);
  gCancelled = false;
  EXPECT_EQ(session.ReadAll().error, SX_RERR_IO);
}

// Every EPUB file of the shared corpus reads to its end, notes included, or
// is refused with one of the codes its damage calls for.
TEST(EpubCorpus, EveryBookReadsOrIsRefused) {
  const char *root = std::getenv("SECTEX_CORPUS");
  if (!root || !std::filesystem::is_directory(std::filesystem::path(root) / "epub")) {
    GTEST_SKIP() << "SECTEX_CORPUS does not name the shared corpus: the EPUB corpus check is SKIPPED";
  }
  // A DOCX file named .epub (the host reads it as DOCX) and a broken archive.
  const std::map<std::string, int32_t> refused = {
      {"epubcheck__ocf-container-not-ocf-error.epub", SX_RERR_NO_CONTAINER},
      {"epubcheck__ocf-zip-unreadable-no-end-header-fatal.epub", SX_RERR_CORRUPT}};
  // Books without text: fixed-layout pages of pictures.
  const std::map<std::string, bool> textless = {{"test-epubs__sous-le-vent_svg-in-spine.epub", true}};
  int read = 0;
  for (const auto &entry : std::filesystem::directory_iterator(std::filesystem::path(root) / "epub")) {
    const std::string name = entry.path().filename().string();
    SCOPED_TRACE(name);
    ReaderSession session;
    const int32_t begin = session.Begin(entry.path().string());
    if (const auto code = refused.find(name); code != refused.end()) {
      EXPECT_EQ(begin, code->second);
      continue;
    }
    ASSERT_EQ(begin, 0);
    const std::vector<std::string> lines = ReadEverything(session);
    EXPECT_EQ(CountPrefix(lines, "text ") > 0, textless.count(name) == 0);
    ++read;
  }
  EXPECT_GE(read, 20);
}

}  // namespace
}  // namespace epub_test
