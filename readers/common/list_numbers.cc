// Letters and roman numerals.
#include "readers/common/list_numbers.h"

#include <algorithm>

namespace kit {

std::string RomanNumber(int value, bool upper) {
  // The order must stay descending, with pairs such as "cm" as entries of their own, for the
  // greedy loop to work: 1994 takes m, cm, xc, iv and gives "mcmxciv".
  static const struct {
    int value;
    const char *text;
  } kDigits[] = {{1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"}, {90, "xc"}, {50, "l"},
                 {40, "xl"},  {10, "x"},   {9, "ix"},  {5, "v"},    {4, "iv"},  {1, "i"}};
  if (value <= 0 || value >= 4000) return std::to_string(value);
  std::string out;
  for (const auto &digit : kDigits) {
    while (value >= digit.value) {
      out += digit.text;
      value -= digit.value;
    }
  }
  if (upper) {
    for (char &c : out) c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

std::string LetterNumber(int value, bool upper) {
  if (value <= 0) return std::to_string(value);
  // Counting from value - 1 keeps 26 in the first round as "z"; 28 gives round 2 and letter b, so
  // "bb".
  const int round = (value - 1) / 26 + 1;
  const char letter = static_cast<char>((upper ? 'A' : 'a') + (value - 1) % 26);
  // The cap bounds the label's length, so labels repeat from 1665 on.
  return std::string(static_cast<size_t>(std::min(round, 64)), letter);
}

}  // namespace kit
