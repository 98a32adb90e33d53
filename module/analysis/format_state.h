// Formatting state of the paragraph being read.
#ifndef SECTEX_MODULE_FORMAT_STATE_H
#define SECTEX_MODULE_FORMAT_STATE_H

#include "module/interface/export_job.h"

namespace sectex {
// Bits of linkFlags: a link target was recorded and no character has come
// since; the link targets of this paragraph go to the next anchor.
constexpr uint32_t kLinkTargetRecorded = 1;
constexpr uint32_t kLinkTargetsToAnchor = 2;

void ApplyPendingFormat(ExportJob *job);
void TakeParagraphSnapshot(ExportJob *job);
// The anchor encoding (bits 1, 2, 4, 8, 256, 512) of the six attributes.
uint32_t AnchorFlags(const FormatState &state);

int32_t ParagraphFormatHandler(ExportJob *job, uint8_t *token);
int32_t SpecialCharHandler(ExportJob *job, uint8_t *token);
int32_t CharAttributeHandler(ExportJob *job, uint8_t *token);
int32_t StyleIdsHandler(ExportJob *job, uint8_t *token);
int32_t RegionHandler(ExportJob *job, uint8_t *token);
int32_t FontChangeHandler(ExportJob *job, uint8_t *token);
int32_t ContentMarkHandler(ExportJob *job, uint8_t *token);
int32_t OutlineLevelHandler(ExportJob *job, uint8_t *token);
int32_t NestingHandler(ExportJob *job, uint8_t *token);
int32_t CharsetHandler(ExportJob *job, uint8_t *token);
int32_t StyleHandler(ExportJob *job, uint8_t *token);
}  // namespace sectex

#endif
