#ifndef SECTEX_MODULE_FIRST_PASS_H
#define SECTEX_MODULE_FIRST_PASS_H

#include "module/interface/export_job.h"

namespace sectex {
// Reads the reader's whole token stream into the spool, scanning every chunk.
int32_t FirstPass(ExportJob *job, int32_t *error);
}  // namespace sectex

#endif
