// The document's bytes as the UTF-8 text the parser reads.
#ifndef SECTEX_MD_TEXT_ENCODING_H
#define SECTEX_MD_TEXT_ENCODING_H

#include <string>

namespace md {

// forcedCharset: the host's --input-charset, "" to find it out.
std::string TextAsUtf8(std::string bytes, const std::string &forcedCharset);

}  // namespace md

#endif
