// An equation of Office Math markup (m:oMath, m:oMathPara) kept as a small
// tree while expat delivers it, so that it can be written as MathML and as
// linear text once it is complete. Only what the renderers read is kept:
// math elements with their m:val, and the text of m:t and w:t.
#ifndef SECTEX_DOCX_OMML_TREE_H
#define SECTEX_DOCX_OMML_TREE_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "readers/docx/kit.h"

namespace docx {

// Bounds on one equation (an m:oMathPara counts as one): what lies beyond
// them is left out and the equation is marked as cut.
constexpr size_t kMaxMathNodes = 10000;
constexpr size_t kMaxMathText = 32 * 1024;
constexpr int kMaxMathDepth = 64;

struct MathNode {
  std::string name;                // the local name; "wr" is a WordprocessingML run inside the equation
  std::optional<std::string> val;  // the element's m:val
  std::string text;                // m:t, w:t
  std::vector<uint32_t> children;
};

// Built by OmmlBuilder, which gives every tree its root.
class MathTree {
 public:
  const MathNode &root() const { return nodes_[0]; }
  const MathNode &at(uint32_t index) const { return nodes_[index]; }
  // The first child named name, or null.
  const MathNode *Child(const MathNode &node, std::string_view name) const;
  // The property prop of node (a child of its *Pr element): its m:val, ""
  // when it has none, nothing when the property is absent.
  std::optional<std::string_view> Property(const MathNode &node, std::string_view prop) const;
  // An on/off property: absent is fallback, present without a value is on.
  bool Flag(const MathNode &node, std::string_view prop, bool fallback) const;
  bool cut() const { return cut_; }

 private:
  friend class OmmlBuilder;
  std::vector<MathNode> nodes_;
  bool cut_ = false;
};

// Collects one m:oMath or m:oMathPara from the parser's events.
class OmmlBuilder {
 public:
  bool active() const { return rootDepth_ != 0; }
  // At the equation's own element.
  void Begin(const XmlName &name, const char **attributes, int depth);
  void Start(const XmlName &name, const char **attributes, int depth);
  // True when the equation's element ended: Take the tree.
  bool End(int depth);
  void Text(std::string_view text);
  MathTree Take();

 private:
  void Open(std::string_view name, const char **attributes, int depth);

  MathTree tree_;
  std::vector<std::pair<int, uint32_t>> open_;  // depth and node of the open math elements
  size_t textBytes_ = 0;
  int arrays_ = 0;  // open m:eqArr elements
  int rootDepth_ = 0;
  int skipDepth_ = 0;
};

}  // namespace docx

#endif
