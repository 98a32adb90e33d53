// One token stream read from a tree walk: the walk goes on while the
// caller's chunk is not yet queued, pausing with 64 KiB queued.
#ifndef SECTEX_HTML_WALK_SOURCE_H
#define SECTEX_HTML_WALK_SOURCE_H

#include <cstdint>

#include "readers/common/host_cancel.h"
#include "readers/common/token_queue.h"
#include "readers/html/html_walk.h"

namespace html {

class WalkSource {
 public:
  // elements: how many the walk passes in all, for the progress status.
  // The main stream starts with a Charset token (UTF-8).
  WalkSource(const WalkContext &context, const GumboNode *root, NoteMark mark, uint64_t elements);

  // The next chunk of at most max bytes; status 100 once the stream is
  // complete, else the share of the elements walked. Throws ReaderError,
  // also once cancel is requested.
  void Read(uint8_t *buffer, int32_t max, int32_t *length, int32_t *status, const kit::HostCancel &cancel);

 private:
  kit::TokenQueue queue_;
  TreeWalk walk_;
  uint64_t elements_;
  bool finished_ = false;
};

}  // namespace html

#endif
