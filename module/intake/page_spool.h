// The page spool: the token stream in 16 KiB pages, in memory and, past the
// options' limit, in a spool file with a fixed window of pages in memory.
#ifndef SECTEX_MODULE_PAGE_SPOOL_H
#define SECTEX_MODULE_PAGE_SPOOL_H

#include "module/interface/export_job.h"

namespace sectex {
inline constexpr int32_t kPageSize = 16384;
// A page's record in the spool file: its fill length as a 4-byte word, then
// only the filled bytes of the page (the rest of a page has no meaning).
inline constexpr int32_t kSpoolLengthWordSize = 4;

// The next page of the stream; *fillWord receives its fill-length word.
uint8_t *SpoolNewPage(ExportJob *job, int32_t **fillWord);
// Page number page and its fill length, or null.
uint8_t *SpoolFetchPage(ExportJob *job, int32_t page, int32_t *fillLength);
// Lowers the fill length of a page in memory by count.
void SpoolShortenPage(ExportJob *job, int32_t count, int32_t page);
int32_t SpoolSpill(ExportJob *job);
int32_t SpoolFlush(ExportJob *job);
void SpoolRelease(ExportJob *job);
}  // namespace sectex

#endif
