// Splitting a chunk's body into pieces of at most a given number of
// characters for retrieval pipelines: at block boundaries first, inside a
// paragraph only when the paragraph alone is too long, never inside a table.
#ifndef SECTEX_HOST_CHUNK_SPLIT_H
#define SECTEX_HOST_CHUNK_SPLIT_H

#include <cstddef>
#include <string>
#include <vector>

namespace sectex::host {

// One block of a body: its plain text and its Markdown (UTF-8).
struct ChunkBlock {
  std::string text;
  std::string markdown;
  bool table = false;  // a table is one block: it is never cut
};

struct ChunkPiece {
  std::string text;      // the blocks' texts, apart by a blank line
  std::string markdown;  // the blocks' Markdown, as written
  size_t characters = 0;
  size_t firstBlock = 0, endBlock = 0;  // the blocks it holds (all or part of)
};

// Code points of valid UTF-8 text.
size_t CountCharacters(const std::string &text);

// The pieces of a body; maxChars 0 keeps it whole. A block longer than
// maxChars is cut at sentence ends, else at blanks, else between
// characters; a table longer than maxChars stays a piece of its own.
std::vector<ChunkPiece> SplitChunk(const std::vector<ChunkBlock> &blocks, size_t maxChars);

}  // namespace sectex::host

#endif
