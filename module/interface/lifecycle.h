// The operations of the host's table and the job's lifecycle.
#ifndef SECTEX_MODULE_LIFECYCLE_H
#define SECTEX_MODULE_LIFECYCLE_H

#include "module/interface/export_job.h"

extern "C" {
ExportJob *CreateJob(uint32_t hostHandle, sx_word *hostContext, int32_t *error, SxHostNotifyFn notify);
void DestroyJob(ExportJob *job);
int32_t BeginJob(ExportJob *job, sx_word *inputStream, sx_word *fileIdentity, int32_t outputKind,
                 sx_word *options, const HeadingSettings *settings, int32_t *error);
int32_t PassToReader(ExportJob *job, intptr_t a, intptr_t b);
int32_t PassToReader2(ExportJob *job, intptr_t a, intptr_t b);
uint32_t GetTextCharset(ExportJob *job);
void NoOperation(ExportJob *job, intptr_t word);
int32_t Acknowledge(ExportJob *job, intptr_t word);
intptr_t PassToConverter(ExportJob *job, intptr_t word);
}

namespace sectex {
// Frees the section, anchor and outline tables and zeroes their counts.
void ReleaseSectionIndex(ExportJob *job);
}  // namespace sectex

#endif
