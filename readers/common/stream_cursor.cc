// Reading the input stream a window at a time.
#include "readers/common/stream_cursor.h"

#include <algorithm>

#include "readers/common/reader_error.h"

namespace kit {

StreamCursor::StreamCursor(InputStream &stream) : stream_(stream), window_(64 * 1024) {}

std::string_view StreamCursor::Next(size_t max) {
  // Other cursors on the same stream may have moved it.
  if (!stream_.SeekTo(position_)) throw ReaderError(SX_RERR_IO);
  const int64_t got = stream_.Read(window_.data(), std::min(max, window_.size()));
  if (got < 0) throw ReaderError(SX_RERR_IO);
  position_ += static_cast<uint64_t>(got);
  return std::string_view(window_.data(), static_cast<size_t>(got));
}

void StreamCursor::Seek(uint64_t offset) { position_ = std::min(offset, stream_.size()); }

}  // namespace kit
