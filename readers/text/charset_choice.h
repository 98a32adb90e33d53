// Which charset a plain text is in: the one the user named, else the byte
// order mark's, else UTF-8 when the whole input is well-formed UTF-8, else
// the detector's guess, else windows-1252 (every byte is a character).
#ifndef SECTEX_TEXT_CHARSET_CHOICE_H
#define SECTEX_TEXT_CHARSET_CHOICE_H

#include <cstdint>
#include <string>

#include "readers/common/byte_cursor.h"

namespace text {

struct CharsetChoice {
  std::string charset;      // as iconv_open spells it
  uint64_t textOffset = 0;  // where the text starts: after a byte order mark
};

// Reads the cursor from its start (the UTF-8 check reads all of it);
// named is the user's charset, empty for none. Throws ReaderError
// (SX_RERR_CHARSET for a name that no converter knows).
CharsetChoice ChooseCharset(kit::ByteCursor &cursor, const std::string &named);

}  // namespace text

#endif
