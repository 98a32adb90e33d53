// A bound on how deeply a page's elements nest, from its markup, before it
// is parsed: the parser's work grows with the square of the nesting, so a
// page nested beyond any real one is refused instead of taking hours.
#ifndef SECTEX_HTML_NESTING_BOUND_H
#define SECTEX_HTML_NESTING_BOUND_H

#include <cstddef>
#include <string_view>

namespace html {

// Far deeper than real pages nest, and parsed in a few seconds.
constexpr size_t kMaxPageNesting = 20000;

// The deepest nesting of the start and end tags in text, elements that
// close themselves (void elements, p, li, td, ...) not counted. Formatting
// elements left open count until the next block starts, where the parser
// closes them too.
size_t NestingBound(std::string_view text);

}  // namespace html

#endif
