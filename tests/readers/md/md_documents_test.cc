// Whole Markdown documents: document information from front matter,
// footnotes as sub-streams, refused inputs, long documents in chunks, the
// host's cancel, the project's fixtures and, when SECTEX_CORPUS names the
// shared corpus, every Markdown file of it.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/readers/reader_harness.h"
#include "tests/readers/token_dump.h"

namespace md_test {
namespace {

using docx_test::Dump;
using docx_test::DumpLines;
using docx_test::ReaderSession;
using docx_test::StreamResult;

// Reads the main stream and every note it refers to; the lines of the main stream.
std::vector<std::string> ReadEverything(ReaderSession &session) {
  const StreamResult main = session.ReadAll();
  EXPECT_EQ(main.error, 0);
  EXPECT_EQ(main.chunkProblem, "");
  std::vector<std::string> lines = DumpLines(main.tokens);
  for (const std::string &line : lines) {
    EXPECT_EQ(line.rfind("error", 0), std::string::npos) << line;
    int id = 0;
    if (std::sscanf(line.c_str(), "note0 %d", &id) != 1) continue;
    const StreamResult sub = session.ReadSubStream(0, id);
    EXPECT_EQ(sub.error, 0) << line;
    EXPECT_EQ(sub.chunkProblem, "") << line;
    const std::vector<std::string> subLines = DumpLines(sub.tokens);
    EXPECT_TRUE(subLines.size() > 1 && subLines[1] == line) << line;
  }
  return lines;
}

int CountPrefix(const std::vector<std::string> &lines, const std::string &prefix) {
  int count = 0;
  for (const std::string &line : lines) count += line.rfind(prefix, 0) == 0 ? 1 : 0;
  return count;
}

TEST(MdFrontMatter, FirstLevelKeysAreTheDocumentInformation) {
  struct Case {
    const char *what;
    const char *markdown;
    const char *title, *author, *created, *language;
    int headings;
  };
  const Case cases[] = {
      {"yaml", "---\ntitle: \"A: title\"\nauthor: Ann # editor\ndate: 2024-05-01\nlang: de\n---\n# H\n",
       "A: title", "Ann", "2024-05-01", "de", 1},
      {"yaml nested keys are skipped", "---\nparams:\n  title: inner\ntitle: 'outer'\n...\n# H\n", "outer",
       "<none>", "<none>", "<none>", 1},
      {"toml", "+++\ntitle = \"T\"\nlanguage = 'fr'\n[params]\nauthor = \"no\"\n+++\n# H\n", "T", "<none>",
       "<none>", "fr", 1},
      {"crlf", "---\r\ntitle: CR\r\n---\r\n# H\r\n", "CR", "<none>", "<none>", "<none>", 1},
      {"not closed: a rule and text", "---\ntitle: x\n", "<none>", "<none>", "<none>", "<none>", 0},
      {"no key: a rule and a setext heading", "---\nJust text\n---\n", "<none>", "<none>", "<none>", "<none>",
       1},
      {"not at the start", "\n---\ntitle: x\n---\n", "<none>", "<none>", "<none>", "<none>", 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ReaderSession session;
    ASSERT_EQ(session.BeginBytes(c.markdown), 0);
    const std::vector<std::string> lines = ReadEverything(session);
    EXPECT_EQ(session.Property("title"), c.title);
    EXPECT_EQ(session.Property("author"), c.author);
    EXPECT_EQ(session.Property("created"), c.created);
    EXPECT_EQ(session.Property("language"), c.language);
    EXPECT_EQ(CountPrefix(lines, "outline "), c.headings);
  }
}

TEST(MdNotes, FootnotesAreSubStreamsInTheOrderOfTheirReferences) {
  ReaderSession session;
  ASSERT_EQ(session.BeginBytes("# S\n\nb[^two] a[^one] b[^two]\n\n"
                               "[^one]: First *note*\n    continued.\n\n    Second paragraph.\n\n"
                               "[^two]: Other\nlazy line\n```\n[^none]: code\n```\n[^unused]: never cited\n"),
            0);
  const StreamResult main = session.ReadAll();
  EXPECT_EQ(Dump(main.tokens, {"charset"}),
            "style 4\noutline 1\ntext \"S\"\ntarget 0 \"s\"\nend\nstyle 1\ntext \"b\"\nnote0 1\ntext \" "
            "a\"\nnote0 2\ntext \" b\"\n"
            "note0 1\nend\nstyle 3\ntext \"[^none]: code\"\nend");
  EXPECT_EQ(Dump(session.ReadSubStream(0, 1).tokens), "style 1\nnote0 1\ntext \"Other lazy line\"\nend");
  EXPECT_EQ(Dump(session.ReadSubStream(0, 2).tokens),
            "style 1\nnote0 2\ntext \"First \"\n+i\ntext \"note\"\n-i\ntext \" continued.\"\nend\n"
            "style 1\ntext \"Second paragraph.\"\nend");
  // Notes show their numbers, as the document's readers see them.
  EXPECT_EQ(session.NoteLabel(0, 1), "<none>");
  for (const auto &[kind, id] : {std::pair{0, 0}, {0, 3}, {1, 1}, {2, 1}, {0, -1}}) {
    SCOPED_TRACE(testing::Message() << kind << " " << id);
    EXPECT_EQ(session.ReadSubStream(kind, id).error, -1);
    EXPECT_EQ(session.NoteLabel(kind, id), "<none>");
  }
  // The main stream's state is not disturbed by the notes.
  EXPECT_EQ(session.ReadAll().tokens.size(), 0u);
}

// Text that is not UTF-8 is converted: by its byte order mark, by detection,
// or as the host's --input-charset says; a charset nobody knows is refused.
TEST(MdCharsets, TextThatIsNotUtf8Converts) {
  struct Case {
    const char *what;
    std::string bytes;
    const char *inputCharset;
    int32_t begin;
    const char *dump;
  };
  const std::string latin1 = "# Caf\xE9\n\nna\xEFve cr\xE8me, d\xE9j\xE0 vu \x93quoted\x94\n";
  const char *latinDump =
      "style 4\noutline 1\ntext \"Caf\xC3\xA9\"\ntarget 0 \"caf\xC3\xA9\"\nend\nstyle 1\ntext \"na\xC3\xAFve "
      "cr\xC3\xA8me, "
      "d\xC3\xA9j\xC3\xA0 vu \xE2\x80\x9Cquoted\xE2\x80\x9D\"\nend";
  const Case cases[] = {
      {"detected", latin1, nullptr, 0, latinDump},
      {"named", latin1, "cp1252", 0, latinDump},
      {"utf-8 with its mark", "\xEF\xBB\xBF# A\n", nullptr, 0,
       "style 4\noutline 1\ntext \"A\"\ntarget 0 \"a\"\nend"},
      {"utf-16 by its mark", std::string("\xFF\xFE#\0 \0H\0\xE9\0\n\0", 12), nullptr, 0,
       "style 4\noutline 1\ntext \"H\xC3\xA9\"\ntarget 0 \"h\xC3\xA9\"\nend"},
      {"named utf-8 keeps what is not as replacement characters", "a\xFF\n", "utf-8", 0,
       "style 1\ntext \"a\xEF\xBF\xBD\"\nend"},
      {"an unknown charset", "a\n", "no-such-charset", SX_RERR_CHARSET, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    SxReaderSettings settings{};
    settings.comments = 1;
    settings.inputCharset = c.inputCharset;
    ReaderSession session(0, &settings);
    ASSERT_EQ(session.BeginBytes(c.bytes), c.begin);
    if (c.begin != 0) continue;
    EXPECT_EQ(Dump(session.ReadAll().tokens, {"charset"}), c.dump);
  }
}

TEST(MdLimits, InputsAboveTheHostsLimitAreRefused) {
  SxReaderSettings settings{};
  settings.comments = 1;
  settings.maxParseMiB = 1;
  const std::string big(std::size_t{1} << 20 | 1, 'a');
  ReaderSession refused(0, &settings);
  EXPECT_EQ(refused.BeginBytes(big), SX_RERR_INPUT_TOO_LARGE);
  EXPECT_EQ(refused.LastError(), SX_RERR_INPUT_TOO_LARGE);
  EXPECT_NE(refused.ReadAll().error, 0);
  ReaderSession read(0, &settings);
  EXPECT_EQ(read.BeginBytes(big.substr(1)), 0);
  EXPECT_EQ(read.ReadAll().error, 0);
}

// A long document reaches the caller in many chunks (of any size that holds a text run),
// with progress between, and the same tokens as one of a single paragraph.
TEST(MdStreaming, LongDocumentsInChunksOfAnySize) {
  std::string markdown;
  for (int i = 0; i < 4000; ++i) markdown += "## Part " + std::to_string(i) + "\n\nSome *text* of part.\n\n";
  markdown += std::string(20000, 'x') + "\n";  // one paragraph longer than any chunk
  std::vector<uint8_t> first;
  for (const int32_t max : {4096, 2100}) {
    SCOPED_TRACE(max);
    ReaderSession session;
    ASSERT_EQ(session.BeginBytes(markdown), 0);
    const StreamResult result = session.ReadAll(max);
    EXPECT_EQ(result.error, 0);
    EXPECT_EQ(result.chunkProblem, "");
    EXPECT_GT(result.progressReports, 1);
    const std::vector<std::string> lines = DumpLines(result.tokens);
    EXPECT_EQ(CountPrefix(lines, "outline 2"), 4000);
    if (first.empty()) first = result.tokens;
    EXPECT_EQ(result.tokens, first);
  }
  ReaderSession tooSmall;
  ASSERT_EQ(tooSmall.BeginBytes(markdown), 0);
  EXPECT_EQ(tooSmall.ReadAll(4).error, SX_RERR_BUFFER);
}

std::atomic<bool> gCancelled{false};
int32_t Cancelled(sx_word *) { return gCancelled ? 1 : 0; }

// The host's cancel fails the next read at once, and the stream stays failed.
TEST(MdCancel, ACancelFailsTheNextRead) {
  std::string markdown;
  for (int i = 0; i < 5000; ++i) markdown += "A paragraph of the long document.\n\n";
  gCancelled = false;
  ReaderSession session(0, nullptr, 0, &Cancelled);
  ASSERT_EQ(session.BeginBytes(markdown), 0);
  ASSERT_EQ(session.ReadAll(4096, 1).error, 0);
  gCancelled = true;
  const StreamResult rest = session.ReadAll();
  EXPECT_EQ(rest.error, SX_RERR_IO);
  EXPECT_EQ(rest.chunks, 0);
  gCancelled = false;
  EXPECT_EQ(session.ReadAll().error, SX_RERR_IO);
}

// Closing the reader while its parser waits for the reads stops the parser.
TEST(MdCancel, ClosingMidStreamStopsTheParser) {
  std::string markdown;
  for (int i = 0; i < 20000; ++i) markdown += "- item " + std::to_string(i) + "\n";
  for (int round = 0; round < 3; ++round) {
    ReaderSession session;
    ASSERT_EQ(session.BeginBytes(markdown), 0);
    EXPECT_EQ(session.ReadAll(4096, round).error, 0);
  }
}

TEST(MdFixtures, TheProjectsOwnDocuments) {
  struct Expected {
    const char *file;
    int headings, tables, links;
    const char *title;
  };
  const Expected cases[] = {
      {"hugoDocs__mathematics.md", 5, 0, 15, "Mathematics in Markdown"},  // front matter, math, templating
      {"hugoDocs__front-matter.md", 9, 0, 82, "Front matter"},            // footnotes, templating
      {"rfcs__3013-conditional-compilation-checking.md", 31, 0, 2, "<none>"},  // CRLF line ends
      {"rust-lang-book__appendix-02-operators.md", 3, 10, 0, "<none>"},        // tables, raw HTML
      {"rust-lang-book__ch04-01-what-is-ownership.md", 11, 0, 6, "<none>"},    // a heading in a quote
  };
  for (const Expected &c : cases) {
    SCOPED_TRACE(c.file);
    ReaderSession session;
    ASSERT_EQ(session.Begin(std::string(MD_FIXTURES) + "/" + c.file), 0);
    const std::vector<std::string> lines = ReadEverything(session);
    EXPECT_EQ(CountPrefix(lines, "outline "), c.headings);
    EXPECT_EQ(CountPrefix(lines, "table start"), c.tables);
    EXPECT_EQ(CountPrefix(lines, "link "), c.links);
    EXPECT_EQ(session.Property("title"), c.title);
    EXPECT_GT(CountPrefix(lines, "text "), 10);
  }
}

// Every Markdown file of the shared corpus reads to its end, notes included.
TEST(MdCorpus, EveryDocumentReads) {
  const char *root = std::getenv("SECTEX_CORPUS");
  if (!root || !std::filesystem::is_directory(std::filesystem::path(root) / "md")) {
    GTEST_SKIP() << "SECTEX_CORPUS does not name the shared corpus: the Markdown corpus check is SKIPPED";
  }
  int read = 0;
  int withText = 0;
  for (const auto &entry : std::filesystem::directory_iterator(std::filesystem::path(root) / "md")) {
    SCOPED_TRACE(entry.path().filename().string());
    ReaderSession session;
    ASSERT_EQ(session.Begin(entry.path().string()), 0);
    const std::vector<std::string> lines = ReadEverything(session);
    withText += CountPrefix(lines, "text ") > 0 ? 1 : 0;
    ++read;
  }
  EXPECT_GE(read, 30);
  // Only the empty file and one of front matter alone have no text.
  EXPECT_GE(withText, read - 2);
}

}  // namespace
}  // namespace md_test
