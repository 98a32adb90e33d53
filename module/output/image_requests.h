#ifndef SECTEX_MODULE_IMAGE_REQUESTS_H
#define SECTEX_MODULE_IMAGE_REQUESTS_H

#include "module/interface/export_job.h"

namespace sectex {
inline constexpr int32_t kImagePathSize = 4100;
// Converter request 16: n 0 acquires the image of request[SX_IMAGE_TOKEN], else releases.
intptr_t HandleImageRequest(ExportJob *job, intptr_t n, sx_word *request);
// Fills path (kImagePathSize bytes) with where to find the image file name.
void LocateImageFile(ExportJob *job, const char *name, char *path);
// Frees the source descriptor copies that the converter never released.
void ReleaseImageSourceCopies(ExportJob *job);
}  // namespace sectex

#endif
