// A bound on how deeply a page's elements nest, from its markup, before it
// is parsed: the parser's work grows with the square of the nesting, and
// formatting left open is copied into every later block, so a page nested
// beyond any real one is refused instead of taking hours or all memory.
#ifndef SECTEX_HTML_NESTING_BOUND_H
#define SECTEX_HTML_NESTING_BOUND_H

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace html {

// Far deeper than real pages nest, and parsed in a few seconds.
constexpr size_t kMaxPageNesting = 20000;

// Formatting elements left open are opened again by the parser in every
// block after them: a page may make this many such copies, and one more
// for every 8 bytes of its text.
constexpr uint64_t kMaxReopenedBase = 1000000;

struct NestingMeasure {
  // The deepest nesting of the start and end tags, elements that close
  // themselves (void elements, p, li, td, ...) not counted; formatting
  // elements left open count until the next block starts, where the parser
  // closes them.
  size_t depth = 0;
  // The copies of open formatting elements opened again in later blocks.
  uint64_t reopened = 0;
};

// The measure stops early once either part is past its bound.
NestingMeasure MeasureNesting(std::string_view text);
bool NestingWithinBounds(std::string_view text);

}  // namespace html

#endif
