/*
 * Gathers a module's output in a string. The module calls the function pointer in the word table,
 * which finds the C++ object through word 3 and appends to it. The first failed append is
 * remembered, and every later write is then ignored.
 */
#include "host/memory_output.h"

#include <cerrno>
#include <new>

namespace sectex::host {

struct MemoryOutputEntries {
  static int32_t Write(sx_word *stream, const void *bytes, int32_t count) {
    auto *output = reinterpret_cast<MemoryOutput *>(stream[3]);
    // Answers 0 without recording an error, so the sink stays usable.
    if (count < 0 || (count > 0 && !bytes)) return 0;
    output->Write(bytes, static_cast<size_t>(count));
    return output->failed() ? 0 : count;
  }
};

extern "C" {
static int32_t MemoryOutputWrite(sx_word *stream, const void *bytes, int32_t count) {
  return MemoryOutputEntries::Write(stream, bytes, count);
}
}

MemoryOutput::MemoryOutput() {
  words_[SX_OUTPUT_WRITE] = reinterpret_cast<sx_word>(MemoryOutputWrite);
  words_[3] = reinterpret_cast<sx_word>(this);
}

void MemoryOutput::Write(const void *bytes, size_t count) {
  if (error_ != 0) return;
  try {
    text_.append(static_cast<const char *>(bytes), count);
  } catch (const std::bad_alloc &) {
    error_ = ENOMEM;
  }
}

}  // namespace sectex::host
