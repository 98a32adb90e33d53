/*
 * Registers one paragraph style with the host for each BlockStyle and stores the number it answers
 * at the same index. Until Send has run, every number is 0.
 */
#include "readers/html/element_styles.h"

#include <cstring>

#include "readers/common/reader_calls.h"

namespace html {
namespace {

// The order must be that of BlockStyle, since Send pairs the two by index; the assertion below
// checks only the count.
constexpr const char *kNames[] = {"p",          "h1", "h2", "h3", "h4",      "h5",         "h6", "pre",
                                  "blockquote", "li", "td", "th", "caption", "figcaption", "dt", "dd"};
static_assert(std::size(kNames) == static_cast<size_t>(BlockStyle::kCount));

}  // namespace

void ElementStyles::Send(ExportJob *job, SxReaderCallbackFn callback) {
  for (size_t i = 0; i < numbers_.size(); ++i) {
    names_[i] = SxText{const_cast<char *>(kNames[i]), std::strlen(kNames[i])};  // the host only reads it
    const auto style = static_cast<BlockStyle>(i);
    // The level follows from the distance to kHeading1: kHeading3 gives 3 - 1 + 1 = 3. Styles that
    // are not headings get 0.
    const int level = style >= BlockStyle::kHeading1 && style <= BlockStyle::kHeading6
                          ? static_cast<int>(i) - static_cast<int>(BlockStyle::kHeading1) + 1
                          : 0;
    numbers_[i] = kit::SendParagraphStyle(job, callback, names_[i], level);
  }
}

}  // namespace html
