// An equation's tree (omml_tree.h) written as presentation MathML and as
// linear text ("e_i = ∑_(j=1)^n e_j R_ij", "(a+b)/c", "sqrt(x)").
#ifndef SECTEX_DOCX_OMML_RENDER_H
#define SECTEX_DOCX_OMML_RENDER_H

#include <string>
#include <vector>

#include "readers/docx/omml_tree.h"

namespace docx {

struct Equation {
  std::string markup;  // the content of the math element: UTF-8, escaped, well-formed
  std::string linear;  // UTF-8
  bool display = false;
};

// The MathML content and the linear text of one m:oMath node.
std::string MathMarkup(const MathTree &tree, const MathNode &math);
std::string LinearText(const MathTree &tree, const MathNode &math);

// One equation per m:oMath: an m:oMathPara gives displayed equations, a
// lone m:oMath an inline one.
std::vector<Equation> RenderEquations(const MathTree &tree);

}  // namespace docx

#endif
