#include "host/chunk_split.h"

#include <algorithm>

namespace sectex::host {
namespace {

bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The byte offset after `count` code points of text from `from`.
size_t Advance(const std::string &text, size_t from, size_t count) {
  size_t at = from;
  while (at < text.size() && count > 0) {
    ++at;
    while (at < text.size() && IsContinuationByte(text[at])) ++at;
    --count;
  }
  return at;
}

// Where text is cut so that no piece is longer than maxChars: after the last
// sentence end that fits, else after the last blank, else at the limit.
std::vector<size_t> CutPoints(const std::string &text, size_t maxChars) {
  std::vector<size_t> cuts;
  size_t start = 0;
  while (CountCharacters(text.substr(start)) > maxChars) {
    const size_t limit = Advance(text, start, maxChars);
    size_t cut = 0;
    for (size_t i = limit; i > start + 1 && !cut; --i) {
      char end = text[i - 2];
      if (text[i - 1] == ' ' && (end == '.' || end == '!' || end == '?')) cut = i;
    }
    for (size_t i = limit; i > start && !cut; --i)
      if (text[i - 1] == ' ') cut = i;
    if (!cut) cut = limit;
    cuts.push_back(cut);
    start = cut;
  }
  return cuts;
}

// The Markdown of a block cut where its text was: at the blank nearest to
// the same share of its length, so that the pieces cover the same words.
std::vector<std::string> CutMarkdown(const std::string &markdown, const std::vector<size_t> &textCuts,
                                     size_t textLength) {
  std::vector<std::string> pieces;
  size_t start = 0;
  for (size_t cut : textCuts) {
    size_t want = std::max(start, markdown.size() * cut / std::max<size_t>(textLength, 1));
    size_t blank = markdown.find(' ', want);
    size_t at = blank == std::string::npos ? markdown.size() : blank + 1;
    pieces.push_back(markdown.substr(start, at - start));
    start = at;
  }
  pieces.push_back(markdown.substr(std::min(start, markdown.size())));
  return pieces;
}

// Adds a block (or a cut of one) of `characters` code points to piece.
void Append(ChunkPiece &piece, const std::string &text, size_t characters, const std::string &markdown,
            size_t block) {
  if (piece.endBlock == piece.firstBlock) piece.firstBlock = block;
  piece.endBlock = block + 1;
  if (!piece.text.empty() && !text.empty()) {
    piece.text += "\n\n";
    piece.characters += 2;
  }
  piece.text += text;
  piece.markdown += markdown;
  piece.characters += characters;
}

}  // namespace

size_t CountCharacters(const std::string &text) {
  return static_cast<size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return !IsContinuationByte(c); }));
}

std::vector<ChunkPiece> SplitChunk(const std::vector<ChunkBlock> &blocks, size_t maxChars) {
  std::vector<ChunkPiece> pieces(1);
  for (size_t index = 0; index < blocks.size(); ++index) {
    const ChunkBlock &block = blocks[index];
    const size_t characters = CountCharacters(block.text);
    ChunkPiece &current = pieces.back();
    const size_t joined = current.characters + (current.text.empty() ? 0 : 2) + characters;
    if (maxChars == 0 || joined <= maxChars || (current.text.empty() && current.markdown.empty())) {
      if (maxChars == 0 || characters <= maxChars || block.table) {
        Append(current, block.text, characters, block.markdown, index);
        continue;
      }
    } else if (characters <= maxChars || block.table) {
      pieces.emplace_back();
      Append(pieces.back(), block.text, characters, block.markdown, index);
      continue;
    }
    // A paragraph longer than a piece: its own pieces, cut inside it.
    if (!current.text.empty() || !current.markdown.empty()) pieces.emplace_back();
    std::vector<size_t> cuts = CutPoints(block.text, maxChars);
    std::vector<std::string> markdown = CutMarkdown(block.markdown, cuts, block.text.size());
    size_t start = 0;
    for (size_t i = 0; i <= cuts.size(); ++i) {
      size_t end = i < cuts.size() ? cuts[i] : block.text.size();
      std::string text = block.text.substr(start, end - start);
      while (!text.empty() && text.back() == ' ') text.pop_back();
      if (i > 0) pieces.emplace_back();
      Append(pieces.back(), text, CountCharacters(text), markdown[i], index);
      start = end;
    }
  }
  if (pieces.size() > 1 && pieces.back().text.empty() && pieces.back().markdown.empty()) pieces.pop_back();
  return pieces;
}

}  // namespace sectex::host
