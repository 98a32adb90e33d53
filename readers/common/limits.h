// Limits on what a document may ask of the reader. Documents come from
// strangers: each limit has its own error code (docs/readers.md).
#ifndef SECTEX_READER_KIT_LIMITS_H
#define SECTEX_READER_KIT_LIMITS_H

#include <cstddef>
#include <cstdint>

namespace kit {

constexpr int kMaxXmlDepth = 256;
constexpr int64_t kMaxEntries = 10000;
// The inflated bytes of all entries together, unless the host sets its own
// budget (SX_HOST_INFLATION_BUDGET).
constexpr uint64_t kDefaultInflationBudget = uint64_t{2} << 30;
// A format parsed whole into memory (a web page's tree) refuses inputs above this.
constexpr uint64_t kDefaultMaxParseBytes = uint64_t{256} << 20;
// Real documents compress well (a table of repeated rows 126:1, a form of
// identical paragraphs 287:1), so the ratio counts only for an entry that
// inflates past kRatioJudgedPast; there kMaxInflationRatio lies between such
// text and the runs of one byte that bombs are made of (deflate's 1032:1).
constexpr uint64_t kRatioJudgedPast = 100'000'000;
constexpr uint64_t kMaxInflationRatio = 500;
// One tag, comment or processing instruction: expat holds it whole in memory
// and scans it again with every slice fed, so its cost grows with its square.
constexpr uint64_t kMaxMarkupBytes = 4u << 20;
// Texts kept from attributes and fields.
constexpr size_t kMaxNameBytes = 2048;
constexpr size_t kMaxAltTextBytes = 1024;
constexpr size_t kMaxLabelBytes = 256;
constexpr size_t kMaxCachedDateBytes = 255;
constexpr size_t kMaxInstructionBytes = 4096;
// A list's start value: far beyond any real list, and a counter that starts
// there cannot overflow while it counts the items of one document.
constexpr int32_t kMaxListStart = 1000000;

constexpr bool InflatesLikeABomb(uint64_t inflated, uint64_t compressed) {
  return inflated > kRatioJudgedPast && inflated / kMaxInflationRatio > compressed;
}

}  // namespace kit

#endif
