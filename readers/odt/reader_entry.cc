// The module's one export: the reader table of odtread.so. Every entry has
// C linkage and lets no exception out.
#include <cstdint>
#include <new>

#include "readers/odt/odt_reader.h"
#include "sectex/export.h"
#include "sectex/host.h"
#include "sectex/reader.h"

namespace {

// The host passes back the pointer it got from OdtOpen, and nothing here checks it for null.
odt::OdtReader *Instance(void *instance) { return static_cast<odt::OdtReader *>(instance); }

extern "C" {

// The reader reads the host's input stream, so it asks the module for it.
void *OdtOpen(ExportJob *job, SxReaderCallbackFn callback, int32_t *wantsStream, sx_word *services,
              uint32_t) {
  if (!callback) return nullptr;
  if (wantsStream) *wantsStream = 1;
  // The nothrow form turns a failed allocation into a null result instead of an exception crossing
  // the C boundary.
  auto *reader = new (std::nothrow) odt::OdtReader(job, callback);
  if (reader) reader->Configure(kit::ReadHostChoices(services));
  if (reader && services) reader->WatchCancel(kit::HostCancel(services));
  return reader;
}

// Members are destroyed in reverse order of declaration, so the sub-stream and main stream end
// before the context, cursors and package they read from. Keep that order in the class.
void OdtClose(void *instance) { delete Instance(instance); }

int32_t OdtBegin(void *instance, sx_word *identity, uint32_t, sx_word *stream) {
  return Instance(instance)->Begin(identity, stream);
}

int32_t OdtRead(void *instance, uint8_t *buffer, int32_t *length, int32_t *status, int32_t max) {
  return Instance(instance)->Read(buffer, length, status, max);
}

intptr_t OdtPass(void *instance, intptr_t a, intptr_t b) { return Instance(instance)->Pass(a, b); }

int32_t OdtOpenSubStream(void *instance, int32_t kind, int32_t id) {
  return Instance(instance)->OpenSubStream(kind, id);
}

// The kind is ignored because an instance has at most one sub-stream open.
int32_t OdtCloseSubStream(void *instance, int32_t) {
  Instance(instance)->CloseSubStream();
  return 0;
}

int32_t OdtGetName(void *instance, int32_t id, char *buffer, int32_t size) {
  return Instance(instance)->GetName(id, buffer, size);
}

uint32_t OdtGetCharset(void *, uint32_t *wideFlag) {
  if (wideFlag) *wideFlag = 0;
  return SX_CHARSET_UTF8;
}

}  // extern "C"

// The cast drops the function's type, so the compiler cannot notice an entry whose signature
// differs from what the host calls in that slot.
template <typename Fn>
sx_word Word(Fn fn) {
  return reinterpret_cast<sx_word>(fn);
}

}  // namespace

// Returns 1 once the table is filled and 0 for a null table. The two slots set to 0 have no
// function in this reader.
SX_EXPORT int32_t sx_reader_interface(sx_word *table) {
  if (!table) return 0;
  table[SX_READER_OPEN] = Word(&OdtOpen);
  table[SX_READER_CLOSE] = Word(&OdtClose);
  table[SX_READER_BEGIN] = Word(&OdtBegin);
  table[SX_READER_READ] = Word(&OdtRead);
  table[SX_READER_UNUSED4] = 0;
  table[SX_READER_PASS] = Word(&OdtPass);
  table[SX_READER_OPEN_SUBSTREAM] = Word(&OdtOpenSubStream);
  table[SX_READER_CLOSE_SUBSTREAM] = Word(&OdtCloseSubStream);
  table[SX_READER_GET_NAME] = Word(&OdtGetName);
  table[SX_READER_GET_CHARSET] = Word(&OdtGetCharset);
  table[SX_READER_PASS2] = 0;
  return 1;
}
