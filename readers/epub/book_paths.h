// Paths inside the book's package: an href of the package document, the
// table of contents or a content document, resolved against the folder of
// the file that holds it.
#ifndef SECTEX_EPUB_BOOK_PATHS_H
#define SECTEX_EPUB_BOOK_PATHS_H

#include <string>
#include <string_view>

namespace epub {

struct BookLink {
  enum class Kind {
    kInside,   // path names a file of the package (which may not exist)
    kRemote,   // an absolute URL (http:, mailto:, data:, ...): not a package path
    kEscapes,  // climbs out of the package with ".." or names an absolute file path
  };
  Kind kind = Kind::kInside;
  std::string path;      // kInside: the package path, percent-decoded, without "./" or ".."
  std::string fragment;  // after '#', percent-decoded; empty for none
};

// The folder part of a package path, with its trailing slash ("" at the root).
std::string_view FolderOf(std::string_view path);
// Resolves href, written in the file at folder (FolderOf its path). An empty
// href (or one of only a fragment) names that file: same is its path.
BookLink ResolveHref(std::string_view folder, std::string_view href, std::string_view same = {});
// Bytes %XX decoded (a malformed escape stays as written).
std::string PercentDecoded(std::string_view text);

}  // namespace epub

#endif
