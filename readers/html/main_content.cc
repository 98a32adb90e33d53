/*
 * Finds the element to read by walking the body in page order. A main element ends the walk at
 * once; role="main", the longest article and the scores of text blocks are gathered on the way and
 * weighed afterwards, in that order. A block's score, from CountText, goes in full to its parent
 * and by half to its grandparent, so a wrapper around several sections can win over each of them.
 */
#include "readers/html/main_content.h"

#include <string_view>
#include <unordered_map>
#include <vector>

#include "readers/html/dom.h"

namespace html {
namespace {

bool IsTextBlock(GumboTag tag) {
  return tag == GUMBO_TAG_P || tag == GUMBO_TAG_PRE || tag == GUMBO_TAG_BLOCKQUOTE || tag == GUMBO_TAG_LI ||
         tag == GUMBO_TAG_TD || tag == GUMBO_TAG_H2 || tag == GUMBO_TAG_H3 || tag == GUMBO_TAG_DD;
}

bool IsSkipped(GumboTag tag) {
  return tag == GUMBO_TAG_SCRIPT || tag == GUMBO_TAG_STYLE || tag == GUMBO_TAG_NOSCRIPT ||
         tag == GUMBO_TAG_TEMPLATE || tag == GUMBO_TAG_NAV || tag == GUMBO_TAG_FOOTER ||
         tag == GUMBO_TAG_ASIDE || tag == GUMBO_TAG_HEADER;
}

struct Counted {
  size_t text = 0;
  size_t linked = 0;
};

// The text of a block's own paragraph, and how much of it is link text.
Counted CountText(const GumboNode *block) {
  Counted counted;
  // A stack on the heap, so that deep nesting cannot exhaust the call stack; the order of the
  // visits does not matter to the sums.
  std::vector<std::pair<const GumboNode *, bool>> pending{{block, false}};
  while (!pending.empty()) {
    const auto [node, inLink] = pending.back();
    pending.pop_back();
    if (node->type == GUMBO_NODE_TEXT) {
      const size_t length = std::string_view(node->v.text.text).size();
      counted.text += length;
      if (inLink) counted.linked += length;
      continue;
    }
    if (!IsElement(node) || IsSkipped(TagOf(node))) continue;
    const bool link = inLink || TagOf(node) == GUMBO_TAG_A;
    const GumboVector &children = ChildrenOf(node);
    for (size_t i = 0; i < children.length; ++i) pending.emplace_back(ChildAt(node, i), link);
  }
  return counted;
}

}  // namespace

const GumboNode *FindMainContent(const GumboNode *body) {
  const GumboNode *article = nullptr;
  const GumboNode *roleMain = nullptr;
  size_t articleText = 0;
  double total = 0;  // the score of every text block
  std::unordered_map<const GumboNode *, size_t> slots;
  std::vector<std::pair<const GumboNode *, double>> scores;  // in the page's order, so ties go to the first
  const auto add = [&](const GumboNode *node, double score) {
    const auto [slot, added] = slots.emplace(node, scores.size());
    if (added) scores.emplace_back(node, 0.0);
    scores[slot->second].second += score;
  };
  std::vector<const GumboNode *> pending{body};
  while (!pending.empty()) {
    const GumboNode *node = pending.back();
    pending.pop_back();
    if (!IsElement(node)) continue;
    const GumboTag tag = TagOf(node);
    if (tag == GUMBO_TAG_MAIN) return node;
    // Kept rather than returned, because a main element further on takes precedence.
    if (!roleMain && HasWord(node, "role", "main")) roleMain = node;
    if (IsSkipped(tag) || IsHidden(node)) continue;
    if (tag == GUMBO_TAG_ARTICLE) {
      const size_t text = CountText(node).text;
      if (!article || text > articleText) {
        article = node;
        articleText = text;
      }
    }
    if (IsTextBlock(tag) && node->parent) {
      const Counted counted = CountText(node);
      if (counted.text > 0) {
        // Link-heavy blocks (menus, lists of related pages) count for little.
        const double density = static_cast<double>(counted.linked) / static_cast<double>(counted.text);
        // Of 200 bytes with 100 in links the density is 0.5 and the score 200 * 0.25 = 50; a block
        // of links alone scores 0.
        const double score = static_cast<double>(counted.text) * (1.0 - density) * (1.0 - density);
        total += score;
        add(node->parent, score);
        // The half share stops at body, so that its parent cannot become the result.
        if (node->parent->parent && node->parent != body) add(node->parent->parent, score / 2);
      }
      // The count took in the descendants; walking into the block would score a p inside an li
      // twice.
      continue;
    }
    const GumboVector &children = ChildrenOf(node);
    // Pushed last to first, so that the first child is popped first.
    for (size_t i = children.length; i > 0; --i) pending.push_back(ChildAt(node, i - 1));
  }
  if (roleMain) return roleMain;
  if (article) return article;
  const GumboNode *best = body;
  double bestScore = 0;
  // Three sections scoring 300 each in one div make a total of 900 and give the div 450. As 450 *
  // 2 >= 900, the div is chosen.
  for (const auto &[node, score] : scores) {
    if (score > bestScore) {
      best = node;
      bestScore = score;
    }
  }
  // Text spread over many blocks (slides, a grid of teasers): none stands out.
  return bestScore * 2 >= total ? best : body;
}

}  // namespace html
