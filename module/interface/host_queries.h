// The tables the host takes after the first pass, and raw token chunks.
#ifndef SECTEX_MODULE_HOST_QUERIES_H
#define SECTEX_MODULE_HOST_QUERIES_H

#include "module/interface/export_job.h"

extern "C" {
int32_t GetSectionTable(ExportJob *job, sx_word *hostRecord);
int32_t GetLinkTable(ExportJob *job, sx_word *out, int32_t release);
int32_t GetNameList(ExportJob *job, sx_word *list, int32_t release);
int32_t ReadRawChunk(ExportJob *job, const uint8_t **data, int32_t *length, int32_t *end);
}

#endif
