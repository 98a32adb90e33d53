// The size of a token that a handler reads, refused when the token is too
// short for the payload the handler reads or runs past the end of its chunk.
#ifndef SECTEX_MODULE_TOKEN_FIT_H
#define SECTEX_MODULE_TOKEN_FIT_H

#include "module/analysis/dispatch.h"

namespace sectex {

// The token's size by the common rule when it holds payloadEnd bytes and
// lies wholly inside the chunk; -1 otherwise.
inline int32_t FittedStep(const ExportJob *job, const uint8_t *token, int32_t payloadEnd) {
  const int32_t size = TokenStep(token);
  if (size < payloadEnd || size > BytesFromToken(job)) return -1;
  return size;
}

}  // namespace sectex

#endif
