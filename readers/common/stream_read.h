// ReaderRead over a reader's two streams: the note or comment it opened, else
// the document's main stream.
#ifndef SECTEX_READER_KIT_STREAM_READ_H
#define SECTEX_READER_KIT_STREAM_READ_H

#include <cstdint>

#include "readers/common/host_cancel.h"
#include "readers/common/reader_calls.h"
#include "sectex/reader.h"

namespace kit {

// Reads the next chunk of sub when a sub-stream is open, else of main. A
// stream that failed keeps answering its first code, so the caller never sees
// a torn stream resume; a main stream that never began is an I/O failure.
template <typename MainSource, typename SubSource>
int32_t ReadStream(MainSource *main, SubSource *sub, int32_t &mainError, int32_t &subError,
                   const HostCancel &cancel, uint8_t *buffer, int32_t *length, int32_t *status, int32_t max) {
  if (!buffer || !length || !status) return SX_RERR_BUFFER;
  int32_t &streamError = sub ? subError : mainError;
  if (streamError) return streamError;
  if (!sub && !main) return SX_RERR_IO;
  const int32_t code = Guarded([&] {
    if (sub) {
      sub->Read(buffer, max, length, status, cancel);
    } else {
      main->Read(buffer, max, length, status, cancel);
    }
  });
  if (code) {
    streamError = code;
    *length = 0;
  }
  return code;
}

}  // namespace kit

#endif
