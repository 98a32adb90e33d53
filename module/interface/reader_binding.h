// Binding of the job to its reader module.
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
