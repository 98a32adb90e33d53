// Replaying spooled tokens into the converter.
#ifndef SECTEX_MODULE_SECTION_RENDERING_H
#define SECTEX_MODULE_SECTION_RENDERING_H

#include "module/interface/export_job.h"

extern "C" {
SectionRenderState *SelectSection(ExportJob *job, int32_t anchor, sx_word *outputStream, int32_t replay,
                                  int32_t progressTotal);
int32_t RenderNext(ExportJob *job, SectionRenderState *state, int32_t *done);
}

namespace sectex {
// Replays the tokens from start to end; pair non-null collects the output.
int32_t RenderRange(ExportJob *job, const AnchorEntry *start, const AnchorEntry *end, CollectPair *pair,
                    int32_t callEnd, int32_t callBegin, int32_t titleFlag);
// Hands a token buffer in memory to the converter as one run.
int32_t ForwardRange(ExportJob *job, const uint8_t *buffer, int32_t count, sx_word *outputStream);
}  // namespace sectex

#endif
