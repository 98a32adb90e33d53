/*
 * Gives in-memory buffers the shape of host stream objects, which are plain arrays of words
 * holding function addresses. The constructors fill the slots and store the owner's address in the
 * array; a call through a slot passes that array back, and StreamAccess recovers the owner from it
 * to move bytes and update the records tests inspect. The stored address ties each array to one
 * owner at a fixed place in memory.
 */
#include "tests/support/streams.h"

#include <algorithm>
#include <cstring>

namespace sectex::test {

// The object's last word holds its C++ owner.
struct StreamAccess {
  static OutputStream &Out(sx_word *stream) { return *reinterpret_cast<OutputStream *>(stream[7]); }
  static InputStream &In(sx_word *stream) {
    return *reinterpret_cast<InputStream *>(stream[SX_STREAM_WORDS - 1]);
  }

  // A negative count answers 0 and leaves no record. With a limit of 4, a write of 10 bytes keeps
  // the first 4 and answers 4, so the caller has to offer the rest again.
  static int32_t Write(sx_word *stream, const void *bytes, int32_t count) {
    OutputStream &out = Out(stream);
    if (count < 0) return 0;
    if (out.limit_ >= 0) count = std::min(count, out.limit_);
    std::string piece(static_cast<const char *>(bytes), static_cast<size_t>(count));
    out.text_ += piece;
    out.writes_.push_back(std::move(piece));
    return count;
  }
  static int32_t Ready(sx_word *stream) {
    InputStream &in = In(stream);
    ++in.readyCalls_;
    return in.ready_ ? 1 : 0;
  }
  static int32_t Read(sx_word *stream, void *buffer, int32_t size) {
    InputStream &in = In(stream);
    ++in.readCalls_;
    if (size < 0) return -1;
    const int64_t left = static_cast<int64_t>(in.bytes_.size()) - in.position_;
    // At position 8 of 10 bytes, a read of 5 gets 2. After a seek beyond the end, left is negative
    // and the count becomes 0.
    const int32_t count = static_cast<int32_t>(std::max<int64_t>(0, std::min<int64_t>(left, size)));
    std::memcpy(buffer, in.bytes_.data() + in.position_, static_cast<size_t>(count));
    in.position_ += count;
    return count;
  }
  static int32_t Seek(sx_word *stream, int32_t offset, int32_t origin) {
    InputStream &in = In(stream);
    // Recorded before the range check, so refused seeks show up in seeks() too.
    in.seeks_.push_back({offset, origin});
    const int64_t base = origin == 2   ? static_cast<int64_t>(in.bytes_.size())
                         : origin == 1 ? in.position_
                                       : 0;
    // A target before the start leaves the position unchanged. With 10 bytes, offset -3 from
    // origin 2 moves to 7.
    if (base + offset < 0) return -1;
    in.position_ = base + offset;
    return 0;
  }
  static int32_t Tell(sx_word *stream) {
    InputStream &in = In(stream);
    ++in.tellCalls_;
    return static_cast<int32_t>(in.position_);
  }
  static void Close(sx_word *stream) { ++In(stream).closeCalls_; }
};

extern "C" {
static int32_t StreamWrite(sx_word *s, const void *bytes, int32_t count) {
  return StreamAccess::Write(s, bytes, count);
}
static int32_t StreamReady(sx_word *s) { return StreamAccess::Ready(s); }
static int32_t StreamRead(sx_word *s, void *buffer, int32_t size) {
  return StreamAccess::Read(s, buffer, size);
}
static int32_t StreamSeek(sx_word *s, int32_t offset, int32_t origin) {
  return StreamAccess::Seek(s, offset, origin);
}
static int32_t StreamTell(sx_word *s) { return StreamAccess::Tell(s); }
static void StreamClose(sx_word *s) { StreamAccess::Close(s); }
}

OutputStream::OutputStream() {
  words_[SX_OUTPUT_WRITE] = reinterpret_cast<sx_word>(StreamWrite);
  words_[7] = reinterpret_cast<sx_word>(this);
}

InputStream::InputStream(std::string bytes) : bytes_(std::move(bytes)) {
  words_[SX_STREAM_READY] = reinterpret_cast<sx_word>(StreamReady);
  words_[SX_STREAM_READ] = reinterpret_cast<sx_word>(StreamRead);
  words_[SX_STREAM_SEEK] = reinterpret_cast<sx_word>(StreamSeek);
  words_[SX_STREAM_TELL] = reinterpret_cast<sx_word>(StreamTell);
  words_[SX_STREAM_CLOSE] = reinterpret_cast<sx_word>(StreamClose);
  words_[SX_STREAM_WORDS - 1] = reinterpret_cast<sx_word>(this);
}

}  // namespace sectex::test
