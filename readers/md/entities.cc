// Numeric references and the named ones that documents use; the parser
// accepts only well-formed references, so anything else is rare.
#include "readers/md/entities.h"

#include <algorithm>
#include <charconv>
#include <iterator>

namespace md {
namespace {

// One entry of the name table. Names are case-sensitive and stand without the "&" and ";"; a new
// entry must go in byte order, capitals before small letters, or the binary search can miss it.
struct Named {
  std::string_view name;
  uint32_t codePoint;
};

// Sorted by name.
constexpr Named kNamed[] = {
    {"AElig", 0xC6},   {"Aacute", 0xC1}, {"Agrave", 0xC0},  {"Auml", 0xC4},     {"Ccedil", 0xC7},
    {"Eacute", 0xC9},  {"Ntilde", 0xD1}, {"Oslash", 0xD8},  {"Ouml", 0xD6},     {"Uuml", 0xDC},
    {"aacute", 0xE1},  {"acirc", 0xE2},  {"aelig", 0xE6},   {"agrave", 0xE0},   {"alpha", 0x3B1},
    {"amp", 0x26},     {"apos", 0x27},   {"aring", 0xE5},   {"auml", 0xE4},     {"beta", 0x3B2},
    {"bull", 0x2022},  {"ccedil", 0xE7}, {"cent", 0xA2},    {"copy", 0xA9},     {"deg", 0xB0},
    {"divide", 0xF7},  {"eacute", 0xE9}, {"ecirc", 0xEA},   {"egrave", 0xE8},   {"euml", 0xEB},
    {"euro", 0x20AC},  {"frac12", 0xBD}, {"gt", 0x3E},      {"hellip", 0x2026}, {"iacute", 0xED},
    {"iexcl", 0xA1},   {"iquest", 0xBF}, {"laquo", 0xAB},   {"larr", 0x2190},   {"ldquo", 0x201C},
    {"lsquo", 0x2018}, {"lt", 0x3C},     {"mdash", 0x2014}, {"middot", 0xB7},   {"nbsp", 0xA0},
    {"ndash", 0x2013}, {"ntilde", 0xF1}, {"oacute", 0xF3},  {"ocirc", 0xF4},    {"ouml", 0xF6},
    {"para", 0xB6},    {"pi", 0x3C0},    {"plusmn", 0xB1},  {"pound", 0xA3},    {"quot", 0x22},
    {"raquo", 0xBB},   {"rarr", 0x2192}, {"rdquo", 0x201D}, {"reg", 0xAE},      {"rsquo", 0x2019},
    {"sect", 0xA7},    {"shy", 0xAD},    {"szlig", 0xDF},   {"times", 0xD7},    {"trade", 0x2122},
    {"uacute", 0xFA},  {"uuml", 0xFC},   {"yen", 0xA5},     {"zwj", 0x200D},    {"zwnj", 0x200C},
};

}  // namespace

void AppendUtf8(uint32_t codePoint, std::string &out) {
  // Zero, surrogates and values past the Unicode range have no valid text form here, so they
  // become the replacement character U+FFFD.
  if (codePoint == 0 || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
    codePoint = 0xFFFD;
  if (codePoint < 0x80) {
    out += static_cast<char>(codePoint);
  } else if (codePoint < 0x800) {
    // Two bytes: 0xE9 gives 0xC0 | 3 = 0xC3, then 0x80 | 0x29 = 0xA9.
    out += static_cast<char>(0xC0 | (codePoint >> 6));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else if (codePoint < 0x10000) {
    // Three bytes, six bits in each of the last two: 0x20AC gives E2 82 AC.
    out += static_cast<char>(0xE0 | (codePoint >> 12));
    out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else {
    // Four bytes: 0x1F600 gives F0 9F 98 80.
    out += static_cast<char>(0xF0 | (codePoint >> 18));
    out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  }
}

void AppendEntity(std::string_view entity, std::string &out) {
  // At least one character must stand between "&" and ";", which also makes name.front() below
  // valid.
  if (entity.size() < 3 || entity.front() != '&' || entity.back() != ';') {
    out.append(entity);
    return;
  }
  const std::string_view name = entity.substr(1, entity.size() - 2);
  if (name.front() == '#') {
    const bool hex = name.size() > 1 && (name[1] == 'x' || name[1] == 'X');
    const std::string_view digits = name.substr(hex ? 2 : 1);
    uint32_t value = 0;
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), value, hex ? 16 : 10);
    // The digits must be used up to the last one, so "&#12a;" stays as written. The empty case
    // needs its own test: for "&#;" the end pointer equals the end of the digits too.
    if (digits.empty() || end != digits.data() + digits.size()) {
      out.append(entity);
      return;
    }
    // What can still fail here is overflow: from_chars passes over all the digits but leaves value
    // at 0, and a number too large for 32 bits becomes U+FFFD.
    AppendUtf8(error == std::errc() ? value : 0xFFFD, out);
    return;
  }
  // Finds the first name not less than the key, which may be a different name or the end of the
  // table; hence the equality test after it.
  const auto found =
      std::lower_bound(std::begin(kNamed), std::end(kNamed), name,
                       [](const Named &named, std::string_view key) { return named.name < key; });
  if (found != std::end(kNamed) && found->name == name) {
    AppendUtf8(found->codePoint, out);
  } else {
    out.append(entity);
  }
}

}  // namespace md
