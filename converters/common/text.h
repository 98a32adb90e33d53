// Text as the converters write it: UTF-8 made valid (bad bytes and control
// characters become U+FFFD, line ends and tabs become blanks), with the five
// markup characters escaped where the output is markup.
#ifndef SECTEX_CONVERTERS_COMMON_TEXT_H
#define SECTEX_CONVERTERS_COMMON_TEXT_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sectex::conv {

enum class Escape { kNone, kMarkup };

// Appends text, sanitised, and escaped when asked.
void AppendText(std::string &out, std::string_view text, Escape escape);
// Appends one code point, sanitised the same way.
void AppendCodePoint(std::string &out, uint32_t code_point, Escape escape);
// The number of characters (code points) of valid UTF-8 text.
size_t DisplayWidth(std::string_view text);
// Splits text at blanks into lines of at most width characters (longer words
// stand alone on their line). Blanks at the breaks are dropped.
std::vector<std::string> WrapWords(std::string_view text, size_t width);
// Cuts text into lines of at most width characters without regard to words.
std::vector<std::string> CutLines(std::string_view text, size_t width);
// ASCII lower case.
std::string LowerAscii(std::string_view text);

}  // namespace sectex::conv

#endif
