// How the references of one content document resolve inside the book: a
// link to another spine item becomes an internal link to its target, a
// picture is looked up by its package path, and the places the table of
// contents names select their outline entries.
#ifndef SECTEX_EPUB_BOOK_HOOKS_H
#define SECTEX_EPUB_BOOK_HOOKS_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "readers/common/package.h"
#include "readers/epub/book.h"
#include "readers/html/html_walk.h"

namespace epub {

// Where the walk stands in the outline, across the book's documents: the
// book's own headings that its table of contents leaves out become entries
// below the last entry it selected.
struct OutlineCursor {
  uint32_t entries = 0;  // entries sent so far
  bool started = false;  // an entry of the table of contents was selected
  uint32_t level = 0;    // that entry's level
  int headingLevel = 0;  // the level of its heading, 0 while unknown
  void Selected(uint32_t entryLevel) {
    started = true;
    level = entryLevel;
    headingLevel = 0;
  }
};

class BookHooks : public html::WalkHooks {
 public:
  BookHooks(const kit::Package &package, const Book &book, size_t item, OutlineCursor &cursor)
      : package_(package), book_(book), item_(item), cursor_(cursor) {}

  std::string ResolveHref(std::string_view href) override;
  std::string TargetName(std::string_view id) override;
  std::optional<html::ImageTarget> ResolveImage(std::string_view src) override;
  bool Linked(std::string_view id) override;
  uint32_t OutlineSelectAt(std::string_view id) override;
  std::optional<OutlineHeading> HeadingOutline(int level, bool selected) override;

 private:
  const kit::Package &package_;
  const Book &book_;
  size_t item_;
  OutlineCursor &cursor_;
};

}  // namespace epub

#endif
