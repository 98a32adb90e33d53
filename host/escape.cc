/*
 * Escapes text for markup, JSON and Markdown, each in a single pass over the bytes. The markup and
 * Markdown escapers copy bytes of 0x80 and above unchecked, whereas the JSON one validates UTF-8
 * and replaces what is malformed. EscapeJson wraps AppendEscapedJson, which serves callers that
 * build a longer string.
 */
#include "host/escape.h"

#include <cstdint>
#include <cstdio>

namespace sectex::host {

std::string EscapeMarkup(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 16);
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        // The cast matters where char is signed: bytes of multi-byte characters would be negative
        // and get dropped.
        if (static_cast<unsigned char>(c) >= 0x20 || c == '\t' || c == '\n') out += c;
    }
  }
  return out;
}

namespace {

// The length of the valid UTF-8 sequence at the start of text (no overlong
// forms, surrogates or code points past U+10FFFF), or 0.
size_t Utf8SequenceLength(std::string_view text) {
  const auto at = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  // Reads the first byte unconditionally, so text must not be empty.
  const unsigned lead = at(0);
  size_t length;
  uint32_t codePoint;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, codePoint = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, codePoint = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, codePoint = lead & 0x07;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((at(i) & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    codePoint = codePoint << 6 | (at(i) & 0x3F);
  }
  const uint32_t least = length == 3 ? 0x800 : length == 4 ? 0x10000 : 0x80;
  // E0 80 80 decodes to 0, below the 0x800 that three bytes need, and ED A0 80 to the surrogate
  // 0xD800; both are refused.
  if (codePoint < least || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) return 0;
  return length;
}

}  // namespace

void AppendEscapedJson(std::string &out, std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    // Runs of bytes that stand for themselves are copied whole.
    size_t plain = i;
    while (plain < text.size()) {
      const auto byte = static_cast<unsigned char>(text[plain]);
      if (byte < 0x20 || byte >= 0x80 || byte == '"' || byte == '\\') break;
      ++plain;
    }
    out.append(text.substr(i, plain - i));
    // The assignment moves i past the copied run; from here on, text[i] is a byte that needs a
    // decision.
    if ((i = plain) == text.size()) break;
    const char c = text[i];
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80) {
      // JSON is UTF-8: a byte that starts no valid sequence (a file name in
      // another charset) becomes U+FFFD.
      const size_t length = Utf8SequenceLength(text.substr(i));
      if (length == 0) {
        // Only one byte is consumed, so decoding resumes at the next: E9 followed by "t" gives the
        // replacement and then a plain "t".
        out += "\\ufffd";
        ++i;
      } else {
        out.append(text.substr(i, length));
        i += length;
      }
      continue;
    }
    ++i;
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (byte < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof(escaped), "\\u%04x", static_cast<unsigned>(byte));
          out += escaped;
        } else {
          out += c;
        }
    }
  }
}

std::string EscapeJson(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 16);
  AppendEscapedJson(out, text);
  return out;
}

std::string EscapeMarkdownText(std::string_view text) {
  std::string out;
  for (char c : text) {
    // Line breaks become spaces so that the text stays on one line; "\r\n" gives two.
    if (c == '\n' || c == '\r') c = ' ';
    // "a_b" becomes "a\_b". The backslash is in the set too, so one in the input also shows
    // literally.
    if (std::string_view("\\`*_[]<>|~&#").find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

}  // namespace sectex::host
