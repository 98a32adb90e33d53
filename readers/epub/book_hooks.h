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

class BookHooks : public html::WalkHooks {
 public:
  BookHooks(const kit::Package &package, const Book &book, size_t item)
      : package_(package), book_(book), item_(item) {}

  std::string ResolveHref(std::string_view href) override;
  std::string TargetName(std::string_view id) override;
  std::optional<html::ImageTarget> ResolveImage(std::string_view src) override;
  bool Linked(std::string_view id) override;
  uint32_t OutlineSelectAt(std::string_view id) override;

 private:
  const kit::Package &package_;
  const Book &book_;
  size_t item_;
};

}  // namespace epub

#endif
