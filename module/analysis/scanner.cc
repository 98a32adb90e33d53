// The token scanner: walks one chunk in place and hands every token whose
// size is not fixed to its handler.
//
// A handler only ever sees a token that lies whole inside the chunk, so it
// may read its payload up to its length field. A token cut by the chunk's
// end (a read that ended inside it, or a damaged length field) is never
// handled: when the chunk's last segment goes to the next page, where it is
// scanned again with the bytes that complete it, the walk ends there;
// otherwise the scan fails.
#include <cstdint>

#include "module/analysis/dispatch.h"
#include "module/intake/page_spool.h"

namespace sectex {
namespace {

constexpr int32_t kMaxCarry = 1024;

// Whether the first pass will carry the segment that holds the cut token.
bool CutTokenIsCarried(const ExportJob *job) {
  return job->scanMayCarry && job->carryLength > 0 && job->carryLength <= kMaxCarry &&
         job->format.textCharset != SX_CHARSET_UTF16LE;
}

// Accounts for bytes that the handler inserted behind its token.
bool TakeExtraBytes(ExportJob *job, uint32_t *limit) {
  const int32_t extra = job->extraBytes;
  job->extraBytes = 0;
  if (extra == 0) return true;
  if (extra < 0 || job->chunkLength > kPageSize - extra) return false;
  job->chunkLength += extra;
  job->chunkEnd += extra;
  if (job->pageFillWord) *job->pageFillWord += extra;
  *limit += static_cast<uint32_t>(extra);
  return true;
}

}  // namespace

int32_t DefaultHandler(ExportJob *, uint8_t *token) { return TokenStep(token); }

int32_t ScanChunk(ExportJob *job, uint8_t *chunk, uint32_t length) {
  if (length > static_cast<uint32_t>(kPageSize)) return 0;
  job->segmentPointer = chunk;
  job->chunkEnd = chunk + length;
  job->carryLength = static_cast<int32_t>(length);
  job->chunkLength = static_cast<int32_t>(length);
  job->segmentStart = 0;
  job->tokenOffset = 0;
  job->extraBytes = 0;
  uint32_t position = 0;
  uint32_t limit = length;

  while (position < limit) {
    uint8_t *token = chunk + position;
    const uint8_t code = token[0];
    if (code > TOKEN_MAX_CODE) return 0;
    const uint32_t available = limit - position;
    uint32_t step;
    if (code < kTokenDispatchCount && kTokenDispatchTable[code].fixedLength != 0) {
      step = kTokenDispatchTable[code].fixedLength;
      if (step > available) return CutTokenIsCarried(job);
    } else {
      if (available < TOKEN_HEADER) return CutTokenIsCarried(job);
      const int32_t size = sx_get_i32(token + 1);
      if (size < 1) return 0;
      if (static_cast<uint32_t>(size) > available) return CutTokenIsCarried(job);
      if (code < kTokenDispatchCount) {
        const int32_t result = kTokenDispatchTable[code].handler(job, token);
        // A step below 1 would never reach the next token.
        if (result < 1) return 0;
        if (!TakeExtraBytes(job, &limit)) return 0;
        step = static_cast<uint32_t>(result);
        if (step > limit - position) return CutTokenIsCarried(job);
      } else {
        step = static_cast<uint32_t>(size);  // Extension: no entry in the table
      }
    }
    position += step;
    job->tokenOffset = static_cast<int32_t>(position);
  }
  return 1;
}

}  // namespace sectex
