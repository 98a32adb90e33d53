// Chunks: at most max bytes, whole tokens only, the same stream whatever the
// chunk size, and text runs that never cut a character.
#include <gtest/gtest.h>

#include "sectex/tokens.h"
#include "tests/readers/fixtures.h"
#include "tests/readers/token_dump.h"

namespace docx_test {
namespace {

// Reads generated documents through the reader and checks how the token stream is cut: into text
// runs inside the stream, and into chunks by the caller's buffer size. The bodies built here go
// through StandardParts into a package, and the delivered bytes are then either walked token by
// token or compared whole between sessions.
std::string BigBody(int paragraphs) {
  std::string body;
  for (int i = 0; i < paragraphs; ++i) {
    body += "<w:p><w:pPr><w:pStyle w:val=\"" + std::string(i % 30 == 0 ? "Heading1" : "Normal") +
            "\"/></w:pPr><w:r><w:t>Paragraph " + std::to_string(i) +
            " with some words</w:t></w:r><w:r><w:rPr><w:b/></w:rPr><w:t> bold</w:t></w:r>"
            "<w:fldSimple w:instr=\"DATE\"><w:r><w:t>1/2/03</w:t></w:r></w:fldSimple></w:p>";
  }
  return body;
}

// Steps from token to token: a filler is a single byte without a length, any other token holds its
// whole length as a 32-bit number after its first byte.
std::vector<std::string> TextsOf(const std::vector<uint8_t> &tokens) {
  std::vector<std::string> texts;
  size_t at = 0;
  while (at < tokens.size()) {
    const uint8_t *t = tokens.data() + at;
    if (t[0] == TOKEN_FILLER) {
      ++at;
      continue;
    }
    if (t[0] == TOKEN_TEXT_RUN) {
      texts.emplace_back(reinterpret_cast<const char *>(t + TEXT_RUN_TEXT), sx_get_u32(t + TEXT_RUN_COUNT));
    }
    at += sx_get_u32(t + 1);
  }
  return texts;
}

TEST(DocxStreaming, LongTextSplitsIntoRunsOnCharacterBoundaries) {
  // One round is 12 bytes with characters of one, two, three and four bytes, so 1667 rounds make
  // 20004 bytes and a cut can land inside any of them.
  std::string text;
  while (text.size() < 20000) text += "ab\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80 ";
  const Translation result = Translate(StandardParts("<w:p><w:r><w:t>" + text + "</w:t></w:r></w:p>"));
  ASSERT_EQ(result.stream.error, 0);
  EXPECT_EQ(result.stream.chunkProblem, "");
  const std::vector<std::string> runs = TextsOf(result.stream.tokens);
  ASSERT_GT(runs.size(), 4u);
  std::string joined;
  for (const std::string &run : runs) {
    EXPECT_LE(run.size() + TEXT_RUN_TEXT, static_cast<size_t>(TOKEN_READ_MAX));
    // In UTF-8 the bytes after a character's first one have 10 as their top bits, which the mask
    // 0xC0 turns into 0x80.
    EXPECT_NE(static_cast<unsigned char>(run[0]) & 0xC0, 0x80u) << "run starts inside a character";
    joined += run;
  }
  EXPECT_EQ(joined, text);
}

TEST(DocxStreaming, LargeDocumentInWholeTokenChunksOfAnySize) {
  TempFile file;
  WriteZip(file.path(), StandardParts(BigBody(20000)));
  std::vector<uint8_t> first;
  for (const int32_t max : {4096, 1000, 300}) {
    ReaderSession session;
    ASSERT_EQ(session.Begin(file.path()), 0);
    const StreamResult result = session.ReadAll(max);
    ASSERT_EQ(result.error, 0) << max;
    EXPECT_EQ(result.chunkProblem, "") << max;
    // No chunk may exceed max, so 1000001 bytes at 4096 need at least 245 chunks, one more than
    // the quotion 244.
    EXPECT_GT(result.chunks, static_cast<int>(result.tokens.size() / static_cast<size_t>(max)));
    EXPECT_GT(result.progressReports, result.chunks / 2) << "status rises with the main part";
    // The run at 4096 becomes the reference for 1000 and 300; its size floor makes sure that many
    // chunks were needed.
    if (first.empty()) {
      first = result.tokens;
      EXPECT_GT(first.size(), 1000000u);
    } else {
      EXPECT_EQ(result.tokens, first) << max;
    }
  }
  const std::vector<std::string> lines = DumpLines(first);
  EXPECT_EQ(lines.back(), "end");
  for (const std::string &line : lines) ASSERT_EQ(line.rfind("error", 0), std::string::npos) << line;
}

TEST(DocxStreaming, BufferTooSmallForTheNextToken) {
  TempFile file;
  WriteZip(file.path(), StandardParts("<w:p><w:r><w:t>long enough text</w:t></w:r></w:p>"));
  ReaderSession session;
  ASSERT_EQ(session.Begin(file.path()), 0);
  // The text alone is 16 bytes, so 12 cannot hold its token; the read has to fail instead of
  // cutting it.
  EXPECT_EQ(session.ReadAll(12).error, SX_RERR_BUFFER);
  EXPECT_EQ(session.LastError(), SX_RERR_BUFFER);
}

}  // namespace
}  // namespace docx_test
