// Small questions asked of gumbo's nodes.
#ifndef SECTEX_HTML_DOM_H
#define SECTEX_HTML_DOM_H

#include <gumbo.h>

#include <string>
#include <string_view>

namespace html {

inline bool IsElement(const GumboNode *node) {
  return node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE;
}
inline GumboTag TagOf(const GumboNode *node) {
  return IsElement(node) ? node->v.element.tag : GUMBO_TAG_UNKNOWN;
}
inline const GumboVector &ChildrenOf(const GumboNode *node) {
  static const GumboVector kNone{nullptr, 0, 0};
  if (node->type == GUMBO_NODE_DOCUMENT) return node->v.document.children;
  return IsElement(node) ? node->v.element.children : kNone;
}
inline const GumboNode *ChildAt(const GumboNode *node, size_t i) {
  return static_cast<const GumboNode *>(ChildrenOf(node).data[i]);
}
// The attribute's value, or null.
inline const char *AttributeOf(const GumboNode *node, const char *name) {
  if (!IsElement(node)) return nullptr;
  const GumboAttribute *attribute = gumbo_get_attribute(&node->v.element.attributes, name);
  return attribute ? attribute->value : nullptr;
}
// Whether the whitespace-separated list in the attribute holds word.
bool HasWord(const GumboNode *node, const char *attribute, std::string_view word);
// Whether the attribute's value holds part (class names like "footnotes").
bool AttributeContains(const GumboNode *node, const char *attribute, std::string_view part);
// The element's text, blanks collapsed, at most max bytes.
std::string TextOf(const GumboNode *node, size_t max);
// Whether the element is hidden by its attributes (hidden, aria-hidden,
// an inline display:none).
bool IsHidden(const GumboNode *node);

}  // namespace html

#endif
