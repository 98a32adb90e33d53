// Image formats and their dimensions, read from the first bytes of a file.
#ifndef SECTEX_GRAPHICS_IMAGE_PROBE_H
#define SECTEX_GRAPHICS_IMAGE_PROBE_H

#include <cstddef>
#include <cstdint>
#include <optional>

namespace sectex::graphics {

enum class ImageFormat { kUnknown, kPng, kJpeg, kGif, kBmp, kWebp, kTiff, kSvg };

// How many leading bytes the probes look at, at most.
inline constexpr size_t kProbeLimit = 64 * 1024;

ImageFormat DetectFormat(const uint8_t *data, size_t size);
// The usual file extension, without the dot; "" for kUnknown.
const char *FormatExtension(ImageFormat format);

// Width and height in twips (1/1440 inch), from a file's first bytes: the
// resolution stated in the file where it has one, 96 pixels an inch otherwise.
struct ImageSize {
  int32_t width;
  int32_t height;
};
std::optional<ImageSize> ProbeImageSize(const uint8_t *data, size_t size);

}  // namespace sectex::graphics

#endif
