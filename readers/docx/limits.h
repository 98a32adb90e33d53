// Limits on what a document may ask of the reader. Documents come from
// strangers: each limit has its own error code (docs/docx.md).
#ifndef SECTEX_DOCX_LIMITS_H
#define SECTEX_DOCX_LIMITS_H

#include <cstddef>
#include <cstdint>

namespace docx {

constexpr int kMaxXmlDepth = 256;
constexpr int64_t kMaxEntries = 10000;
// A part may inflate to this much before its ratio to the compressed size counts.
constexpr uint64_t kInflationAllowance = 100 * 1024;
constexpr uint64_t kMaxInflationRatio = 100;
// The declared sizes of all entries together.
constexpr uint64_t kMaxTotalInflated = uint64_t{2} << 30;
// One tag, comment or processing instruction: expat holds it whole in memory
// and scans it again with every slice fed, so its cost grows with its square.
constexpr uint64_t kMaxMarkupBytes = 4u << 20;
// Texts kept from attributes and fields.
constexpr size_t kMaxNameBytes = 2048;
constexpr size_t kMaxAltTextBytes = 1024;
constexpr size_t kMaxLabelBytes = 256;
constexpr size_t kMaxCachedDateBytes = 255;
constexpr size_t kMaxInstructionBytes = 4096;

}  // namespace docx

#endif
