/*
 * Collects a module's writes in a std::string, through a four-word stream object whose write entry
 * finds its MemoryOutput again in word 3.
 */
#include "memory_output.h"

#include <new>

namespace sectex::python {

struct MemoryOutputEntries {
  static int32_t Write(sx_word *stream, const void *bytes, int32_t count) {
    auto *output = reinterpret_cast<MemoryOutput *>(stream[3]);
    if (count < 0 || (count > 0 && !bytes)) return 0;
    try {
      output->text_.append(static_cast<const char *>(bytes), static_cast<size_t>(count));
    } catch (const std::bad_alloc &) {
      // Reported as 0, since an exception must not pass through the C entry into the calling
      // module.
      return 0;
    }
    return count;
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

}  // namespace sectex::python
