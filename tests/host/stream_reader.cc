// A reader for the host's tests that reads the document through the host's
// input stream, 1000 bytes per read, and makes no tokens of them: the first
// pass then takes as many reads as the document has kilobytes.
#include <cstdlib>

#include "sectex/export.h"
#include "sectex/reader.h"

namespace {

constexpr int32_t kBytesPerRead = 1000;

struct Instance {
  sx_word *stream = nullptr;
};

extern "C" {

void *Open(ExportJob *, SxReaderCallbackFn, int32_t *wantsStream, sx_word *, uint32_t) {
  *wantsStream = 1;
  return new Instance;
}

void Close(void *instance) { delete static_cast<Instance *>(instance); }

int32_t Begin(void *instance, sx_word *, uint32_t, sx_word *stream) {
  static_cast<Instance *>(instance)->stream = stream;
  return 0;
}

int32_t Read(void *instance, uint8_t *, int32_t *length, int32_t *status, int32_t) {
  sx_word *stream = static_cast<Instance *>(instance)->stream;
  char bytes[kBytesPerRead];
  const int32_t got = reinterpret_cast<SxStreamReadFn>(stream[SX_STREAM_READ])(stream, bytes, kBytesPerRead);
  if (got < 0) return 1;
  *length = 0;
  *status = got == 0 ? 100 : 50;
  return 0;
}

}  // extern "C"

}  // namespace

SX_EXPORT int32_t sx_reader_interface(sx_word *table) {
  table[SX_READER_OPEN] = reinterpret_cast<sx_word>(Open);
  table[SX_READER_CLOSE] = reinterpret_cast<sx_word>(Close);
  table[SX_READER_BEGIN] = reinterpret_cast<sx_word>(Begin);
  table[SX_READER_READ] = reinterpret_cast<sx_word>(Read);
  return 1;
}
