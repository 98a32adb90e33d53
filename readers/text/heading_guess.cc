/*
 * Decides from a line's text alone whether it reads as a heading, and at which level. LevelOf
 * tries the keyword rule, then the numbered one, then capitals, as far as the rule bits allow, and
 * the first match decides. The tests themselves keep no state and trim the line on their own. Only
 * partsSeen_ outlives a call: a "Part" line sets it and moves later numbered and chapter headings
 * down, so lines must come in document order.
 */
#include "readers/text/heading_guess.h"

#include <algorithm>
#include <array>

#include "sectex/reader.h"

namespace text {
namespace {

// Applies to keyword lines too, and counts bytes after trimming, so a title with accents reaches
// it in fewer than 120 characters.
constexpr size_t kMaxTitleBytes = 120;  // a numbered heading, number and title
constexpr size_t kMaxCapitalChars = 60;
constexpr size_t kMaxNumberDigits = 3;  // "2024 was a year" is no heading
constexpr int kMaxLevel = 6;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLowerAscii(char c) { return c >= 'a' && c <= 'z'; }
bool IsUpperAscii(char c) { return c >= 'A' && c <= 'Z'; }

std::string_view Trimmed(std::string_view line) {
  while (!line.empty() && IsBlank(line.front())) line.remove_prefix(1);
  while (!line.empty() && IsBlank(line.back())) line.remove_suffix(1);
  return line;
}

// A title after its number reads as a heading, not a sentence or a list
// item: it does not end like one.
bool EndsLikeTitle(std::string_view title) {
  const char last = title.back();
  return last != '.' && last != ',' && last != ';';
}

// One character of UTF-8 text from the start of text, and its length;
// invalid bytes (the converter has replaced them already) count as one.
char32_t NextChar(std::string_view text, size_t &length) {
  // The text must not be empty. The length is at least 1, which keeps the loop in IsCapitalLine
  // moving forward.
  const auto lead = static_cast<unsigned char>(text[0]);
  length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  if (length > text.size()) length = 1;
  if (length == 1) return lead;
  // The mask keeps the lead byte's payload bits. For the bytes C3 A9 it is 0x1F, leaving 3, and 3
  // << 6 | 0x29 gives 0xE9.
  char32_t value = lead & (0x3F >> (length - 1));
  for (size_t i = 1; i < length; ++i) value = value << 6 | (static_cast<unsigned char>(text[i]) & 0x3F);
  return value;
}

enum class Case { kNone, kUpper, kLower };

// The case of a letter of the Latin, Greek and Cyrillic alphabets; other
// characters have none.
Case CaseOf(char32_t c) {
  if (c < 0x80)
    return IsUpperAscii(static_cast<char>(c))   ? Case::kUpper
           : IsLowerAscii(static_cast<char>(c)) ? Case::kLower
                                                : Case::kNone;
  // 0xD7 and, in the next range, 0xF7 are the multiplication and division signs, which sit among
  // the letters.
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return Case::kUpper;
  if (c >= 0xDF && c <= 0xFF && c != 0xF7) return Case::kLower;
  if (c >= 0x100 && c <= 0x17F) return c % 2 == 0 ? Case::kUpper : Case::kLower;
  if (c >= 0x391 && c <= 0x3A9) return Case::kUpper;
  if (c >= 0x3AC && c <= 0x3CE) return Case::kLower;
  if (c >= 0x400 && c <= 0x42F) return Case::kUpper;
  if (c >= 0x430 && c <= 0x45F) return Case::kLower;
  return Case::kNone;
}

// Tests the letters and that they share one case, not their order: "IV" and "iv" pass, "Iv" does
// not.
bool IsRomanNumber(std::string_view word) {
  const bool upper = word.find_first_not_of("IVXLCDM") == std::string_view::npos;
  const bool lower = word.find_first_not_of("ivxlcdm") == std::string_view::npos;
  return !word.empty() && (upper || lower);
}

// What may follow "Chapter": a number, a roman number or one capital.
bool IsChapterNumber(std::string_view word) {
  // Four digits are allowed here, one more than in NumberedDepth, since the keyword before them
  // already marks the line.
  if (!word.empty() && std::all_of(word.begin(), word.end(), IsDigit)) return word.size() <= 4;
  if (word.size() == 1 && IsUpperAscii(word[0])) return true;
  return IsRomanNumber(word);
}

}  // namespace

int NumberedDepth(std::string_view line) {
  line = Trimmed(line);
  if (line.empty() || line.size() > kMaxTitleBytes) return 0;
  size_t at = 0;
  int depth = 0;
  bool endsWithDot = false;
  // Each pass takes one group of digits and the dot after it. "2.3 Title" takes "2." and "3",
  // stops at the blank with depth 2, and leaves "Title" to be judged.
  while (at < line.size() && IsDigit(line[at])) {
    const size_t start = at;
    while (at < line.size() && IsDigit(line[at])) ++at;
    if (at - start > kMaxNumberDigits) return 0;
    ++depth;
    endsWithDot = at < line.size() && line[at] == '.';
    if (endsWithDot) ++at;
  }
  if (depth == 0) return 0;
  if (at == line.size()) return endsWithDot ? depth : 0;  // "3." or "2.1.", not "12"
  if (!IsBlank(line[at])) return 0;                       // "1)", "3rd", "1.5kg"
  // The line was trimmed and has a blank here, so something other than blanks must follow and the
  // title cannot be empty.
  const std::string_view title = Trimmed(line.substr(at));
  if (IsLowerAscii(title.front()) || !EndsLikeTitle(title)) return 0;
  return depth;
}

int KeywordKind(std::string_view line) {
  line = Trimmed(line);
  if (line.size() > kMaxTitleBytes) return 0;
  static constexpr std::array<std::pair<std::string_view, int>, 6> kKeywords{
      {{"Part", 1}, {"PART", 1}, {"Chapter", 2}, {"CHAPTER", 2}, {"Appendix", 2}, {"APPENDIX", 2}}};
  for (const auto &[keyword, kind] : kKeywords) {
    if (line.substr(0, keyword.size()) != keyword) continue;
    std::string_view rest = line.substr(keyword.size());
    // "Partly" ends the search at once, as no other keyword could match a line that begins with
    // this one.
    if (rest.empty() || !IsBlank(rest.front())) return 0;
    rest = Trimmed(rest);
    size_t end = 0;
    while (end < rest.size() && !IsBlank(rest[end]) && rest[end] != '.' && rest[end] != ':' &&
           rest[end] != '-')
      ++end;
    if (!IsChapterNumber(rest.substr(0, end))) return 0;
    // The separator stays in the title: "Chapter 4." leaves just ".", which the size test lets
    // through.
    const std::string_view title = Trimmed(rest.substr(end));
    if (title.size() > 1 && !EndsLikeTitle(title)) return 0;  // "Part I was hard."
    return kind;
  }
  return 0;
}

bool IsCapitalLine(std::string_view line) {
  line = Trimmed(line);
  size_t chars = 0, upper = 0;
  for (size_t at = 0, length = 0; at < line.size(); at += length) {
    const Case found = CaseOf(NextChar(line.substr(at), length));
    // Characters without case, such as digits and spaces, count towards the length but not as
    // capitals.
    if (found == Case::kLower || ++chars > kMaxCapitalChars) return false;
    if (found == Case::kUpper) ++upper;
  }
  // Two capitals are needed, so a lone "A" or a row of digits or dashes is no heading.
  return upper >= 2;
}

int HeadingGuess::LevelOf(std::string_view line) {
  if (line.size() > kMaxHeadingBytes) return 0;
  // Read before this line can set partsSeen_; a "Part" line itself stays at level 1 however many
  // came before.
  const int deeper = partsSeen_ ? 1 : 0;
  if (rules_ & SX_TEXT_HEADINGS_NUMBERED) {
    switch (KeywordKind(line)) {
      case 1:
        partsSeen_ = true;
        return 1;
      case 2:
        return 1 + deeper;
      default:
        break;
    }
    // After a part, "2.3 Title" becomes level 3, and depth 6 stays at 6 instead of reaching 7.
    if (const int depth = NumberedDepth(line)) return std::min(depth + deeper, kMaxLevel);
  }
  // Capitals carry no depth, so such a line is level 1 even inside a part.
  if ((rules_ & SX_TEXT_HEADINGS_CAPS) && IsCapitalLine(line)) return 1;
  return 0;
}

}  // namespace text
