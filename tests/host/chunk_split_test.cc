// Splitting a chunk's body at block boundaries, inside a paragraph only when
// it alone is too long, and never inside a table.
#include "host/chunk_split.h"

#include <gtest/gtest.h>

namespace sectex::host {
namespace {

std::vector<std::string> Texts(const std::vector<ChunkPiece> &pieces) {
  std::vector<std::string> texts;
  for (const ChunkPiece &piece : pieces) texts.push_back(piece.text);
  return texts;
}

// The markdown form carries the blank line that ends a paragraph, the plain text does not; false
// marks the block as no table.
ChunkBlock Paragraph(const std::string &text) { return {text, text + "\n\n", false}; }

TEST(ChunkSplit, BlocksStayWholeAndTogetherWhileTheyFit) {
  struct Case {
    const char *name;
    std::vector<ChunkBlock> blocks;
    size_t maxChars;
    std::vector<std::string> expected;
  };
  // The separator between joined blocks counts towards the limit: 3 + 2 + 3 = 8 characters fit in
  // 8 but not in 7. A limit of 0 means none, a table of 13 characters exceeds a limit of 5
  // unsplit, and an empty body still yields one empty piece.
  const std::vector<Case> cases = {
      {"no limit", {Paragraph("one"), Paragraph("two")}, 0, {"one\n\ntwo"}},
      {"both fit", {Paragraph("one"), Paragraph("two")}, 8, {"one\n\ntwo"}},
      {"second starts a piece", {Paragraph("one"), Paragraph("two")}, 7, {"one", "two"}},
      {"sentence ends first", {Paragraph("Aa bb. Cc dd ee.")}, 12, {"Aa bb.", "Cc dd ee."}},
      {"then blanks", {Paragraph("aaaa bbbb cccc")}, 10, {"aaaa bbbb", "cccc"}},
      {"then characters", {Paragraph("abcdefgh")}, 3, {"abc", "def", "gh"}},
      {"characters, not bytes", {Paragraph("\xC3\xA9\xC3\xA9\xC3\xA9")}, 2, {"\xC3\xA9\xC3\xA9", "\xC3\xA9"}},
      {"a long table stays whole",
       {Paragraph("x"), {"a | b | c | d", "|a|b|c|d|\n", true}, Paragraph("y")},
       5,
       {"x", "a | b | c | d", "y"}},
      {"empty body", {}, 5, {""}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Texts(SplitChunk(c.blocks, c.maxChars)), c.expected);
  }
}

TEST(ChunkSplit, MarkdownFollowsTheTextOfEachPiece) {
  // The second block has 17 characters and must be split at its sentence end, while "first" cannot
  // share a piece with "Aaa bbb." because 5 + 2 + 8 = 15 exceeds 10.
  std::vector<ChunkPiece> pieces =
      SplitChunk({Paragraph("first"), {"Aaa bbb. Ccc ddd.", "Aaa **bbb**. Ccc ddd.\n\n", false}}, 10);
  ASSERT_EQ(Texts(pieces), (std::vector<std::string>{"first", "Aaa bbb.", "Ccc ddd."}));
  EXPECT_EQ(pieces[0].markdown, "first\n\n");
  // Only the joined markdown is compared, so the exact cut is left open but nothing may be lost or
  // repeated.
  EXPECT_EQ(pieces[1].markdown + pieces[2].markdown, "Aaa **bbb**. Ccc ddd.\n\n");
  EXPECT_NE(pieces[2].markdown.find("ddd"), std::string::npos);
  EXPECT_EQ(pieces[1].characters, 8u);
}

}  // namespace
}  // namespace sectex::host
