/* sectex — the graphics module ("pictbridge.dll"): image dimensions.
 *
 * The module exports ordinal 3 (sx_ordinal_3). Given an image target — a
 * zero-terminated path, or a SourceDescriptor copy (first word 3) for an image
 * held inside the document — it stores the image's width and height in twips
 * and answers 0; any other answer means it could not tell, and the caller
 * keeps its own fallback. It reads at most 64 KiB of a regular file.
 */
#ifndef SECTEX_GRAPHICS_H
#define SECTEX_GRAPHICS_H

#include "base.h"

#define SX_GRAPHICS_ORDINAL 3

/* (services, the host's LoadModule entry, 0, target, width out, height out) -> 0 on success. */
typedef int32_t (*SxImageSizeFn)(sx_word *services, void *loadModule, intptr_t zero, const void *target,
                                 int32_t *width, int32_t *height);

#endif
