// A leading front-matter block: "---" YAML or "+++" TOML between two fence
// lines. Its first-level title, author, date and lang keys are the
// document's information; the block itself is not text.
#ifndef SECTEX_MD_FRONT_MATTER_H
#define SECTEX_MD_FRONT_MATTER_H

#include <cstddef>
#include <string_view>

#include "readers/common/document_properties.h"

namespace md {

// The bytes of the block with its fences (0 when the text has none), the
// properties it gives added to properties.
size_t ReadFrontMatter(std::string_view text, kit::DocumentProperties &properties);

}  // namespace md

#endif
