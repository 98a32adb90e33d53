#include "converters/common/text.h"

namespace sectex::conv {
namespace {

constexpr uint32_t kReplacement = 0xFFFD;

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

void Put(std::string &out, uint32_t cp, Escape escape) {
  cp = Clean(cp);
  if (escape == Escape::kMarkup) {
    switch (cp) {
      case '&': out += "&amp;"; return;
      case '<': out += "&lt;"; return;
      case '>': out += "&gt;"; return;
      case '"': out += "&quot;"; return;
      case '\'': out += "&#39;"; return;
      default: break;
    }
  }
  Encode(out, cp);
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

}  // namespace

void AppendText(std::string &out, std::string_view text, Escape escape) {
  out.reserve(out.size() + text.size());
  for (size_t i = 0; i < text.size();) Put(out, Decode(text, i), escape);
}

void AppendCodePoint(std::string &out, uint32_t code_point, Escape escape) { Put(out, code_point, escape); }

size_t DisplayWidth(std::string_view text) {
  size_t width = 0;
  for (unsigned char c : text) width += (c & 0xC0) != 0x80;
  return width;
}

std::vector<std::string> WrapWords(std::string_view text, size_t width) {
  std::vector<std::string> lines;
  std::string line;
  size_t line_width = 0;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && text[i] == ' ') ++i;
    size_t end = text.find(' ', i);
    if (end == std::string_view::npos) end = text.size();
    if (end == i) break;
    std::string_view word = text.substr(i, end - i);
    size_t word_width = DisplayWidth(word);
    if (line_width > 0 && line_width + 1 + word_width > width) {
      lines.push_back(std::move(line));
      line.clear();
      line_width = 0;
    }
    if (line_width > 0) {
      line += ' ';
      ++line_width;
    }
    line += word;
    line_width += word_width;
    i = end;
  }
  if (!line.empty() || lines.empty()) lines.push_back(std::move(line));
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
