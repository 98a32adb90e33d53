#ifndef SECTEX_MODULE_DATE_FIELDS_H
#define SECTEX_MODULE_DATE_FIELDS_H

#include "module/interface/export_job.h"

namespace sectex {
// Writes the current (or the fixed) date into a date field's embedded run.
void FormatDateField(ExportJob *job, uint8_t *token);
}  // namespace sectex

#endif
