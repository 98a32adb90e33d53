// Lengths as documents write them ("2.5in", "6.35cm", "12pt") in twips.
#ifndef SECTEX_READER_KIT_LENGTHS_H
#define SECTEX_READER_KIT_LENGTHS_H

#include <cstdint>
#include <optional>
#include <string_view>

namespace kit {

// Units in, cm, mm, pt, pc, px (96 to the inch); a bare number counts as
// points. Nothing for other units, percentages or a malformed value; the
// result is clamped to 0 to 2^31.
std::optional<uint32_t> LengthInTwips(std::string_view text);
// A size in points ("12pt", "0.5in") as half points.
std::optional<int32_t> LengthInHalfPoints(std::string_view text);

}  // namespace kit

#endif
