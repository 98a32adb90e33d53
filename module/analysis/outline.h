#ifndef SECTEX_MODULE_OUTLINE_H
#define SECTEX_MODULE_OUTLINE_H

#include "module/interface/export_job.h"

namespace sectex {
// Handler of Outline tokens: entries and the selection.
int32_t AddOutlineEntry(ExportJob *job, uint8_t *token);
}  // namespace sectex

#endif
