// Text-run coalescing: readers often split one stretch of text into several
// TextRun tokens in a row. Joining them in place before the scan keeps words,
// addresses and heading titles whole. A single character followed by a font
// change that keeps the font and does not grow the size, followed by another
// run, is joined too, dropping the font change. The chunk only shrinks.
#include "module/intake/coalesce.h"

#include <cstring>

#include "sectex/tokens.h"

namespace sectex {
namespace {

constexpr int64_t kRunHeader = TEXT_RUN_TEXT;                          // 9
constexpr int64_t kPatternBytes = FONT_CHANGE_LENGTH + TEXT_RUN_TEXT;  // 22 bytes removed per pattern join

struct Chunk {
  uint8_t *bytes;
  int64_t length;

  // Removes count bytes at offset, moving the rest of the chunk down.
  void Remove(int64_t offset, int64_t count) {
    std::memmove(bytes + offset, bytes + offset + count, static_cast<size_t>(length - offset - count));
    length -= count;
  }
  bool RunHeaderAt(int64_t offset) const {
    return offset + kRunHeader <= length && bytes[offset] == TOKEN_TEXT_RUN;
  }
};

uint32_t RunCount(const uint8_t *run) { return sx_get_u32(run + TEXT_RUN_COUNT); }

// Adds added text bytes to the run's count and length field.
void GrowRun(uint8_t *run, uint32_t countAfter, uint32_t added) {
  sx_put_u32(run + TEXT_RUN_COUNT, countAfter);
  sx_put_u32(run + 1, sx_get_u32(run + 1) + added);
}

// Where the token after the run at offset lies, by its text count.
int64_t AfterRun(const Chunk &chunk, int64_t run) { return run + kRunHeader + RunCount(chunk.bytes + run); }

// Joins every run that directly follows the run at offset a.
void PlainJoins(Chunk &chunk, int64_t a) {
  for (int64_t next = AfterRun(chunk, a); chunk.RunHeaderAt(next); next = AfterRun(chunk, a)) {
    const uint32_t added = RunCount(chunk.bytes + next);
    uint8_t *run = chunk.bytes + a;
    GrowRun(run, RunCount(run) + added, added);
    chunk.Remove(next, kRunHeader);
  }
}

// Joins "single character, same-font change not larger, run" once; false
// when the pattern does not stand after the run at offset a.
bool PatternJoin(Chunk &chunk, int64_t a, uint32_t lastFontId, int32_t lastSize) {
  uint8_t *run = chunk.bytes + a;
  const int64_t font = AfterRun(chunk, a);
  if (font + FONT_CHANGE_LENGTH >= chunk.length) return false;
  const uint8_t *change = chunk.bytes + font;
  if (change[0] != TOKEN_FONT_CHANGE || sx_get_u32(change + FONT_CHANGE_ID) != lastFontId ||
      sx_get_i32(change + FONT_CHANGE_SIZE) > lastSize)
    return false;
  const int64_t next = font + FONT_CHANGE_LENGTH;
  if (!chunk.RunHeaderAt(next)) return false;
  if (RunCount(run) != 1 || run[kRunHeader] == ' ') return false;
  const uint32_t added = RunCount(chunk.bytes + next);
  GrowRun(run, 1 + added, added);
  chunk.Remove(font, kPatternBytes);
  return true;
}

}  // namespace

int32_t CoalesceTextRuns(ExportJob *, uint8_t *bytes, int32_t *length) {
  if (!bytes || !length || *length <= 0) return 1;
  Chunk chunk{bytes, *length};
  uint32_t lastFontId = 0;
  int32_t lastSize = 0;
  int64_t offset = 0;
  while (offset < chunk.length) {
    const uint8_t code = chunk.bytes[offset];
    if (code == TOKEN_FILLER) {
      offset += 1;
      continue;
    }
    if (code == TOKEN_FONT_CHANGE) {
      if (offset + FONT_CHANGE_LENGTH > chunk.length) break;
      lastFontId = sx_get_u32(chunk.bytes + offset + FONT_CHANGE_ID);
      lastSize = sx_get_i32(chunk.bytes + offset + FONT_CHANGE_SIZE);
      offset += FONT_CHANGE_LENGTH;
      continue;
    }
    if (code != TOKEN_TEXT_RUN) {
      // A length field that cannot be read or is below 1 ends the walk; the
      // scan judges such a token.
      if (offset + TOKEN_HEADER > chunk.length) break;
      const int32_t size = sx_get_i32(chunk.bytes + offset + 1);
      if (size < 1) break;
      offset += size;
      continue;
    }
    if (offset + kRunHeader > chunk.length) break;
    // A group never tries the pattern after a plain join.
    if (chunk.RunHeaderAt(AfterRun(chunk, offset))) {
      PlainJoins(chunk, offset);
    } else {
      while (PatternJoin(chunk, offset, lastFontId, lastSize)) {
      }
      PlainJoins(chunk, offset);
    }
    offset = AfterRun(chunk, offset);
  }
  *length = static_cast<int32_t>(chunk.length);
  return 1;
}

}  // namespace sectex
