/*
 * Turns either form of a book's contents into a flat list of TocEntry, where nesting survives only
 * as each entry's depth. ReadNavDocument parses the page with Gumbo, picks one nav by rank, and
 * recurses through its lists, ReadList and ReadItem calling each other. NcxReader builds the same
 * list from XML events, with a stack of open navPoints in place of recursion. Both collect labels
 * through AppendCollapsed and need TrimEnd once a label is complete.
 */
#include "readers/epub/table_of_contents.h"

#include <gumbo.h>

#include <cstring>
#include <memory>
#include <new>

#include "readers/common/limits.h"
#include "readers/common/token_queue.h"

namespace epub {
namespace {

using kit::Ns;

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Lets unique_ptr free the whole parse tree, also when reading it throws.
struct GumboDeleter {
  void operator()(GumboOutput *output) const { gumbo_destroy_output(&kGumboDefaultOptions, output); }
};

const char *AttributeOf(const GumboNode *node, const char *name) {
  const GumboAttribute *attribute = gumbo_get_attribute(&node->v.element.attributes, name);
  return attribute ? attribute->value : nullptr;
}

// Compares whole tokens, so "toc" is found in "bodymatter toc" but not in "toc-brief". A null
// list, which is what AttributeOf gives for a missing attribute, holds no token.
bool HasToken(const char *list, std::string_view token) {
  if (!list) return false;
  std::string_view rest = list;
  while (!rest.empty()) {
    size_t start = 0;
    while (start < rest.size() && IsSpace(rest[start])) ++start;
    size_t end = start;
    while (end < rest.size() && !IsSpace(rest[end])) ++end;
    if (rest.substr(start, end - start) == token) return true;
    rest.remove_prefix(end);
  }
  return false;
}

bool IsElement(const GumboNode *node, GumboTag tag) {
  return node->type == GUMBO_NODE_ELEMENT && node->v.element.tag == tag;
}

// Joins the text of the whole subtree in document order, so a label may contain inline markup such
// as em. Anything nested deeper than kMaxXmlDepth is left out, which bounds the recursion.
void CollectText(const GumboNode *node, std::string &out, int depth) {
  if (depth > kit::kMaxXmlDepth) return;
  if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE ||
      node->type == GUMBO_NODE_CDATA) {
    if (out.size() < kit::kMaxNameBytes) AppendCollapsed(out, node->v.text.text);
    return;
  }
  if (node->type != GUMBO_NODE_ELEMENT) return;
  const GumboVector &children = node->v.element.children;
  for (unsigned i = 0; i < children.length; ++i) {
    CollectText(static_cast<const GumboNode *>(children.data[i]), out, depth + 1);
  }
}

// The nav of the table of contents: epub:type toc, else role doc-toc, else
// the first nav.
void FindTocNav(const GumboNode *node, const GumboNode *&best, int &rank, int depth) {
  // Rank 3 is the best there is, so once it is reached the remaining calls return at once.
  if (node->type != GUMBO_NODE_ELEMENT || depth > kit::kMaxXmlDepth || rank == 3) return;
  if (node->v.element.tag == GUMBO_TAG_NAV) {
    const int mine = HasToken(AttributeOf(node, "epub:type"), "toc")  ? 3
                     : HasToken(AttributeOf(node, "role"), "doc-toc") ? 2
                                                                      : 1;
    // The strict comparison keeps the first nav among those of equal rank.
    if (mine > rank) {
      best = node;
      rank = mine;
    }
    // A nav inside another nav is not considered.
    return;
  }
  const GumboVector &children = node->v.element.children;
  for (unsigned i = 0; i < children.length; ++i) {
    FindTocNav(static_cast<const GumboNode *>(children.data[i]), best, rank, depth + 1);
  }
}

void ReadList(const GumboNode *list, int depth, std::vector<TocEntry> &entries);

// One li: its label (the first a or span) and its nested list.
void ReadItem(const GumboNode *item, int depth, std::vector<TocEntry> &entries) {
  const GumboVector &children = item->v.element.children;
  bool labelled = false;
  for (unsigned i = 0; i < children.length; ++i) {
    const auto *child = static_cast<const GumboNode *>(children.data[i]);
    if (!labelled && (IsElement(child, GUMBO_TAG_A) || IsElement(child, GUMBO_TAG_SPAN))) {
      TocEntry entry;
      entry.depth = depth;
      CollectText(child, entry.text, 0);
      TrimEnd(entry.text);
      if (IsElement(child, GUMBO_TAG_A)) {
        if (const char *href = AttributeOf(child, "href")) entry.href = href;
      }
      entries.push_back(std::move(entry));
      labelled = true;
    } else if (IsElement(child, GUMBO_TAG_OL) || IsElement(child, GUMBO_TAG_UL)) {
      // A list met before any label stays at the item's own depth, so no level is skipped. With a
      // label at depth 1 the nested entries get 2; without one they get 1.
      ReadList(child, labelled ? depth + 1 : depth, entries);
    }
  }
}

void ReadList(const GumboNode *list, int depth, std::vector<TocEntry> &entries) {
  if (depth > kit::kMaxXmlDepth) return;
  const GumboVector &children = list->v.element.children;
  for (unsigned i = 0; i < children.length; ++i) {
    const auto *child = static_cast<const GumboNode *>(children.data[i]);
    if (IsElement(child, GUMBO_TAG_LI)) ReadItem(child, depth, entries);
  }
}

}  // namespace

// The state between calls is out itself: a blank is dropped when out is empty or already ends in a
// space. Pieces from several nodes therefore join correctly: "Part ", then " \n1", gives "Part 1".
// One trailing space may remain, which TrimEnd removes.
void AppendCollapsed(std::string &out, std::string_view text) {
  for (const char c : text) {
    if (IsSpace(c)) {
      if (!out.empty() && out.back() != ' ') out.push_back(' ');
    } else {
      out.push_back(c);
    }
  }
}

void TrimEnd(std::string &text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  // A label can be over the limit here, because its collectors test the size only before they
  // append a piece.
  if (text.size() > kit::kMaxNameBytes) text.resize(kit::Utf8Prefix(text, kit::kMaxNameBytes).size());
}

std::vector<TocEntry> ReadNavDocument(std::string_view html) {
  std::vector<TocEntry> entries;
  // The tree lives until this function returns. The entries hold their own copies of text and
  // href, so they outlive it.
  std::unique_ptr<GumboOutput, GumboDeleter> output(
      gumbo_parse_with_options(&kGumboDefaultOptions, html.data(), html.size()));
  if (!output) throw std::bad_alloc();
  const GumboNode *nav = nullptr;
  int rank = 0;
  FindTocNav(output->root, nav, rank, 0);
  if (!nav) return entries;
  const GumboVector &children = nav->v.element.children;
  for (unsigned i = 0; i < children.length; ++i) {
    const auto *child = static_cast<const GumboNode *>(children.data[i]);
    if (IsElement(child, GUMBO_TAG_OL) || IsElement(child, GUMBO_TAG_UL)) {
      ReadList(child, 0, entries);
      // Only the first list directly under the nav is read.
      break;
    }
  }
  return entries;
}

void NcxReader::StartElement(const kit::XmlName &name, const char **attributes, int) {
  if (name.ns != Ns::kNcx) return;
  if (name.local == "navMap") {
    inMap_ = true;
    return;
  }
  if (!inMap_) return;
  if (name.local == "navPoint") {
    // Indexes are kept, not pointers, because a later push_back into entries_ may move the
    // entries.
    open_.push_back(entries_.size());
    // The navPoint is already on the stack, so its depth is the stack size less one: 0 for an
    // outermost one, 2 for one inside two others.
    entries_.push_back(TocEntry{static_cast<int>(open_.size()) - 1, {}, {}});
    return;
  }
  if (open_.empty()) return;
  TocEntry &entry = entries_[open_.back()];
  if (name.local == "navLabel") {
    // An entry that already has text ignores further navLabels, so the first label with text wins.
    inLabel_ = entry.text.empty();
  } else if (name.local == "text") {
    inText_ = inLabel_;
  } else if (name.local == "content") {
    const char *src = kit::FindAttribute(attributes, Ns::kNone, "src");
    // The first src wins. Nested navPoints have their own entry on top of the stack, so their
    // content does not reach the parent.
    if (src && entry.href.empty()) entry.href = src;
  }
}

void NcxReader::EndElement(const kit::XmlName &name, int) {
  if (name.ns != Ns::kNcx) return;
  if (name.local == "navMap") {
    inMap_ = false;
  } else if (name.local == "navPoint" && !open_.empty()) {
    TrimEnd(entries_[open_.back()].text);
    // The enclosing navPoint becomes the current one again.
    open_.pop_back();
  } else if (name.local == "navLabel") {
    inLabel_ = false;
  } else if (name.local == "text") {
    inText_ = false;
  }
}

void NcxReader::Text(std::string_view text) {
  if (!inText_ || open_.empty()) return;
  std::string &label = entries_[open_.back()].text;
  if (label.size() < kit::kMaxNameBytes) AppendCollapsed(label, text);
}

}  // namespace epub
