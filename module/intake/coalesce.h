#ifndef SECTEX_MODULE_COALESCE_H
#define SECTEX_MODULE_COALESCE_H

#include "module/interface/export_job.h"

namespace sectex {
// Joins adjacent text runs of a chunk in place; lowers *length. Returns 1.
int32_t CoalesceTextRuns(ExportJob *job, uint8_t *chunk, int32_t *length);
}  // namespace sectex

#endif
