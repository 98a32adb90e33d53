// Where a picture's address may lead: a file beside the document (a
// relative path that stays below the document's folder), the web, or
// nowhere we follow.
#ifndef SECTEX_MD_IMAGE_PATHS_H
#define SECTEX_MD_IMAGE_PATHS_H

#include <string>
#include <string_view>

namespace md {

struct ImageTarget {
  enum Kind { kBeside, kRemote, kRefused } kind;
  std::string name;  // kBeside: the relative path, percent-decoded, without "./"
};

ImageTarget ClassifyImage(std::string_view source);

// text with its "%XX" escapes decoded; a '%' not followed by two hex digits
// stays as it is.
std::string PercentDecoded(std::string_view text);

}  // namespace md

#endif
