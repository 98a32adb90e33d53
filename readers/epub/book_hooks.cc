#include "readers/epub/book_hooks.h"

#include <algorithm>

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
  if (found == selects.end() || id.empty()) return 0;
  cursor_.Selected(book_.outline[found->second - 1].level);
  return found->second;
}

std::optional<html::WalkHooks::OutlineHeading> BookHooks::HeadingOutline(int level, bool selected) {
  constexpr uint32_t kDeepest = 5;
  // A heading that an entry selected keeps the entry's level and takes its
  // own text as the title, as the book shows it.
  if (selected) {
    cursor_.headingLevel = level;
    return OutlineHeading{++cursor_.entries, cursor_.level};
  }
  // Before the first chapter, a heading starts a section of its own.
  if (!cursor_.started) return OutlineHeading{++cursor_.entries, 0};
  // Below the entry's own heading by the difference of their levels; the
  // first heading under an entry that had none lies one level below it.
  if (cursor_.headingLevel == 0) cursor_.headingLevel = level - 1;
  const int below = std::max(1, level - cursor_.headingLevel);
  return OutlineHeading{++cursor_.entries, std::min(cursor_.level + static_cast<uint32_t>(below), kDeepest)};
}

}  // namespace epub
