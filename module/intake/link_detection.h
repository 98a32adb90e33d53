#ifndef SECTEX_MODULE_LINK_DETECTION_H
#define SECTEX_MODULE_LINK_DETECTION_H

#include "module/interface/export_job.h"

namespace sectex {
// Wraps web and file addresses in text runs with Link tokens; raises *length.
int32_t DetectLinks(ExportJob *job, uint8_t *chunk, int32_t *length);
}  // namespace sectex

#endif
