// Paragraph ends: heading decisions and the start of the next segment.
#ifndef SECTEX_MODULE_HEADING_DETECTION_H
#define SECTEX_MODULE_HEADING_DETECTION_H

#include "module/interface/export_job.h"

namespace sectex {
// Handler of ParagraphEnd; with a null token, the processing shared by the breaks.
int32_t ParagraphEndHandler(ExportJob *job, uint8_t *token);
int32_t BreakShortHandler(ExportJob *job, uint8_t *token);
int32_t BreakLongHandler(ExportJob *job, uint8_t *token);
int32_t MatchHeadingDescriptor(const ExportJob *job, const HeadingDescriptor *descriptor);
}  // namespace sectex

#endif
