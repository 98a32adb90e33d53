// Anchors, sections and sub-sections with their titles.
#ifndef SECTEX_MODULE_SECTION_INDEX_H
#define SECTEX_MODULE_SECTION_INDEX_H

#include "module/interface/export_job.h"

namespace sectex {
int32_t AddAnchor(ExportJob *job, int32_t page, int32_t offset);
int32_t StartSection(ExportJob *job, int32_t noAnchor, int32_t untitled);
int32_t AddSubSection(ExportJob *job, int32_t level);
// Renders the heading paragraph through the converter; start null: the
// current paragraph's start.
int32_t ExtractTitle(ExportJob *job, char **title, int32_t *titleLength, int32_t anchor,
                     const AnchorEntry *start);
// Removes every byte of the zero-terminated set from buffer; the bytes kept.
int32_t StripChars(char *buffer, int32_t length, const char *set);
int32_t FinishSectionIndex(ExportJob *job);
}  // namespace sectex

#endif
