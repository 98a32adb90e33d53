// The host's cancel as the reader sees it: the services table's
// SX_HOST_CANCELLED entry, asked between chunks and between the slices of a
// part that the parser takes, so that a cancelled first pass ends at once
// rather than when the reader next reads the input stream.
#ifndef SECTEX_READER_KIT_HOST_CANCEL_H
#define SECTEX_READER_KIT_HOST_CANCEL_H

#include "readers/common/reader_error.h"
#include "sectex/host.h"

namespace kit {

class HostCancel {
 public:
  HostCancel() = default;
  explicit HostCancel(sx_word *services)
      : services_(services),
        cancelled_(services ? reinterpret_cast<SxHostCancelledFn>(services[SX_HOST_CANCELLED]) : nullptr) {}

  bool requested() const { return cancelled_ && cancelled_(services_) != 0; }
  // A cancelled job fails its read as if the input had failed: the module
  // reports a failed read, the host that cancelled knows why.
  void Check() const {
    if (requested()) throw ReaderError(SX_RERR_IO);
  }

 private:
  sx_word *services_ = nullptr;
  SxHostCancelledFn cancelled_ = nullptr;
};

}  // namespace kit

#endif
