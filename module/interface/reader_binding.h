// Binding of the job to its reader module.
//
// Styles: entry n - 1 of job->styleHeadings holds the HeadingStyle of the
// options whose name matched style n, or null. Word 3 of the style's copy
// keeps the match too, or else the reader's own value, which must never be
// followed as a HeadingStyle: the Style handler reads job->styleHeadings.
// ReaderUnload frees styleHeadings and clears readerInstance and the reader
// table, so that callers after it (a converter's Close) see no reader.
#ifndef SECTEX_MODULE_READER_BINDING_H
#define SECTEX_MODULE_READER_BINDING_H

#include "module/interface/export_job.h"

namespace sectex {
// Finds, loads, opens and begins the reader. 1, or 0 with *error set.
int32_t ReaderLoad(ExportJob *job, sx_word *inputStream, sx_word *fileIdentity, int32_t *error);
// Closes the input stream it kept, closes and unloads the reader.
void ReaderUnload(ExportJob *job);
// Reader entry of type T, or null when the reader lacks it.
template <typename T>
inline T ReaderEntry(const ExportJob *job, int entry) {
  return reinterpret_cast<T>(job->reader[entry]);
}
}  // namespace sectex

extern "C" intptr_t ReaderCallback(ExportJob *job, int32_t request, void *data);

#endif
