/*
 * Estimates from the raw markup, in one pass and without building a tree, how deep a page nests
 * and how many formatting elements the parser would open again. MeasureNesting counts open blocks
 * and open formatting elements apart, keeps a list of the latter's tags, and returns as soon as a
 * bound is passed. NestingWithinBounds compares both results with the same bounds, so the limit on
 * reopened elements must be computed alike in the two.
 */
#include "readers/html/nesting_bound.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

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

constexpr size_t kLookBack = 12;

// Kept apart from ClosesItself because p, li or td add no depth, yet open formatting is opened
// again inside them; void elements hold nothing.
bool IsVoid(std::string_view name) {
  return IsOneOf(name, {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "param",
                        "source", "track", "wbr", "keygen", "basefont", "bgsound", "frame", "image"});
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

// needle must be in lower case and start with '<', the character by which candidates are found.
// Once too little text is left, later candidates are shorter still, so the search ends.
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

NestingMeasure MeasureNesting(std::string_view text) {
  NestingMeasure measure;
  // A page of 8000 bytes may reopen 1000000 + 1000 elements.
  const uint64_t reopenedLimit = kMaxReopenedBase + text.size() / 8;
  size_t blocks = 0, formatting = 0;
  // The parser's open formatting elements (name and attributes), which it
  // opens again inside every block that follows them; of identical ones it
  // keeps three. Identical ones are looked for, and end tags matched, among
  // the last few only.
  std::vector<std::string> active;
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
      // Moves on by at least one byte, whether or not name characters followed the '<', so the
      // loop cannot stall.
      at = i > at + 1 ? i : at + 1;
      continue;
    }
    const size_t attributesFrom = i;
    // The tag's end, past quoted attribute values.
    char quote = 0;
    // An unclosed quote or tag runs to the end of the text, where the next search finds nothing.
    while (i < text.size() && (quote || text[i] != '>')) {
      if (quote && text[i] == quote) {
        quote = 0;
      } else if (!quote && (text[i] == '"' || text[i] == '\'')) {
        quote = text[i];
      }
      ++i;
    }
    at = i;
    const bool formattingElement = IsFormatting(name);
    if (formattingElement && closing) {
      const size_t last = active.size() > kLookBack ? active.size() - kLookBack : 0;
      for (size_t k = active.size(); k > last; --k) {
        // The space that ends the name in each key is compared too, so an end tag b does not match
        // an open big.
        if (active[k - 1].compare(0, name.size() + 1, name + ' ') == 0) {
          active.erase(active.begin() + static_cast<std::ptrdiff_t>(k - 1));
          break;
        }
      }
    } else if (formattingElement) {
      std::string key = name + ' ';
      key.append(text.substr(attributesFrom, i - attributesFrom));
      const size_t last = active.size() > kLookBack ? active.size() - kLookBack : 0;
      size_t same = 0, first = active.size();
      for (size_t k = active.size(); k > last; --k) {
        if (active[k - 1] == key) {
          ++same;
          first = k - 1;
        }
      }
      // The scan ran backwards, so first is the oldest match: a fourth identical b replaces it and
      // three remain.
      if (same >= 3) active.erase(active.begin() + static_cast<std::ptrdiff_t>(first));
      active.push_back(std::move(key));
    } else if (!closing && !IsVoid(name)) {
      // With 3 formatting elements open, 10 later blocks add 30. Closing a block does not shorten
      // the list, so what it left open still counts.
      measure.reopened += active.size();
      if (measure.reopened > reopenedLimit) return measure;
    }
    if (ClosesItself(name)) {
      if (!closing && !formattingElement) formatting = 0;
      continue;
    }
    size_t &depth = formattingElement ? formatting : blocks;
    if (closing) {
      // End tags are counted, not matched by name. A stray one at depth 0 is ignored, as the
      // unsigned count would wrap.
      if (depth > 0) --depth;
      continue;
    }
    // The start tags div, b, i, div in a row measure 1, 2, 3 and then 2; the maximum stays 3.
    if (!formattingElement) formatting = 0;
    ++depth;
    measure.depth = std::max(measure.depth, blocks + formatting);
    if (measure.depth > kMaxPageNesting) return measure;
    if (HoldsRawText(name)) {
      const size_t end = FindNoCase(text, "</" + name, at);
      if (end == std::string_view::npos) break;
      // Stops on the end tag, not past it, so that the next round reads it and takes back the
      // depth added above.
      at = end;
    }
  }
  return measure;
}

bool NestingWithinBounds(std::string_view text) {
  const NestingMeasure measure = MeasureNesting(text);
  return measure.depth <= kMaxPageNesting && measure.reopened <= kMaxReopenedBase + text.size() / 8;
}

}  // namespace html
