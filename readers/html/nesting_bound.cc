#include "readers/html/nesting_bound.h"

#include <algorithm>
#include <string>

namespace html {
namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
bool IsNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == ':';
}

bool IsOneOf(std::string_view name, std::initializer_list<std::string_view> names) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Elements that never hold others open: void ones, and those whose end tag
// the parser implies when the next one starts.
bool ClosesItself(std::string_view name) {
  return IsOneOf(name, {"area",     "base",  "br",    "col",    "embed", "hr",    "img",    "input",
                        "link",     "meta",  "param", "source", "track", "wbr",   "keygen", "basefont",
                        "bgsound",  "frame", "image", "p",      "li",    "dt",    "dd",     "option",
                        "optgroup", "tr",    "td",    "th",     "thead", "tbody", "tfoot",  "colgroup",
                        "caption",  "rb",    "rt",    "rp",     "rtc",   "html",  "head",   "body"});
}

bool IsFormatting(std::string_view name) {
  return IsOneOf(name, {"a", "b", "big", "code", "em", "font", "i", "nobr", "s", "small", "strike", "strong",
                        "tt", "u", "span"});
}

// Elements whose content is text up to their end tag.
bool HoldsRawText(std::string_view name) {
  return IsOneOf(
      name, {"script", "style", "textarea", "title", "xmp", "iframe", "noembed", "noframes", "plaintext"});
}

size_t FindNoCase(std::string_view text, std::string_view needle, size_t from) {
  for (size_t at = text.find('<', from); at != std::string_view::npos; at = text.find('<', at + 1)) {
    if (text.size() - at < needle.size()) return std::string_view::npos;
    bool same = true;
    for (size_t i = 0; i < needle.size() && same; ++i) same = Lower(text[at + i]) == needle[i];
    if (same) return at;
  }
  return std::string_view::npos;
}

}  // namespace

size_t NestingBound(std::string_view text) {
  size_t blocks = 0, formatting = 0, deepest = 0;
  size_t at = 0;
  std::string name;
  while ((at = text.find('<', at)) != std::string_view::npos) {
    const std::string_view rest = text.substr(at);
    if (rest.starts_with("<!--")) {
      const size_t end = text.find("-->", at + 4);
      if (end == std::string_view::npos) break;
      at = end + 3;
      continue;
    }
    const bool closing = rest.size() > 1 && rest[1] == '/';
    size_t i = at + (closing ? 2 : 1);
    name.clear();
    while (i < text.size() && IsNameChar(text[i])) name += Lower(text[i++]);
    if (name.empty() || !((name[0] >= 'a' && name[0] <= 'z'))) {
      at = i > at + 1 ? i : at + 1;
      continue;
    }
    // The tag's end, past quoted attribute values.
    char quote = 0;
    while (i < text.size() && (quote || text[i] != '>')) {
      if (quote && text[i] == quote) {
        quote = 0;
      } else if (!quote && (text[i] == '"' || text[i] == '\'')) {
        quote = text[i];
      }
      ++i;
    }
    at = i;
    if (ClosesItself(name)) {
      if (!closing && !IsFormatting(name)) formatting = 0;
      continue;
    }
    const bool formattingElement = IsFormatting(name);
    size_t &depth = formattingElement ? formatting : blocks;
    if (closing) {
      if (depth > 0) --depth;
      continue;
    }
    if (!formattingElement) formatting = 0;
    ++depth;
    deepest = std::max(deepest, blocks + formatting);
    if (HoldsRawText(name)) {
      const size_t end = FindNoCase(text, "</" + name, at);
      if (end == std::string_view::npos) break;
      at = end;
    }
  }
  return deepest;
}

}  // namespace html
