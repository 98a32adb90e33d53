// How the characters of an equation's text are classed for MathML (mi, mn,
// mo) and for the spacing of its linear form.
#ifndef SECTEX_DOCX_OMML_CHARS_H
#define SECTEX_DOCX_OMML_CHARS_H

#include <cstdint>
#include <string>
#include <string_view>

namespace docx {

// The code point at text[at], advancing at; expat's text is valid UTF-8.
uint32_t NextCodePoint(std::string_view text, size_t &at);
void AppendUtf8(std::string &out, uint32_t codePoint);

bool IsMathDigit(uint32_t codePoint);
// An operator, fence or separator: written as mo.
bool IsMathOperator(uint32_t codePoint);
// A binary operator or relation, set off by blanks in the linear form.
bool IsSpacedOperator(uint32_t codePoint);
bool IsMathSpace(uint32_t codePoint);

}  // namespace docx

#endif
