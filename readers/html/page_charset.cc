/*
 * Settles which charset a page's bytes are in and converts them to UTF-8. DecidePageCharset tries
 * its sources from the strongest to the weakest and returns at the first that answers;
 * DeclaredCharset, one of them, reads the head as ASCII and has MetaCharset take apart each meta
 * tag. The result carries the length of the byte order mark to pass over, so PageText must be
 * given the same bytes that were decided on.
 */
#include "readers/html/page_charset.h"

#include <algorithm>

#include "readers/common/reader_error.h"
#include "readers/common/text_charset.h"

namespace html {
namespace {

constexpr size_t kPrescanBytes = 1024;
constexpr size_t kDetectorSample = 256 * 1024;

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// prefix must be in lower case, as just the text's side is folded.
bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), text.begin(), [](char p, char t) { return p == Lower(t); });
}

std::string Lowercase(std::string_view text) {
  std::string lower;
  for (const char c : text) lower += Lower(c);
  return lower;
}

// The charset named in a content type ("text/html; charset=koi8-r").
std::string CharsetOfContentType(std::string_view content) {
  // Searched in lower case but cut out of content: Lower keeps the length, so the positions agree,
  // and charset="KOI8-R" gives KOI8-R as written.
  const std::string lower = Lowercase(content);
  const size_t at = lower.find("charset");
  if (at == std::string::npos) return {};
  size_t i = at + 7;
  while (i < lower.size() && IsSpace(lower[i])) ++i;
  if (i >= lower.size() || lower[i] != '=') return {};
  ++i;
  while (i < lower.size() && IsSpace(lower[i])) ++i;
  if (i < lower.size() && (lower[i] == '"' || lower[i] == '\'')) {
    const char quote = lower[i++];
    const size_t end = lower.find(quote, i);
    return end == std::string::npos ? std::string() : std::string(content.substr(i, end - i));
  }
  size_t end = i;
  while (end < lower.size() && !IsSpace(lower[end]) && lower[end] != ';') ++end;
  return std::string(content.substr(i, end - i));
}

// Reads one attribute at head[at], moving at past it; false at the tag's end.
bool NextAttribute(std::string_view head, size_t &at, std::string &name, std::string &value) {
  while (at < head.size() && (IsSpace(head[at]) || head[at] == '/')) ++at;
  if (at >= head.size() || head[at] == '>') return false;
  name.clear();
  value.clear();
  while (at < head.size() && !IsSpace(head[at]) && head[at] != '=' && head[at] != '>' &&
         !(head[at] == '/' && !name.empty())) {
    name += Lower(head[at++]);
  }
  while (at < head.size() && IsSpace(head[at])) ++at;
  // An attribute without '=' still counts, with an empty value.
  if (at >= head.size() || head[at] != '=') return true;
  ++at;
  while (at < head.size() && IsSpace(head[at])) ++at;
  if (at < head.size() && (head[at] == '"' || head[at] == '\'')) {
    const char quote = head[at++];
    while (at < head.size() && head[at] != quote) value += head[at++];
    if (at < head.size()) ++at;
  } else {
    while (at < head.size() && !IsSpace(head[at]) && head[at] != '>') value += head[at++];
  }
  return true;
}

// Reads the whole tag before deciding, so content may stand before http-equiv. The first charset
// with a value wins and beats a content type in the same tag. at is left at the tag's end, where
// the caller's search goes on.
std::string MetaCharset(std::string_view head, size_t &at) {
  std::string name, value, charset, content;
  bool contentType = false;
  while (NextAttribute(head, at, name, value)) {
    if (name == "charset" && charset.empty()) charset = value;
    if (name == "http-equiv" && Lowercase(value) == "content-type") contentType = true;
    if (name == "content" && content.empty()) content = value;
  }
  if (!charset.empty()) return charset;
  return contentType ? CharsetOfContentType(content) : std::string();
}

// The search is held to the part before "?>", so that the word encoding further down the page is
// not taken; without "?>" the whole head is searched.
std::string XmlEncoding(std::string_view head) {
  const size_t end = head.find("?>");
  const std::string_view declaration = head.substr(0, end);
  const size_t at = declaration.find("encoding");
  if (at == std::string_view::npos) return {};
  size_t i = at + 8;
  while (i < declaration.size() && (IsSpace(declaration[i]) || declaration[i] == '=')) ++i;
  if (i >= declaration.size() || (declaration[i] != '"' && declaration[i] != '\'')) return {};
  const char quote = declaration[i++];
  const size_t close = declaration.find(quote, i);
  return close == std::string_view::npos ? std::string() : std::string(declaration.substr(i, close - i));
}

// The cast matters where char is signed: these bytes are negative there and would not compare as
// 0x80 or more.
bool HasNonAscii(std::string_view bytes) {
  return std::any_of(bytes.begin(), bytes.end(),
                     [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

}  // namespace

std::string DeclaredCharset(std::string_view head) {
  head = head.substr(0, kPrescanBytes);
  if (head.starts_with("<?xml")) {
    std::string encoding = XmlEncoding(head);
    if (!encoding.empty()) return encoding;
  }
  size_t at = 0;
  while (at < head.size()) {
    const size_t open = head.find('<', at);
    if (open == std::string_view::npos) break;
    const std::string_view rest = head.substr(open);
    if (rest.starts_with("<!--")) {
      const size_t close = head.find("-->", open + 4);
      if (close == std::string_view::npos) break;
      at = close + 3;
      continue;
    }
    // The byte after the name must end it, or a tag named metadata would be read as meta.
    if (StartsWithIgnoringCase(rest, "<meta") && rest.size() > 5 && (IsSpace(rest[5]) || rest[5] == '/')) {
      at = open + 5;
      std::string charset = MetaCharset(head, at);
      // An unknown label does not end the search; a later meta may name a usable one.
      if (!charset.empty() && !kit::NormalizeCharsetName(charset).empty()) return charset;
      continue;
    }
    at = open + 1;
  }
  return {};
}

PageCharset DecidePageCharset(std::string_view bytes, const std::string &chosen) {
  const auto mark = kit::FindByteOrderMark(bytes);
  if (!chosen.empty()) {
    std::string charset = kit::NormalizeCharsetName(chosen);
    if (charset.empty()) {
      charset = chosen;
      kit::Utf8Converter probe(charset);  // throws for a charset no converter knows
    }
    // The mark is left out only when it agrees with the choice, as the three bytes of a UTF-8 mark
    // do with UTF-8. Under another choice its bytes are converted like the rest.
    return PageCharset{charset, mark && mark->charset == charset ? mark->length : 0};
  }
  if (mark) return PageCharset{mark->charset, mark->length};
  std::string declared = kit::NormalizeCharsetName(DeclaredCharset(bytes));
  // A page in UTF-16 has a byte order mark; a declaration that says so was
  // read as ASCII, so the page is not.
  if (declared == "UTF-16LE" || declared == "UTF-16BE") declared = "UTF-8";
  if (!declared.empty()) {
    // Bytes C3 A9 on a page declared windows-1252 are valid UTF-8, so UTF-8 wins. Pure ASCII
    // proves nothing either way and keeps the declared charset.
    if (declared != "UTF-8" && HasNonAscii(bytes) && kit::IsUtf8(bytes, false))
      return PageCharset{"UTF-8", 0};
    return PageCharset{declared, 0};
  }
  if (kit::IsUtf8(bytes, false)) return PageCharset{"UTF-8", 0};
  const std::string detected = kit::DetectCharset(bytes.substr(0, kDetectorSample));
  return PageCharset{detected.empty() ? "UTF-8" : detected, 0};
}

std::string PageText(std::string_view bytes, const PageCharset &charset) {
  kit::Utf8Converter converter(charset.charset);
  std::string text;
  text.reserve(bytes.size() + bytes.size() / 8);
  // substr throws when its start is past the end, so skip is held to the size.
  converter.Convert(bytes.substr(std::min(charset.skip, bytes.size())), true, text);
  return text;
}

}  // namespace html
