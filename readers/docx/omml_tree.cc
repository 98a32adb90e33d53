/*
 * Turns the parser's start, end and text events for one equation into a flat vector of nodes that
 * refer to their children by index, and answers queries on the finished tree. Begin creates the
 * root, Start and Text hang nodes and characters on the innermost open element, and once End
 * returns true, Take hands the tree over. open_ pairs each open node with its depth, so the end of
 * an element that got no node is recognised by its depth and closes nothing. skipDepth_ holds the
 * depth of an element being left out with all its content.
 */
#include "readers/docx/omml_tree.h"

#include "readers/docx/kit.h"

namespace docx {
namespace {

constexpr size_t kMaxValBytes = 64;

// Elements whose content is no part of the equation: run properties of the
// surrounding text, control properties, deleted text, the fallback of an
// alternative.
bool IsSkipped(const XmlName &name) {
  if (name.ns == Ns::kM) return name.local == "ctrlPr";
  if (name.ns == Ns::kW)
    return name.local == "rPr" || name.local == "del" || name.local == "moveFrom" ||
           name.local == "delText" || name.local == "instrText";
  if (name.ns == Ns::kMc) return name.local == "Fallback";
  return false;
}

}  // namespace

const MathNode *MathTree::Child(const MathNode &node, std::string_view name) const {
  for (const uint32_t child : node.children) {
    if (nodes_[child].name == name) return &nodes_[child];
  }
  return nullptr;
}

std::optional<std::string_view> MathTree::Property(const MathNode &node, std::string_view prop) const {
  for (const uint32_t child : node.children) {
    const MathNode &properties = nodes_[child];
    // Goes on to the next *Pr child when this one lacks prop; a name that is just "Pr" does not
    // count.
    if (properties.name.size() < 3 || properties.name.compare(properties.name.size() - 2, 2, "Pr") != 0)
      continue;
    if (const MathNode *found = Child(properties, prop))
      return found->val ? std::string_view(*found->val) : std::string_view();
  }
  return std::nullopt;
}

bool MathTree::Flag(const MathNode &node, std::string_view prop, bool fallback) const {
  const auto value = Property(node, prop);
  if (!value) return fallback;
  return !(*value == "0" || *value == "off" || *value == "false");
}

void OmmlBuilder::Begin(const XmlName &name, const char **, int depth) {
  tree_ = MathTree();
  tree_.nodes_.push_back({std::string(name.local), std::nullopt, {}, {}});
  open_.assign(1, {depth, 0});
  textBytes_ = 0;
  arrays_ = 0;
  // Zero means no equation here and nothing skipped in skipDepth_, so the depths passed in have to
  // be non-zero.
  rootDepth_ = depth;
  skipDepth_ = 0;
}

void OmmlBuilder::Start(const XmlName &name, const char **attributes, int depth) {
  if (skipDepth_) return;
  if (IsSkipped(name)) {
    skipDepth_ = depth;
    return;
  }
  if (name.ns == Ns::kM) {
    Open(name.local, attributes, depth);
  } else if (name.Is(Ns::kW, "r")) {
    Open("wr", attributes, depth);
  } else if (name.Is(Ns::kW, "t")) {
    Open("t", attributes, depth);
  }
  // Other elements (insertions, content controls, bookmarks) are transparent.
}

void OmmlBuilder::Open(std::string_view name, const char **attributes, int depth) {
  // open_ counts the root too, so 64 levels fit below it. Past either limit the element is skipped
  // with its whole content; after a cut for depth, shallower elements that follow are still read.
  if (tree_.nodes_.size() >= kMaxMathNodes || open_.size() > static_cast<size_t>(kMaxMathDepth)) {
    tree_.cut_ = true;
    skipDepth_ = depth;
    return;
  }
  MathNode node;
  node.name = std::string(name);
  if (const char *val = FindAttribute(attributes, Ns::kM, "val")) {
    node.val = std::string(Utf8Prefix(val, kMaxValBytes));
  }
  const auto index = static_cast<uint32_t>(tree_.nodes_.size());
  // The parent is reached by index because growing nodes_ may move the nodes.
  tree_.nodes_[open_.back().second].children.push_back(index);
  tree_.nodes_.push_back(std::move(node));
  open_.emplace_back(depth, index);
  if (name == "eqArr") ++arrays_;
}

bool OmmlBuilder::End(int depth) {
  if (skipDepth_) {
    if (depth == skipDepth_) skipDepth_ = 0;
    return false;
  }
  if (depth == rootDepth_) {
    rootDepth_ = 0;
    open_.clear();
    return true;
  }
  if (open_.size() > 1 && open_.back().first == depth) {
    if (tree_.nodes_[open_.back().second].name == "eqArr") --arrays_;
    open_.pop_back();
  }
  return false;
}

void OmmlBuilder::Text(std::string_view text) {
  if (skipDepth_ || open_.empty()) return;
  MathNode &node = tree_.nodes_[open_.back().second];
  if (node.name != "t") return;
  // textBytes_ counts the bytes kept over the whole equation, not per node, so alignment marks
  // dropped below use up none of the allowance.
  if (textBytes_ + text.size() > kMaxMathText) {
    tree_.cut_ = true;
    text = Utf8Prefix(text, kMaxMathText - textBytes_);
  }
  const size_t before = node.text.size();
  for (const char c : text) {
    if (c != '&' || arrays_ == 0) node.text += c;  // in an equation array, & marks an alignment point
  }
  textBytes_ += node.text.size() - before;
}

MathTree OmmlBuilder::Take() { return std::move(tree_); }

}  // namespace docx
