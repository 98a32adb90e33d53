// The token scanner and its dispatch table.
#ifndef SECTEX_MODULE_DISPATCH_H
#define SECTEX_MODULE_DISPATCH_H

#include "module/interface/export_job.h"
#include "sectex/tokens.h"

namespace sectex {

// Answers the bytes to step to the next token (at least 1), or -1.
using TokenHandler = int32_t (*)(ExportJob *job, uint8_t *token);

struct DispatchEntry {
  uint32_t fixedLength;  // 0 when the handler decides
  TokenHandler handler;
};

inline constexpr int32_t kTokenDispatchCount = 39;
extern const DispatchEntry kTokenDispatchTable[kTokenDispatchCount];

// Walks one chunk; 1 when the whole chunk was walked, 0 on failure.
int32_t ScanChunk(ExportJob *job, uint8_t *chunk, uint32_t length);

// Steps over a token: 1 for Filler, else its length field when at least 1, else -1.
int32_t DefaultHandler(ExportJob *job, uint8_t *token);

// The common step rule: 1 for Filler, the signed length field when >= 1, else -1.
inline int32_t TokenStep(const uint8_t *token) {
  if (token[0] == TOKEN_FILLER) return 1;
  const int32_t length = sx_get_i32(token + 1);
  return length >= 1 ? length : -1;
}

// Bytes of the chunk from the current token to the chunk's end.
inline int32_t BytesFromToken(const ExportJob *job) { return job->chunkLength - job->tokenOffset; }

}  // namespace sectex

#endif
