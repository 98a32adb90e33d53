// List numbers as letters and roman numerals, for list labels.
#ifndef SECTEX_READER_KIT_LIST_NUMBERS_H
#define SECTEX_READER_KIT_LIST_NUMBERS_H

#include <string>

namespace kit {

// i, ii, ... (upper: I, II, ...); outside 1 to 3999 the decimal number.
std::string RomanNumber(int value, bool upper);
// a, b, ... z, aa, bb, ...: the letter repeats once per round (at most 64).
std::string LetterNumber(int value, bool upper);

}  // namespace kit

#endif
