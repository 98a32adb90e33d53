// Guesses which lines of a plain text are headings. A text has no markup,
// so these are opt-in rules, tried on lines that stand alone between blank
// lines: numbered lines ("1.", "2.3 Title", "Chapter 4", "Part II",
// "Appendix A") and short lines in capitals.
#ifndef SECTEX_TEXT_HEADING_GUESS_H
#define SECTEX_TEXT_HEADING_GUESS_H

#include <cstdint>
#include <string_view>

namespace text {

// The longest line a guess looks at, in bytes; longer ones are text.
inline constexpr size_t kMaxHeadingBytes = 400;

class HeadingGuess {
 public:
  // rules: SX_TEXT_HEADINGS_* bits.
  explicit HeadingGuess(int32_t rules) : rules_(rules) {}

  bool enabled() const { return rules_ != 0; }
  // The level (1 to 6) of a line standing alone, 0 when it is no heading.
  // A "Part" line puts every later chapter and numbered heading one level
  // deeper, so that parts hold them.
  int LevelOf(std::string_view line);

 private:
  int rules_;
  bool partsSeen_ = false;
};

// The depth of a numbered line ("3." 1, "2.3 Title" 2), 0 when it is not one.
int NumberedDepth(std::string_view line);
// Whether a line starts with "Part", "Chapter" or "Appendix" and a number,
// roman number or letter: 1 for a part, 2 for the others, else 0.
int KeywordKind(std::string_view line);
// Whether a line is short and in capitals (letters, none of them lower case).
bool IsCapitalLine(std::string_view line);

}  // namespace text

#endif
