// Whole texts: the host's cancel, documents the test writes, and, when
// SECTEX_CORPUS names the shared corpus, its Markdown and HTML files read
// as plain text.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "sectex/reader.h"
#include "tests/readers/reader_harness.h"
#include "tests/readers/token_dump.h"

namespace text_test {
namespace {

using docx_test::ReaderSession;
using docx_test::StreamResult;

// Runs whole texts through reader sessions, from memory or from disk, and judges them by their
// dumps: no error, no badly cut chunk, and the expected counts of headings, page breaks and
// paragraphs. The flag here is shared with the callback handed to the session, so a test can raise
// a cancel between two reads.
std::atomic<bool> gCancelled{false};
// Any non-zero answer means cancelled; the host words passed in are not needed.
int32_t Cancelled(sx_word *) { return gCancelled ? 1 : 0; }

// The host's cancel fails the next read at once, and the stream stays failed.
TEST(TextCancel, ACancelFailsTheNextRead) {
  std::string text;
  // 5000 paragraphs of 31 bytes are 155000 bytes, so plenty is left to read after the first chunk
  // of at most 4096.
  for (int i = 0; i < 5000; ++i) text += "A paragraph of the long text.\n\n";
  // The flag outlives the test, so it is reset here for a repeated run in the same process.
  gCancelled = false;
  ReaderSession session(0, nullptr, 0, &Cancelled);
  ASSERT_EQ(session.BeginBytes(text), 0);
  ASSERT_EQ(session.ReadAll(4096, 1).error, 0);
  gCancelled = true;
  const StreamResult rest = session.ReadAll();
  EXPECT_EQ(rest.error, SX_RERR_IO);
  // The cancel takes effect before anything more is delivered.
  EXPECT_EQ(rest.chunks, 0);
  // Lowering the flag must not revive the stream: the error stays with the session.
  gCancelled = false;
  EXPECT_EQ(session.ReadAll().error, SX_RERR_IO);
  EXPECT_EQ(session.LastError(), SX_RERR_IO);
}

int CountPrefix(const std::vector<std::string> &lines, const std::string &prefix) {
  int count = 0;
  // rfind with position 0 matches at the start of the line only, so the same word inside a text
  // does not count.
  for (const std::string &line : lines) count += line.rfind(prefix, 0) == 0 ? 1 : 0;
  return count;
}

// Every file reads to its end as text, with paragraphs and no malformed token.
void ReadsToItsEnd(const std::filesystem::path &file, int32_t headings) {
  SxReaderSettings settings{};
  settings.comments = 1;
  settings.textHeadings = headings;
  ReaderSession session(0, &settings);
  ASSERT_EQ(session.Begin(file.string()), 0) << file;
  const StreamResult result = session.ReadAll();
  EXPECT_EQ(result.error, 0) << file;
  EXPECT_EQ(result.chunkProblem, "") << file;
  const std::vector<std::string> lines = docx_test::DumpLines(result.tokens);
  EXPECT_EQ(CountPrefix(lines, "error"), 0) << file;
  // Each paragraph opens with one style line and closes with one end line, so unequal counts
  // reveal a paragraph left open.
  EXPECT_EQ(CountPrefix(lines, "style "), CountPrefix(lines, "end")) << file;
}

// Small documents written for the test, in the charsets and line ends
// texts come in: each reads whole, with its headings and its text.
TEST(TextDocuments, ReadWholeWithTheirHeadings) {
  struct Case {
    const char *name;
    std::string bytes;
    int headings, pageBreaks;
    std::string someText;  // UTF-8
  };
  // The six headings are the two capital lines, USER MANUAL and APPENDIX A, and four numbered
  // ones. APPENDIX A fits both rules but gives one outline. The form feed after "installer." is
  // the one page break.
  const std::string manual =
      "USER MANUAL\r\n\r\n1. Introduction\r\n\r\nThis manual describes the tool.\r\nLines stay as they "
      "were.\r\n\r\n1.1 Installing\r\n\r\nRun the installer.\f\r\n2. Reference\r\n\r\n2.1 "
      "Options\r\n\r\n--verbose   say more\r\n\r\nAPPENDIX A\r\n\r\nThe end.\r\n";
  // A lone \xE9 before an ASCII letter is not valid UTF-8, so the text is taken as windows-1252,
  // where \x93 and \x94 are curly quotes. The last literal is split because the "e" would
  // otherwise be read as part of the hex escape.
  const std::string notes =
      "Notes on caf\xE9s\n\nChapter 1\n\nThe na\xEFve r\xE9sum\xE9 of a \x93quoted\x94 story \x96 with "
      "dashes.\n\nChapter 2\n\n\xA3 5 for a cr\xE8me br\xFBl\xE9"
      "e.\n";
  // The length is given because UTF-16 text holds zero bytes, at which a plain C string would end.
  // The pairs \xE5\x65 and \x2C\x67 are U+65E5 and U+672C with the low byte first.
  const std::string letter(
      "\xFF\xFE"
      "D\0"
      "e\0"
      "a\0"
      "r\0"
      "\n\0"
      "\n\0"
      "\xFC\0"
      "b\0"
      "e\0"
      "r\0"
      "\xE5\x65"
      "\x2C\x67"
      "\n\0",
      28);
  const Case cases[] = {
      {"CRLF manual", manual, 6, 1, "Lines stay as they were."},
      {"windows-1252 notes", notes, 2, 0, "The na\xC3\xAFve r\xC3\xA9sum\xC3\xA9 of a \xE2\x80\x9Cquoted"},
      {"UTF-16LE letter", letter, 0, 0,
       "\xC3\xBC"
       "ber\xE6\x97\xA5\xE6\x9C\xAC"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    SxReaderSettings settings{};
    settings.comments = 1;
    settings.textHeadings = SX_TEXT_HEADINGS_NUMBERED | SX_TEXT_HEADINGS_CAPS;
    ReaderSession session(0, &settings);
    ASSERT_EQ(session.BeginBytes(c.bytes), 0);
    // Chunks this small are enough because every line here is short.
    const StreamResult result = session.ReadAll(512);
    EXPECT_EQ(result.error, 0);
    EXPECT_EQ(result.chunkProblem, "");
    const std::vector<std::string> lines = docx_test::DumpLines(result.tokens);
    EXPECT_EQ(CountPrefix(lines, "outline "), c.headings);
    EXPECT_EQ(CountPrefix(lines, "break page"), c.pageBreaks);
    std::string text;
    for (const std::string &line : lines) {
      // Takes what stands between the quotes: six characters go in front and one at the end, so
      // text "one" gives one.
      if (line.rfind("text \"", 0) == 0) text += line.substr(6, line.size() - 7);
    }
    EXPECT_NE(text.find(c.someText), std::string::npos) << text;
  }
}

TEST(TextCorpus, MarkdownAndHtmlFilesReadAsText) {
  const char *root = std::getenv("SECTEX_CORPUS");
  // The md folder decides whether the corpus is there at all; a missing html folder is merely
  // passed over below.
  if (!root || !std::filesystem::is_directory(std::filesystem::path(root) / "md")) {
    GTEST_SKIP() << "SECTEX_CORPUS does not name the shared corpus: the text corpus check is SKIPPED";
  }
  for (const char *folder : {"md", "html"}) {
    const std::filesystem::path dir = std::filesystem::path(root) / folder;
    if (!std::filesystem::is_directory(dir)) continue;
    for (const auto &entry : std::filesystem::directory_iterator(dir)) {
      if (!entry.is_regular_file()) continue;
      SCOPED_TRACE(entry.path().string());
      ReadsToItsEnd(entry.path(), SX_TEXT_HEADINGS_NUMBERED | SX_TEXT_HEADINGS_CAPS);
    }
  }
}

}  // namespace
}  // namespace text_test
