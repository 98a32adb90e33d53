// Limits on what a PDF may ask of the reader, on top of the library's own
// (its recursion limits on objects and page trees, its repair of xrefs).
#ifndef SECTEX_PDF_PDF_LIMITS_H
#define SECTEX_PDF_PDF_LIMITS_H

#include <chrono>
#include <cstddef>
#include <cstdint>

#include "sectex/reader.h"

namespace pdf {

// The library's cache of fonts, images and parsed objects.
constexpr size_t kStoreBytes = size_t{64} << 20;
// What the library may hold at once unless the host's budget is smaller: a
// content or object stream that inflates past it is a bomb.
constexpr uint64_t kDefaultMemoryBudget = uint64_t{1} << 30;
constexpr size_t kMaxOutlineItems = 100000;
constexpr int kMaxOutlineDepth = 64;
constexpr size_t kMaxLinksPerPage = 10000;
constexpr size_t kMaxInfoBytes = 2048;
// The XMP packet, inflated; a larger one is not read.
constexpr size_t kMaxXmpBytes = size_t{1} << 20;
constexpr int32_t kMaxPages = 1000000;
// How long the library may run one page's content: a page that draws
// millions of objects is cut short there, with a warning.
constexpr std::chrono::seconds kPageTimeBudget{20};
// A gap between two characters of one line wider than this many times the
// font size parts the line in two.
constexpr float kColumnGapEms = 2.5f;

}  // namespace pdf

#endif
