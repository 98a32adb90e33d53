// The host's input stream as the one part of a plain-file format.
#ifndef SECTEX_READER_KIT_STREAM_CURSOR_H
#define SECTEX_READER_KIT_STREAM_CURSOR_H

#include <vector>

#include "readers/common/byte_cursor.h"
#include "readers/common/stream_source.h"

namespace kit {

class StreamCursor : public ByteCursor {
 public:
  // stream must outlive the cursor.
  explicit StreamCursor(InputStream &stream);

  std::string_view Next(size_t max) override;  // throws ReaderError (SX_RERR_IO)
  void Seek(uint64_t offset) override;
  uint64_t position() const override { return position_; }
  uint64_t declaredSize() const override { return stream_.size(); }

 private:
  InputStream &stream_;
  std::vector<char> window_;
  uint64_t position_ = 0;
};

}  // namespace kit

#endif
