// The characters of w:sym: code points of the Symbol and Wingdings fonts,
// which documents write in the private-use range F020 to F0FF or as plain
// bytes, given as the Unicode characters they draw.
#ifndef SECTEX_DOCX_SYMBOL_FONTS_H
#define SECTEX_DOCX_SYMBOL_FONTS_H

#include <cstddef>
#include <cstdint>
#include <optional>

namespace docx {

// The character of w:sym's w:font and w:char (hexadecimal); nullopt when the
// font is not one we know or the code has no Unicode counterpart. A font we
// do not know keeps a code outside the private-use range as it is.
std::optional<uint32_t> SymbolCodePoint(const char *font, const char *hexCode);

// Writes code point as UTF-8 into out (4 bytes of room); the bytes written.
size_t EncodeUtf8(uint32_t codePoint, char *out);

}  // namespace docx

#endif
