// Stream objects of the host: an output stream (word 2 writes) collecting
// into a string, and an input stream over a byte buffer whose ready, seek,
// tell and close slots record their calls.
#ifndef SECTEX_TESTS_SUPPORT_STREAMS_H
#define SECTEX_TESTS_SUPPORT_STREAMS_H

#include <cstdint>
#include <string>
#include <vector>

#include "sectex/converter.h"
#include "sectex/reader.h"

namespace sectex::test {

class OutputStream {
 public:
  OutputStream();
  OutputStream(const OutputStream &) = delete;
  OutputStream &operator=(const OutputStream &) = delete;

  sx_word *object() { return words_; }
  const std::string &text() const { return text_; }
  // Each write call's bytes, in order.
  const std::vector<std::string> &writes() const { return writes_; }
  // Every write takes at most this many bytes (-1: all).
  void SetWriteLimit(int32_t limit) { limit_ = limit; }
  void Clear() {
    text_.clear();
    writes_.clear();
  }

 private:
  friend struct StreamAccess;
  sx_word words_[8] = {};
  std::string text_;
  std::vector<std::string> writes_;
  int32_t limit_ = -1;
};

struct SeekCall {
  int32_t offset;
  int32_t origin;
};

class InputStream {
 public:
  explicit InputStream(std::string bytes = {});
  InputStream(const InputStream &) = delete;
  InputStream &operator=(const InputStream &) = delete;

  sx_word *object() { return words_; }
  // The readiness check answers this; SetReady(false) makes it answer 0.
  void SetReady(bool ready) { ready_ = ready; }
  // Removes a slot (SX_STREAM_READY, ...): its word becomes 0.
  void ClearSlot(int slot) { words_[slot] = 0; }

  int readyCalls() const { return readyCalls_; }
  int tellCalls() const { return tellCalls_; }
  int closeCalls() const { return closeCalls_; }
  int readCalls() const { return readCalls_; }
  const std::vector<SeekCall> &seeks() const { return seeks_; }
  int64_t position() const { return position_; }

 private:
  friend struct StreamAccess;
  sx_word words_[SX_STREAM_WORDS] = {};
  std::string bytes_;
  int64_t position_ = 0;
  bool ready_ = true;
  int readyCalls_ = 0, tellCalls_ = 0, closeCalls_ = 0, readCalls_ = 0;
  std::vector<SeekCall> seeks_;
};

}  // namespace sectex::test

#endif
