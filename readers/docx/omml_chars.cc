/*
 * Decodes and encodes UTF-8 one code point at a time and sorts code points into digits, operators,
 * spaced operators and blanks. A caller walks a text with NextCodePoint, which moves the offset
 * past what it read, and hands the result to the tests. The tests keep no state, and every spaced
 * operator also passes the operator test, so spacing can be decided after a character is known to
 * be an operator.
 */
#include "readers/docx/omml_chars.h"

namespace docx {

// The offset must be below text.size(), since the lead byte is read without a check.
uint32_t NextCodePoint(std::string_view text, size_t &at) {
  const auto byte = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
  const uint8_t lead = byte(at);
  // extra is the number of continuation bytes. For E2 88 91 it is 2, and the payloads 0x2, 0x08
  // and 0x11 combine to 0x2211.
  int extra = lead < 0x80 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
  uint32_t codePoint = extra == 0 ? lead : extra == 1 ? lead & 0x1F : extra == 2 ? lead & 0x0F : lead & 0x07;
  ++at;
  for (; extra > 0 && at < text.size() && (byte(at) & 0xC0) == 0x80; --extra) {
    codePoint = (codePoint << 6) | (byte(at++) & 0x3F);
  }
  return codePoint;
}

void AppendUtf8(std::string &out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

bool IsMathDigit(uint32_t cp) { return cp >= '0' && cp <= '9'; }

// The full stop counts as an operator here; the linear writer exempts it to keep decimals whole.
bool IsMathOperator(uint32_t cp) {
  if (cp < 0x80)
    return std::string_view("+-=<>()[]{}|/\\,;:!'*~^%&?@.").find(static_cast<char>(cp)) !=
           std::string_view::npos;
  switch (cp) {
    case 0x00AC:  // ¬
    case 0x00B1:  // ±
    case 0x00B7:  // ·
    case 0x00D7:  // ×
    case 0x00F7:  // ÷
    case 0x2016:  // ‖
    case 0x2026:  // …
      return true;
    // These lie inside a range tested below, so they must be ruled out first.
    case 0x2202:  // ∂, ∅ and ∞ are identifiers
    case 0x2205:
    case 0x221E:
      return false;
    default:
      break;
  }
  return (cp >= 0x2032 && cp <= 0x2037) ||  // primes
         (cp >= 0x2061 && cp <= 0x2064) ||  // invisible operators
         (cp >= 0x2190 && cp <= 0x22FF) ||  // arrows, mathematical operators
         (cp >= 0x2308 && cp <= 0x230B) ||  // ceilings and floors
         (cp >= 0x27E6 && cp <= 0x27EF) ||  // mathematical brackets
         (cp >= 0x2A00 && cp <= 0x2AFF);    // supplemental operators
}

bool IsSpacedOperator(uint32_t cp) {
  if (cp < 0x80) return cp == '=' || cp == '+' || cp == '-' || cp == '<' || cp == '>';
  switch (cp) {
    case 0x00B1:
    case 0x00B7:
    case 0x00D7:
    case 0x00F7:
    case 0x2208:  // ∈
    case 0x2209:  // ∉
    case 0x220B:  // ∋
    case 0x2212:  // −
    case 0x2213:  // ∓
    case 0x2218:  // ∘
    case 0x2219:  // ∙
    case 0x2223:  // ∣
    case 0x2225:  // ∥
    case 0x2227:  // ∧
    case 0x2228:  // ∨
    case 0x2229:  // ∩
    case 0x222A:  // ∪
      return true;
    default:
      break;
  }
  // The dots U+22EE to U+22F1 sit among the relations but get no blanks.
  return (cp >= 0x2190 && cp <= 0x21FF) ||                                     // arrows
         (cp >= 0x2234 && cp <= 0x22FF && !(cp >= 0x22EE && cp <= 0x22F1)) ||  // relations
         (cp >= 0x2A00 && cp <= 0x2AFF);
}

bool IsMathSpace(uint32_t cp) {
  return cp == ' ' || cp == 0xA0 || (cp >= 0x2000 && cp <= 0x200B) || cp == 0x205F;
}

}  // namespace docx
