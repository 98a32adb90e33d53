/*
 * Fills a module's reader table with C-linkage entries that turn the opaque instance pointer back
 * into a Reader and forward to its virtual methods. The module supplies just its open function,
 * which can end in Opened to pass on the host's settings and cancel check before the host holds
 * the pointer. That pointer then comes back with the later calls until ReaderClose deletes it.
 */
#include "readers/common/reader_module.h"

#include "sectex/host.h"

namespace kit {
namespace {

// Valid only for a pointer that was a Reader * when it became void *, as Opened returns it;
// converting a derived pointer directly could miss the base's offset.
Reader *Instance(void *instance) { return static_cast<Reader *>(instance); }

extern "C" {

void ReaderClose(void *instance) { delete Instance(instance); }

int32_t ReaderBegin(void *instance, sx_word *identity, uint32_t, sx_word *stream) {
  return Instance(instance)->Begin(identity, stream);
}

int32_t ReaderRead(void *instance, uint8_t *buffer, int32_t *length, int32_t *status, int32_t max) {
  return Instance(instance)->Read(buffer, length, status, max);
}

intptr_t ReaderPass(void *instance, intptr_t a, intptr_t b) { return Instance(instance)->Pass(a, b); }

int32_t ReaderOpenSubStream(void *instance, int32_t kind, int32_t id) {
  return Instance(instance)->OpenSubStream(kind, id);
}

int32_t ReaderCloseSubStream(void *instance, int32_t) {
  Instance(instance)->CloseSubStream();
  return 0;
}

int32_t ReaderGetName(void *instance, int32_t id, char *buffer, int32_t size) {
  return Instance(instance)->GetName(id, buffer, size);
}

// Readers give UTF-8.
uint32_t ReaderGetCharset(void *, uint32_t *wideFlag) {
  if (wideFlag) *wideFlag = 0;
  return SX_CHARSET_UTF8;
}

}  // extern "C"

template <typename Fn>
sx_word Word(Fn fn) {
  return reinterpret_cast<sx_word>(fn);
}

}  // namespace

void *Opened(Reader *reader, int32_t *wantsStream, sx_word *services) {
  // A failed creation passes through as null, with wantsStream left as the caller set it.
  if (!reader) return nullptr;
  if (wantsStream) *wantsStream = 1;
  reader->Configure(ReadHostChoices(services));
  if (services) reader->WatchCancel(HostCancel(services));
  return reader;
}

int32_t FillReaderTable(sx_word *table, ReaderOpenFn open) {
  if (!table) return 0;
  table[SX_READER_OPEN] = Word(open);
  table[SX_READER_CLOSE] = Word(&ReaderClose);
  table[SX_READER_BEGIN] = Word(&ReaderBegin);
  table[SX_READER_READ] = Word(&ReaderRead);
  table[SX_READER_UNUSED4] = 0;
  table[SX_READER_PASS] = Word(&ReaderPass);
  table[SX_READER_OPEN_SUBSTREAM] = Word(&ReaderOpenSubStream);
  table[SX_READER_CLOSE_SUBSTREAM] = Word(&ReaderCloseSubStream);
  table[SX_READER_GET_NAME] = Word(&ReaderGetName);
  table[SX_READER_GET_CHARSET] = Word(&ReaderGetCharset);
  table[SX_READER_PASS2] = 0;
  return 1;
}

}  // namespace kit
