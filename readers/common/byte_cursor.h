// The bytes of one XML part, read a window at a time: a zip entry inflated
// (PartCursor) or the input stream itself for formats of one plain file
// (StreamCursor).
#ifndef SECTEX_READER_KIT_BYTE_CURSOR_H
#define SECTEX_READER_KIT_BYTE_CURSOR_H

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kit {

class ByteCursor {
 public:
  virtual ~ByteCursor() = default;
  // The next bytes, at most max; empty at the end. Valid until the next call.
  virtual std::string_view Next(size_t max) = 0;
  virtual void Seek(uint64_t offset) = 0;
  virtual uint64_t position() const = 0;
  virtual uint64_t declaredSize() const = 0;
};

}  // namespace kit

#endif
