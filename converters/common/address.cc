#include "converters/common/address.h"

#include <cstdint>

#include "converters/common/text.h"

namespace sectex::conv {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The address as a browser might come to read it: character references and
// percent escapes decoded, blanks and controls dropped, lower case. Only
// used to find a scheme; nothing decoded here is ever written.
std::string Unmasked(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
      c = static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
      i += 2;
    } else if (c == '&') {
      // &#58; &#x3a; &colon; and any other reference: a reference in a
      // scheme is a disguise, so it reads as a colon.
      size_t end = text.find(';', i);
      if (end != std::string_view::npos && end - i <= 12) {
        c = ':';
        i = end;
      }
    }
    if (static_cast<uint8_t>(c) <= 0x20 || c == 0x7F) continue;
    out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return out;
}

// The scheme of text (lower case), or empty when a '/', '?' or '#' comes
// before any ':' (a relative reference or a fragment).
std::string_view SchemeOf(std::string_view text) {
  size_t colon = text.find(':');
  if (colon == std::string_view::npos) return {};
  if (text.substr(0, colon).find_first_of("/?#") != std::string_view::npos) return {};
  return text.substr(0, colon + 1);
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && LowerAscii(text.substr(0, prefix.size())) == prefix;
}

// Bytes beyond ASCII percent-escaped, as URLs carry them in any charset.
std::string Escaped(std::string_view text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

}  // namespace

Address ClassifyAddress(std::string_view raw) {
  while (!raw.empty() && IsBlank(raw.front())) raw.remove_prefix(1);
  while (!raw.empty() && IsBlank(raw.back())) raw.remove_suffix(1);
  Address address;
  if (raw.empty()) return address;
  for (char c : raw)
    if (static_cast<uint8_t>(c) < 0x20 || c == 0x7F) return address;

  // A leading backslash is read as a slash by browsers: "\\host" names a
  // host of the page's own scheme, file: included.
  if (raw.front() == '\\') return address;
  if (raw.front() == '#') {
    address.kind = Address::Kind::kInternal;
    address.href = std::string(raw.substr(1));
    return address;
  }
  std::string unmasked = Unmasked(raw);
  std::string_view scheme = SchemeOf(unmasked);
  if (scheme.empty()) {
    // Addresses found in plain text often start with "www.".
    address.kind = Address::Kind::kWeb;
    address.href = Escaped(StartsWithNoCase(raw, "www.") ? "http://" + std::string(raw) : std::string(raw));
    return address;
  }
  for (std::string_view allowed : {"http:", "https:", "mailto:"}) {
    // The scheme must be written plainly at the start, not assembled.
    if (scheme == allowed && StartsWithNoCase(raw, allowed)) {
      address.kind = Address::Kind::kWeb;
      address.href = std::string(raw);
      break;
    }
  }
  address.href = Escaped(address.href);
  return address;
}

}  // namespace sectex::conv
