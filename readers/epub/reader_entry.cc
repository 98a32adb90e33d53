// The module's one export: the reader table of epubread.so, whose entries
// the reader kit gives (C linkage, no exception out).
#include <new>

#include "readers/common/reader_module.h"
#include "readers/epub/epub_reader.h"
#include "sectex/export.h"

extern "C" {
static void *EpubOpen(ExportJob *job, SxReaderCallbackFn callback, int32_t *wantsStream, sx_word *services,
                      uint32_t) {
  if (!callback) return nullptr;
  return kit::Opened(new (std::nothrow) epub::EpubReader(job, callback), wantsStream, services);
}
}

SX_EXPORT int32_t sx_reader_interface(sx_word *table) { return kit::FillReaderTable(table, &EpubOpen); }
