// An output stream object that collects what the module writes in memory.
#ifndef SECTEX_PYTHON_MEMORY_OUTPUT_H
#define SECTEX_PYTHON_MEMORY_OUTPUT_H

#include <array>
#include <string>

#include "sectex/converter.h"

namespace sectex::python {

class MemoryOutput {
 public:
  MemoryOutput();
  MemoryOutput(const MemoryOutput &) = delete;
  MemoryOutput &operator=(const MemoryOutput &) = delete;

  sx_word *object() { return words_.data(); }
  void Write(const std::string &text) { text_ += text; }
  std::string &text() { return text_; }

 private:
  friend struct MemoryOutputEntries;
  std::array<sx_word, 4> words_{};
  std::string text_;
};

}  // namespace sectex::python

#endif
