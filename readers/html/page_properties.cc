/*
 * Collects a page's document information from the root's language attributes and from the title
 * and meta elements of its head, and finds the body element for the caller. Meta names are folded
 * to lower case, mapped to a property through a table and stored by a helper that keeps the first
 * non-empty value, so the order of the reads decides which source wins.
 */
#include "readers/html/page_properties.h"

#include <string>
#include <string_view>

#include "readers/common/limits.h"
#include "readers/html/dom.h"

namespace html {
namespace {

// Folds only A to Z, so the result does not depend on the locale and the bytes of other UTF-8
// characters stay as they are.
std::string Lowercase(std::string_view text) {
  std::string lower(text);
  for (char &c : lower) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  return lower;
}

// The property a meta element's name (or property) fills, or null.
const char *PropertyOfMeta(const std::string &name) {
  // Keys must be lower case, since the name is folded before this exact comparison.
  static const std::pair<const char *, const char *> kNames[] = {
      {"author", "author"},
      {"dc.creator", "author"},
      {"dcterms.creator", "author"},
      {"article:author", "author"},
      {"description", "description"},
      {"dc.description", "description"},
      {"og:description", "description"},
      {"keywords", "keywords"},
      {"dc.subject", "subject"},
      {"date", "created"},
      {"dc.date", "created"},
      {"dcterms.created", "created"},
      {"dcterms.date", "created"},
      {"article:published_time", "created"},
      {"dcterms.modified", "modified"},
      {"article:modified_time", "modified"},
      {"last-modified", "modified"},
      {"dc.language", "language"},
      {"language", "language"},
      {"og:title", "og:title"},
  };
  for (const auto &[meta, property] : kNames) {
    if (name == meta) return property;
  }
  return nullptr;
}

void Put(kit::DocumentProperties &properties, const char *name, std::string_view value) {
  if (value.empty() || properties.count(name)) return;
  kit::AppendProperty(properties, name, value);
}

}  // namespace

const GumboNode *BodyOf(const GumboNode *root) {
  const GumboVector &children = ChildrenOf(root);
  for (size_t i = 0; i < children.length; ++i) {
    const auto *child = static_cast<const GumboNode *>(children.data[i]);
    if (TagOf(child) == GUMBO_TAG_BODY) return child;
  }
  return root;
}

void ReadPageProperties(const GumboNode *document, kit::DocumentProperties &properties) {
  // The root's lang goes first, then xml:lang, so a language meta counts only when neither gives a
  // value.
  if (const char *lang = AttributeOf(document, "lang")) Put(properties, "language", lang);
  if (const char *lang = AttributeOf(document, "xml:lang")) Put(properties, "language", lang);
  const GumboVector &children = ChildrenOf(document);
  for (size_t i = 0; i < children.length; ++i) {
    const auto *head = static_cast<const GumboNode *>(children.data[i]);
    if (TagOf(head) != GUMBO_TAG_HEAD) continue;
    const GumboVector &items = ChildrenOf(head);
    for (size_t j = 0; j < items.length; ++j) {
      const auto *item = static_cast<const GumboNode *>(items.data[j]);
      if (TagOf(item) == GUMBO_TAG_TITLE) Put(properties, "title", TextOf(item, kit::kMaxNameBytes));
      if (TagOf(item) != GUMBO_TAG_META) continue;
      // The first attribute present settles the name: an element whose name is not in the table is
      // skipped, even if its property would match.
      const char *name = AttributeOf(item, "name");
      if (!name) name = AttributeOf(item, "property");
      if (!name) name = AttributeOf(item, "http-equiv");
      const char *content = AttributeOf(item, "content");
      if (!name || !content) continue;
      if (const char *property = PropertyOfMeta(Lowercase(name))) Put(properties, property, content);
    }
  }
  // og:title is held under its own name until the head is read, so that a title element wins even
  // when it comes later. The entry is erased whether it was used or not.
  const auto social = properties.find("og:title");
  if (social != properties.end()) {
    if (!properties.count("title")) properties["title"] = social->second;
    properties.erase(social);
  }
}

}  // namespace html
