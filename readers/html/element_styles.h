// The paragraph styles of web pages: one per kind of block element, named by
// its tag ("h2", "li", "pre"), so that --heading-style rules name elements.
// The headings' styles carry their outline levels.
#ifndef SECTEX_HTML_ELEMENT_STYLES_H
#define SECTEX_HTML_ELEMENT_STYLES_H

#include <array>
#include <cstdint>

#include "sectex/reader.h"

namespace html {

enum class BlockStyle : uint8_t {
  kParagraph,
  kHeading1,
  kHeading2,
  kHeading3,
  kHeading4,
  kHeading5,
  kHeading6,
  kPre,
  kBlockquote,
  kListItem,
  kDataCell,
  kHeaderCell,
  kCaption,
  kFigureCaption,
  kTerm,
  kDefinition,
  kCount
};

// The style numbers the host answered for each BlockStyle.
class ElementStyles {
 public:
  // Sends one style record per BlockStyle (request 12).
  void Send(ExportJob *job, SxReaderCallbackFn callback);
  int32_t NumberOf(BlockStyle style) const { return numbers_[static_cast<size_t>(style)]; }

 private:
  std::array<int32_t, static_cast<size_t>(BlockStyle::kCount)> numbers_{};
  std::array<SxText, static_cast<size_t>(BlockStyle::kCount)> names_{};
};

}  // namespace html

#endif
