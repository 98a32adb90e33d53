// Link addresses from the document: which may become an href and which are
// shown as text only. Only http, https and mailto addresses, relative
// references and fragments are kept; a scheme that is disguised (letter case
// aside) by blanks, control bytes, character references or percent escapes
// counts as unknown and so is refused.
#ifndef SECTEX_CONVERTERS_COMMON_ADDRESS_H
#define SECTEX_CONVERTERS_COMMON_ADDRESS_H

#include <string>
#include <string_view>

namespace sectex::conv {

struct Address {
  enum class Kind { kRefused, kWeb, kInternal };
  Kind kind = Kind::kRefused;
  std::string href;  // kWeb: the address to write; kInternal: the fragment without "#"
};

Address ClassifyAddress(std::string_view raw);

}  // namespace sectex::conv

#endif
