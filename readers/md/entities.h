// Character references as the parser hands them over ("&amp;", "&#233;",
// "&#x1F600;"): appended to out as UTF-8.
#ifndef SECTEX_MD_ENTITIES_H
#define SECTEX_MD_ENTITIES_H

#include <cstdint>
#include <string>
#include <string_view>

namespace md {

void AppendUtf8(uint32_t codePoint, std::string &out);
// A reference the table does not know stays as it is written.
void AppendEntity(std::string_view entity, std::string &out);

}  // namespace md

#endif
