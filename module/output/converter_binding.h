// Binding of the job to the converter module of its output kind.
#ifndef SECTEX_MODULE_CONVERTER_BINDING_H
#define SECTEX_MODULE_CONVERTER_BINDING_H

#include "module/interface/export_job.h"

namespace sectex {
int32_t ConverterLoad(ExportJob *job, int32_t outputKind, int32_t *error);
void ConverterUnload(ExportJob *job);
// True once a converter instance is open, so its table may be called.
inline bool ConverterBound(const ExportJob *job) { return job->converterInstance != nullptr; }
template <typename T>
inline T ConverterEntry(const ExportJob *job, int word) {
  return reinterpret_cast<T>(job->converter[word]);
}
}  // namespace sectex

#endif
