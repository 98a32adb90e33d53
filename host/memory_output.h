// An output sink that collects what the module writes in memory.
#ifndef SECTEX_HOST_MEMORY_OUTPUT_H
#define SECTEX_HOST_MEMORY_OUTPUT_H

#include <array>
#include <string>

#include "host/output_sink.h"

namespace sectex::host {

class MemoryOutput : public OutputSink {
 public:
  MemoryOutput();
  // Word 3 holds the object's own address, so a copy's table would still send its writes to the
  // original.
  MemoryOutput(const MemoryOutput &) = delete;
  MemoryOutput &operator=(const MemoryOutput &) = delete;

  sx_word *object() override { return words_.data(); }
  using OutputSink::Write;
  void Write(const void *bytes, size_t count) override;
  int error() const override { return error_; }
  // A reference, so the caller can move the text out. It holds only what came before the failure
  // when error() is not 0.
  std::string &text() { return text_; }

 private:
  friend struct MemoryOutputEntries;
  std::array<sx_word, 4> words_{};
  std::string text_;
  int error_ = 0;
};

}  // namespace sectex::host

#endif
