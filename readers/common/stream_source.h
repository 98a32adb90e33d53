// The host's input stream as a libzip source: libzip reads the package
// through the stream's read, seek and tell slots, never by a path.
#ifndef SECTEX_READER_KIT_STREAM_SOURCE_H
#define SECTEX_READER_KIT_STREAM_SOURCE_H

#include <zip.h>

#include <cstddef>
#include <cstdint>

#include "sectex/base.h"

namespace kit {

// The stream's slots, checked once; reads and seeks go through here.
class InputStream {
 public:
  // Throws ReaderError (SX_RERR_IO) when a slot is missing, the stream is
  // not ready, or its size cannot be measured.
  explicit InputStream(sx_word *stream);

  uint64_t size() const { return size_; }
  // Moves to offset from the start; false when the stream refuses.
  bool SeekTo(uint64_t offset);
  // Up to size bytes from the current position; 0 at the end, -1 on error.
  int64_t Read(void *buffer, size_t size);

 private:
  sx_word *stream_;
  uint64_t size_ = 0;
};

// A seekable libzip source over stream, which must outlive it.
zip_source_t *CreateStreamSource(InputStream &stream, zip_error_t *error);

}  // namespace kit

#endif
