// Text runs: counted and converted to the output charset in place.
#ifndef SECTEX_MODULE_TRANSCODE_H
#define SECTEX_MODULE_TRANSCODE_H

#include "module/interface/export_job.h"

namespace sectex {
enum class ConvertResult { kConverted, kNotNeeded, kFailed };

// Converts source (in textCharset) into a host buffer in destination when the
// options or the charset call for it. hostTargetCharset is always put back.
ConvertResult ConvertRun(ExportJob *job, SxText *source, SxText *destination);

int32_t TranscodeTextRun(ExportJob *job, uint8_t *token);
}  // namespace sectex

#endif
