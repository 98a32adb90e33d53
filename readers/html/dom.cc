/*
 * Answers questions about single Gumbo nodes from their attributes and text, without changing the
 * tree or keeping state between calls. The attribute tests go through AttributeOf, so a node that
 * is not an element simply counts as having no attribute.
 */
#include "readers/html/dom.h"

#include <algorithm>
#include <vector>

namespace html {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

// Matches whole words with case respected: "note" is found in "side note" but not in "footnote".
bool HasWord(const GumboNode *node, const char *attribute, std::string_view word) {
  const char *value = AttributeOf(node, attribute);
  if (!value) return false;
  std::string_view rest(value);
  while (!rest.empty()) {
    while (!rest.empty() && IsBlank(rest.front())) rest.remove_prefix(1);
    size_t end = 0;
    while (end < rest.size() && !IsBlank(rest[end])) ++end;
    if (rest.substr(0, end) == word) return true;
    rest.remove_prefix(end);
  }
  return false;
}

bool AttributeContains(const GumboNode *node, const char *attribute, std::string_view part) {
  const char *value = AttributeOf(node, attribute);
  return value && std::string_view(value).find(part) != std::string_view::npos;
}

std::string TextOf(const GumboNode *node, size_t max) {
  std::string text;
  // An explicit stack replaces recursion, so a deep tree does not use up the call stack.
  std::vector<const GumboNode *> pending{node};
  bool space = false;
  while (!pending.empty() && text.size() < max) {
    const GumboNode *at = pending.back();
    pending.pop_back();
    if (at->type == GUMBO_NODE_TEXT || at->type == GUMBO_NODE_WHITESPACE || at->type == GUMBO_NODE_CDATA) {
      for (const char *c = at->v.text.text; *c && text.size() < max; ++c) {
        if (IsBlank(*c)) {
          // A blank is only remembered here and written before the next visible character. Runs
          // across nodes thus become one space, and leading or trailing blanks write nothing.
          space = !text.empty();
        } else {
          if (space) text += ' ';
          space = false;
          text += *c;
        }
      }
      continue;
    }
    const GumboVector &children = ChildrenOf(at);
    // Pushed last to first, so that the first child is popped first and the text keeps document
    // order.
    for (size_t i = children.length; i > 0; --i)
      pending.push_back(static_cast<const GumboNode *>(children.data[i - 1]));
  }
  return text;
}

bool IsHidden(const GumboNode *node) {
  if (AttributeOf(node, "hidden")) return true;
  const char *aria = AttributeOf(node, "aria-hidden");
  if (aria && std::string_view(aria) == "true") return true;
  const char *style = AttributeOf(node, "style");
  if (!style) return false;
  std::string compact;
  for (const char *c = style; *c; ++c) {
    // Dropping blanks and lowering letters lets one search also find "Display : NONE".
    if (!IsBlank(*c)) compact += Lower(*c);
  }
  return compact.find("display:none") != std::string::npos;
}

}  // namespace html
