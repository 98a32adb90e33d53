#include "converters/common/text.h"

#include <algorithm>
#include <array>

#include "sectex/base.h"

namespace sectex::conv {
namespace {

constexpr uint32_t kReplacement = 0xFFFD;

// Bytes that stand for themselves: printable ASCII, and without the five
// markup characters where the output is markup.
constexpr std::array<bool, 256> VerbatimTable(bool markup) {
  std::array<bool, 256> table{};
  for (int byte = 0x20; byte < 0x7F; ++byte) table[byte] = true;
  if (markup)
    for (char special : {'&', '<', '>', '"', '\''}) table[static_cast<uint8_t>(special)] = false;
  return table;
}
constexpr std::array<bool, 256> kVerbatimText = VerbatimTable(false);
constexpr std::array<bool, 256> kVerbatimMarkup = VerbatimTable(true);

// What a code point becomes in the output: blanks for tabs and line ends,
// U+FFFD for what XML and HTML forbid or flag (controls, surrogates,
// noncharacters U+FFFE and U+FFFF, values beyond Unicode).
uint32_t Clean(uint32_t cp) {
  if (cp == '\t' || cp == '\n' || cp == '\r') return ' ';
  if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) return kReplacement;
  if (cp >= 0xD800 && cp <= 0xDFFF) return kReplacement;
  if (cp == 0xFFFE || cp == 0xFFFF || cp > 0x10FFFF) return kReplacement;
  return cp;
}

void Encode(std::string &out, uint32_t cp) {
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

bool PutMarkup(std::string &out, uint32_t cp, Escape escape) {
  if (escape == Escape::kMarkup) {
    switch (cp) {
      case '&':
        out += "&amp;";
        return true;
      case '<':
        out += "&lt;";
        return true;
      case '>':
        out += "&gt;";
        return true;
      case '"':
        out += "&quot;";
        return true;
      case '\'':
        out += "&#39;";
        return true;
      default:
        break;
    }
  }
  return false;
}

// Decodes the code point at text[i], advancing i; a malformed or overlong
// sequence yields U+FFFD and consumes one byte.
uint32_t Decode(std::string_view text, size_t &i) {
  const auto byte = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
  uint8_t lead = byte(i);
  if (lead < 0x80) {
    ++i;
    return lead;
  }
  int extra;
  uint32_t cp, min;
  if (lead >= 0xC2 && lead <= 0xDF) {
    extra = 1, cp = lead & 0x1F, min = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    extra = 2, cp = lead & 0x0F, min = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    extra = 3, cp = lead & 0x07, min = 0x10000;
  } else {
    ++i;
    return kReplacement;
  }
  if (i + extra >= text.size()) {
    ++i;
    return kReplacement;
  }
  for (int k = 1; k <= extra; ++k) {
    uint8_t next = byte(i + k);
    if ((next & 0xC0) != 0x80) {
      ++i;
      return kReplacement;
    }
    cp = (cp << 6) | (next & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF) {
    ++i;
    return kReplacement;
  }
  i += extra + 1;
  return cp;
}

// What a run of verbatim text does with bytes from 0x80 on: they end it,
// whole well-formed sequences of clean code points pass (they encode to the
// very bytes they came as), or every such byte passes (an ASCII-compatible
// charset's own characters).
enum class HighBytes { kStop, kSequences, kPass };

// Appends the longest prefix of text that stands for itself in the output
// and answers its length, so that text is copied in runs, not by character.
size_t AppendVerbatim(std::string &out, std::string_view text, Escape escape, HighBytes high) {
  const std::array<bool, 256> &passes = escape == Escape::kMarkup ? kVerbatimMarkup : kVerbatimText;
  size_t i = 0;
  while (i < text.size()) {
    const auto byte = static_cast<uint8_t>(text[i]);
    if (passes[byte] || (byte >= 0x80 && high == HighBytes::kPass)) {
      ++i;
    } else if (byte < 0x80 || high == HighBytes::kStop) {
      break;
    } else {
      size_t next = i;
      const uint32_t cp = Decode(text, next);
      if (next - i == 1 || Clean(cp) != cp) break;  // malformed, or a code point to replace
      i = next;
    }
  }
  out.append(text.data(), i);
  return i;
}

}  // namespace

Encoding::Encoding(uint32_t charset) {
  switch (charset) {
    case 0:
    case SX_CHARSET_UTF8:
    case SX_CHARSET_HOST:
      form_ = Form::kUtf8;
      break;
    case SX_CHARSET_UTF16LE:
    case SX_CHARSET_UTF16LE_OUT:
      form_ = Form::kUtf16Le;
      break;
    case SX_CHARSET_UTF16BE:
    case SX_CHARSET_UTF16BE_OUT:
      form_ = Form::kUtf16Be;
      break;
    default:
      form_ = Form::kLegacy;
      break;
  }
}

void Encoding::Put(std::string &out, uint32_t cp, Escape escape) const {
  cp = Clean(cp);
  if (PutMarkup(out, cp, escape)) return;
  if (form_ != Form::kLegacy || cp < 0x80) {
    Encode(out, cp);
  } else if (escape == Escape::kMarkup) {
    out += "&#" + std::to_string(cp) + ";";  // a character the charset may lack
  } else {
    out += '?';
  }
}

void Encoding::Document(std::string &out, std::string_view text, Escape escape) const {
  out.reserve(out.size() + text.size());
  switch (form_) {
    case Form::kUtf8:
      Utf8(out, text, escape);
      return;
    case Form::kLegacy:
      // Bytes of an ASCII-compatible charset: only ASCII is looked at; the
      // markup characters never occur inside its multi-byte characters.
      for (size_t i = 0; i < text.size();) {
        i += AppendVerbatim(out, text.substr(i), escape, HighBytes::kPass);
        if (i < text.size()) Put(out, static_cast<uint8_t>(text[i++]), escape);
      }
      return;
    case Form::kUtf16Le:
    case Form::kUtf16Be: {
      bool little = form_ == Form::kUtf16Le;
      auto unit = [&](size_t i) -> uint32_t {
        auto lo = static_cast<uint8_t>(text[i + (little ? 0 : 1)]),
             hi = static_cast<uint8_t>(text[i + (little ? 1 : 0)]);
        return lo | (hi << 8);
      };
      for (size_t i = 0; i + 1 < text.size(); i += 2) {
        uint32_t u = unit(i);
        if (u >= 0xD800 && u <= 0xDBFF && i + 3 < text.size() && unit(i + 2) >= 0xDC00 &&
            unit(i + 2) <= 0xDFFF) {
          u = 0x10000 + ((u - 0xD800) << 10) + (unit(i + 2) - 0xDC00);
          i += 2;
        }
        Put(out, u, escape);  // a lone surrogate becomes U+FFFD
      }
      if (text.size() % 2) Put(out, kReplacement, escape);
      return;
    }
  }
}

void Encoding::Utf8(std::string &out, std::string_view text, Escape escape) const {
  // Runs that stand for themselves go whole; only the byte that ends a run
  // is decoded and put on its own.
  const HighBytes high = form_ == Form::kLegacy ? HighBytes::kStop : HighBytes::kSequences;
  for (size_t i = 0; i < text.size();) {
    i += AppendVerbatim(out, text.substr(i), escape, high);
    if (i < text.size()) Put(out, Decode(text, i), escape);
  }
}

void Encoding::CodePoint(std::string &out, uint32_t codePoint, Escape escape) const {
  Put(out, codePoint, escape);
}

std::string Encoding::ForOutput(std::string internal) const {
  if (form_ != Form::kUtf16Le && form_ != Form::kUtf16Be) return internal;
  std::string wide;
  wide.reserve(internal.size() * 2);
  auto put = [&](uint32_t unit) {
    char lo = static_cast<char>(unit & 0xFF), hi = static_cast<char>(unit >> 8);
    if (form_ == Form::kUtf16Le)
      wide += lo, wide += hi;
    else
      wide += hi, wide += lo;
  };
  for (size_t i = 0; i < internal.size();) {
    uint32_t cp = Decode(internal, i);
    if (cp >= 0x10000) {
      put(0xD800 + ((cp - 0x10000) >> 10));
      put(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      put(cp);
    }
  }
  return wide;
}

size_t DisplayWidth(std::string_view text) {
  size_t width = 0;
  for (unsigned char c : text) width += (c & 0xC0) != 0x80;
  return width;
}

namespace {

// The next word of text from i on (blanks before it skipped), its width in
// characters; i moves past it. False when only blanks are left.
bool NextWord(std::string_view text, size_t &i, size_t &start, size_t &width) {
  while (i < text.size() && text[i] == ' ') ++i;
  if (i == text.size()) return false;
  start = i;
  width = 0;
  for (; i < text.size() && text[i] != ' '; ++i) width += (static_cast<uint8_t>(text[i]) & 0xC0) != 0x80;
  return true;
}

// The words of one line joined as WrapWords joins them: one blank between
// words, none after a word of no width.
std::string JoinedWords(std::string_view words) {
  std::string line;
  line.reserve(words.size());
  size_t i = 0, start = 0, wordWidth = 0, lineWidth = 0;
  while (NextWord(words, i, start, wordWidth)) {
    if (lineWidth > 0) {
      line += ' ';
      ++lineWidth;
    }
    line.append(words.substr(start, i - start));
    lineWidth += wordWidth;
  }
  return line;
}

}  // namespace

// A line is kept as the range of text its words span; where they stand one
// blank apart (the common case) the line is that range, copied once.
std::vector<std::string> WrapWords(std::string_view text, size_t width) {
  std::vector<std::string> lines;
  size_t lineBegin = 0, lineEnd = 0, lineWidth = 0;
  bool lineHasWords = false, oneBlankApart = true;
  const auto emit = [&] {
    const std::string_view words = text.substr(lineBegin, lineEnd - lineBegin);
    lines.push_back(oneBlankApart ? std::string(words) : JoinedWords(words));
  };
  size_t i = 0, start = 0, wordWidth = 0;
  while (true) {
    const size_t gap = i;
    if (!NextWord(text, i, start, wordWidth)) break;
    if (lineWidth > 0 && lineWidth + 1 + wordWidth > width) {
      emit();
      lineHasWords = false;
      lineWidth = 0;
    }
    if (!lineHasWords) {
      lineBegin = start;
      lineHasWords = oneBlankApart = true;
    } else if (lineWidth > 0) {
      oneBlankApart = oneBlankApart && start - gap == 1;
      ++lineWidth;
    } else {
      oneBlankApart = false;  // glued to a word of no width
    }
    lineEnd = i;
    lineWidth += wordWidth;
  }
  if (lineHasWords)
    emit();
  else if (lines.empty())
    lines.emplace_back();
  return lines;
}

std::vector<std::string> CutLines(std::string_view text, size_t width) {
  std::vector<std::string> lines;
  for (const std::string &wrapped : WrapWords(text, width)) {
    std::string_view rest = wrapped;
    while (DisplayWidth(rest) > width) {
      size_t chars = 0, k = 0;
      while (k < rest.size() && chars < width) {
        ++k;
        while (k < rest.size() && (static_cast<uint8_t>(rest[k]) & 0xC0) == 0x80) ++k;
        ++chars;
      }
      lines.emplace_back(rest.substr(0, k));
      rest.remove_prefix(k);
    }
    lines.emplace_back(rest);
  }
  return lines;
}

std::string LowerAscii(std::string_view text) {
  std::string lower(text);
  for (char &c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

}  // namespace sectex::conv
