#include "readers/epub/book_hooks.h"

#include "readers/common/limits.h"
#include "readers/epub/book_paths.h"
#include "sectex/tokens.h"

namespace epub {

std::string BookHooks::ResolveHref(std::string_view href) {
  const std::string &path = book_.spine[item_].path;
  const BookLink link = epub::ResolveHref(FolderOf(path), href, path);
  // Addresses on the web go through the web reader's allow-list.
  if (link.kind == BookLink::Kind::kRemote) return WalkHooks::ResolveHref(href);
  if (link.kind != BookLink::Kind::kInside) return {};
  const auto target = book_.spineIndex.find(link.path);
  // A link to a file of the book that is no page of its text (a picture, a
  // style sheet) keeps its text only.
  if (target == book_.spineIndex.end()) return {};
  return "#" + epub::TargetName(book_, target->second, link.fragment);
}

std::string BookHooks::TargetName(std::string_view id) { return epub::TargetName(book_, item_, id); }

std::optional<html::ImageTarget> BookHooks::ResolveImage(std::string_view src) {
  const std::string &path = book_.spine[item_].path;
  const BookLink link = epub::ResolveHref(FolderOf(path), src);
  if (link.kind != BookLink::Kind::kInside || link.path.empty() || link.path.size() > kit::kMaxNameBytes) {
    return std::nullopt;
  }
  if (book_.encrypted.count(link.path) != 0 || !package_.Find(link.path)) return std::nullopt;
  return html::ImageTarget{link.path, IMAGE_IN_DOCUMENT};
}

bool BookHooks::Linked(std::string_view id) { return book_.linked[item_].count(id) != 0; }

uint32_t BookHooks::OutlineSelectAt(std::string_view id) {
  const auto &selects = book_.selects[item_];
  const auto found = selects.find(id);
  return found == selects.end() || id.empty() ? 0 : found->second;
}

}  // namespace epub
