// What every reader instance answers, and the reader table of a module:
// its entries (C linkage, no exception out) forward to the instance.
#ifndef SECTEX_READERS_COMMON_READER_MODULE_H
#define SECTEX_READERS_COMMON_READER_MODULE_H

#include <cstdint>

#include "readers/common/host_cancel.h"
#include "readers/common/reader_calls.h"
#include "sectex/reader.h"

namespace kit {

class Reader {
 public:
  virtual ~Reader() = default;
  // Each returns 0 or an SX_RERR_* code, which it also keeps as the last error.
  virtual int32_t Begin(const sx_word *identity, sx_word *stream) = 0;
  virtual int32_t Read(uint8_t *buffer, int32_t *length, int32_t *status, int32_t max) = 0;
  virtual int32_t OpenSubStream(int32_t kind, int32_t id) = 0;
  virtual void CloseSubStream() = 0;
  virtual int32_t GetName(int32_t id, char *buffer, int32_t size) const = 0;
  virtual intptr_t Pass(intptr_t a, intptr_t b) = 0;
  // The host's budget and settings, before Begin.
  virtual void Configure(const HostChoices &choices) = 0;
  // Where the reads ask whether the host cancelled the job.
  virtual void WatchCancel(HostCancel cancel) = 0;
};

// A module's open entry: the instance, or null.
using ReaderOpenFn = void *(*)(ExportJob *job, SxReaderCallbackFn callback, int32_t *wantsStream,
                               sx_word *services, uint32_t flags);

// What an open entry answers for a new reader (null when it was not made):
// the reader reads the host's input stream, with the host's settings.
void *Opened(Reader *reader, int32_t *wantsStream, sx_word *services);

// Fills the reader table with open and the common entries; 1, or 0 for no table.
int32_t FillReaderTable(sx_word *table, ReaderOpenFn open);

}  // namespace kit

#endif
