// Office Math to presentation MathML. Every attribute written here is one of
// our own fixed values; the document's characters only reach element text,
// escaped.
#include <string_view>

#include "readers/docx/omml_chars.h"
#include "readers/docx/omml_render.h"

namespace docx {
namespace {

using Items = std::vector<std::string>;

// Used when m:chr is absent: the integral sign for m:nary, the circumflex for m:acc, the brace for
// m:groupChr.
constexpr uint32_t kIntegral = 0x222B;
constexpr uint32_t kCombiningCircumflex = 0x0302;
constexpr uint32_t kBottomBrace = 0x23DF;

// Appends to out without clearing it. NextCodePoint moves at past one character, whose original
// bytes are then copied rather than re-encoded. C0 controls (tab and newline among them), DEL,
// U+FFFE and U+FFFF are dropped; XML 1.0 forbids most of these.
void Escaped(std::string &out, std::string_view text) {
  for (size_t at = 0; at < text.size();) {
    const size_t start = at;
    const uint32_t cp = NextCodePoint(text, at);
    if (cp == '&') {
      out += "&amp;";
    } else if (cp == '<') {
      out += "&lt;";
    } else if (cp == '>') {
      out += "&gt;";
    } else if (cp == '"') {
      out += "&quot;";
    } else if (cp >= 0x20 && cp != 0x7F && cp != 0xFFFE && cp != 0xFFFF) {
      out.append(text.substr(start, at - start));
    }
  }
}

// Inserts content as it stands, so it must already be escaped text or finished markup. attributes
// follows the tag directly and therefore has to begin with a space when it is not empty.
std::string Element(std::string_view tag, std::string_view attributes, std::string_view content) {
  std::string out;
  out.append("<").append(tag).append(attributes).append(">").append(content);
  out.append("</").append(tag).append(">");
  return out;
}

// Takes raw characters and escapes them here; text escaped earlier would be escaped twice.
std::string Operator(std::string_view text, std::string_view attributes = {}) {
  std::string escaped;
  Escaped(escaped, text);
  return Element("mo", attributes, escaped);
}

// The first character of a property, or fallback when it is absent; empty
// when the document asks for no character.
std::string CharProperty(const MathTree &tree, const MathNode &node, std::string_view prop,
                         uint32_t fallback) {
  const auto value = tree.Property(node, prop);
  std::string out;
  if (!value) {
    AppendUtf8(out, fallback);
  } else if (!value->empty()) {
    size_t at = 0;
    AppendUtf8(out, NextCodePoint(*value, at));
  }
  return out;
}

// Combining accents as the spacing characters MathML puts over a base.
uint32_t SpacingAccent(uint32_t cp) {
  // A combining mark alone in an operator has no base to sit on, hence the spacing form. U+0304
  // and U+0305 share the macron U+00AF; a character not listed passes through unchanged.
  switch (cp) {
    case 0x0300:
      return 0x0060;
    case 0x0301:
      return 0x00B4;
    case 0x0302:
      return 0x02C6;
    case 0x0303:
      return 0x02DC;
    case 0x0304:
    case 0x0305:
      return 0x00AF;
    case 0x0306:
      return 0x02D8;
    case 0x0307:
      return 0x02D9;
    case 0x0308:
      return 0x00A8;
    case 0x030C:
      return 0x02C7;
    case 0x20D6:
      return 0x2190;
    case 0x20D7:
      return 0x2192;
    case 0x20E1:
      return 0x2194;
    default:
      return cp;
  }
}

// mathvariant of an identifier from the run's style (m:sty) and script (m:scr).
std::string_view Variant(std::string_view style, std::string_view script, bool single) {
  // The script is tested before the style, so double-struck and monospace come out the same for
  // bold and plain. Roman, or a script not listed, falls through to the style alone. An empty
  // result means that no attribute is written and MathML's default applies.
  const bool bold = style == "b" || style == "bi";
  if (script == "script") return bold ? "bold-script" : "script";
  if (script == "fraktur") return bold ? "bold-fraktur" : "fraktur";
  if (script == "double-struck") return "double-struck";
  if (script == "monospace") return "monospace";
  if (script == "sans-serif") {
    if (style == "p") return "sans-serif";
    if (style == "b") return "bold-sans-serif";
    if (style == "bi") return "sans-serif-bold-italic";
    return "sans-serif-italic";
  }
  if (style == "b") return "bold";
  if (style == "bi") return "bold-italic";
  // MathML sets a one-character identifier in italics by default and a longer one upright, so an
  // upright x needs "normal" while sin needs nothing.
  if (style == "p" && single) return "normal";
  return {};
}

// Builds markup from the leaves up: Node turns a tree node into zero or more finished elements
// appended to an item list, and Arg folds such a list into the one element a parent needs. The
// recursion follows the nesting of the tree, which OmmlBuilder bounds with kMaxMathDepth. The tree
// is held by reference and must outlive the writer.
class MarkupWriter {
 public:
  explicit MarkupWriter(const MathTree &tree) : tree_(tree) {}

  void Children(const MathNode &node, Items &items) {
    for (const uint32_t child : node.children) Node(tree_.at(child), items);
  }

 private:
  // One argument (m:e, m:num, m:sub, ...): a single element, else an mrow.
  std::string Arg(const MathNode *node) {
    Items items;
    if (node) Children(*node, items);
    // Elements such as mfrac and msub tell their children apart by position, so each argument has
    // to be exactly one element. A missing or empty argument gives an empty mrow, which keeps the
    // later ones in their places.
    if (items.size() == 1) return items[0];
    std::string joined;
    for (const std::string &item : items) joined += item;
    return Element("mrow", {}, joined);
  }
  std::string Arg(const MathNode &node, std::string_view name) { return Arg(tree_.Child(node, name)); }

  void Node(const MathNode &node, Items &items);
  void Run(const MathNode &run, Items &items);
  std::string Nary(const MathNode &node);
  std::string Delimiters(const MathNode &node);
  std::string Table(const MathNode &node, std::string_view rowName);

  const MathTree &tree_;
};

void MarkupWriter::Node(const MathNode &node, Items &items) {
  const std::string_view name = node.name;
  if (name.size() > 2 && name.substr(name.size() - 2) == "Pr") return;  // properties
  if (name == "r" || name == "wr") {
    Run(node, items);
  } else if (name == "f") {
    const auto type = tree_.Property(node, "type").value_or("bar");
    const std::string num = Arg(node, "num"), den = Arg(node, "den");
    if (type == "lin") {
      items.push_back(Element("mrow", {}, num + Operator("/") + den));
    } else {
      const char *attributes = type == "skw"     ? " bevelled=\"true\""
                               : type == "noBar" ? " linethickness=\"0\""
                                                 : "";
      items.push_back(Element("mfrac", attributes, num + den));
    }
  } else if (name == "sSub") {
    items.push_back(Element("msub", {}, Arg(node, "e") + Arg(node, "sub")));
  } else if (name == "sSup") {
    items.push_back(Element("msup", {}, Arg(node, "e") + Arg(node, "sup")));
  } else if (name == "sSubSup") {
    items.push_back(Element("msubsup", {}, Arg(node, "e") + Arg(node, "sub") + Arg(node, "sup")));
  } else if (name == "sPre") {
    // MathML wants the base first and the left-hand scripts after the mprescripts marker,
    // subscript before superscript.
    items.push_back(Element("mmultiscripts", {},
                            Arg(node, "e") + "<mprescripts/>" + Arg(node, "sub") + Arg(node, "sup")));
  } else if (name == "rad") {
    const MathNode *degree = tree_.Child(node, "deg");
    // An m:deg that is present but empty also means a square root; mroot would otherwise get an
    // empty index. A real index follows the base.
    if (tree_.Flag(node, "degHide", false) || !degree || degree->children.empty()) {
      items.push_back(Element("msqrt", {}, Arg(node, "e")));
    } else {
      items.push_back(Element("mroot", {}, Arg(node, "e") + Arg(degree)));
    }
  } else if (name == "nary") {
    items.push_back(Nary(node));
  } else if (name == "d") {
    items.push_back(Delimiters(node));
  } else if (name == "m") {
    items.push_back(Table(node, "mr"));
  } else if (name == "eqArr") {
    items.push_back(Table(node, {}));
  } else if (name == "acc") {
    std::string accent = CharProperty(tree_, node, "chr", kCombiningCircumflex);
    size_t at = 0;
    // An m:chr without a value leaves accent empty. The operator is then written empty, so that
    // mover still has its two children.
    if (!accent.empty()) {
      const uint32_t spacing = SpacingAccent(NextCodePoint(accent, at));
      accent.clear();
      AppendUtf8(accent, spacing);
    }
    items.push_back(Element("mover", " accent=\"true\"", Arg(node, "e") + Operator(accent)));
  } else if (name == "bar") {
    if (tree_.Property(node, "pos").value_or("bot") == "top") {
      items.push_back(Element("mover", " accent=\"true\"", Arg(node, "e") + Operator("\u00AF")));
    } else {
      items.push_back(Element("munder", " accentunder=\"true\"", Arg(node, "e") + Operator("_")));
    }
  } else if (name == "func") {
    items.push_back(Element("mrow", {}, Arg(node, "fName") + Operator("\u2061") + Arg(node, "e")));
  } else if (name == "limLow") {
    items.push_back(Element("munder", {}, Arg(node, "e") + Arg(node, "lim")));
  } else if (name == "limUpp") {
    items.push_back(Element("mover", {}, Arg(node, "e") + Arg(node, "lim")));
  } else if (name == "groupChr") {
    const bool top = tree_.Property(node, "pos").value_or("bot") == "top";
    items.push_back(Element(top ? "mover" : "munder", {},
                            Arg(node, "e") + Operator(CharProperty(tree_, node, "chr", kBottomBrace))));
  } else if (name == "borderBox") {
    items.push_back(Element("menclose", " notation=\"box\"", Arg(node, "e")));
  } else if (name == "phant") {
    // An absent m:show counts as shown. When it is off, mphantom keeps the space of the content
    // without drawing it.
    if (tree_.Flag(node, "show", true)) {
      items.push_back(Arg(node, "e"));
    } else {
      items.push_back(Element("mphantom", {}, Arg(node, "e")));
    }
  } else if (name == "box") {
    items.push_back(Arg(node, "e"));
  } else {
    // A container not handled above adds its children one by one to the same list. An m:t met
    // outside a run has no children and so adds nothing, because Run alone reads text.
    Children(node, items);  // arguments, and what is unknown, stand in their parent
  }
}

void MarkupWriter::Run(const MathNode &run, Items &items) {
  std::string text;
  for (const uint32_t child : run.children) {
    // The pieces are joined before scanning, so that "3." and "14" in two m:t of one run still
    // form the single number 3.14.
    if (tree_.at(child).name == "t") text += tree_.at(child).text;
  }
  if (text.empty()) return;
  // Normal text stays in one piece with its spaces, whereas the scan below drops them.
  if (run.name == "wr" || tree_.Flag(run, "nor", false)) {
    std::string escaped;
    Escaped(escaped, text);
    items.push_back(Element("mtext", {}, escaped));
    return;
  }
  const std::string_view style = tree_.Property(run, "sty").value_or("i");
  const std::string_view script = tree_.Property(run, "scr").value_or("roman");
  size_t at = 0;
  while (at < text.size()) {
    const size_t start = at;
    const uint32_t cp = NextCodePoint(text, at);
    if (IsMathSpace(cp)) continue;
    if (IsMathDigit(cp)) {
      // A number: digits with decimal points between them.
      size_t end = at;
      while (end < text.size()) {
        size_t next = end;
        const uint32_t c = NextCodePoint(text, next);
        // Looks at the byte after the point: 3.14 is one number, and so is 1.2.3, but in "3." the
        // point is left for the next round. The bounds test comes first because the point may be
        // the last character.
        const bool decimalPoint =
            c == '.' && next < text.size() && IsMathDigit(static_cast<uint8_t>(text[next]));
        if (!IsMathDigit(c) && !decimalPoint) break;
        end = next;
      }
      at = end;
      std::string escaped;
      Escaped(escaped, std::string_view(text).substr(start, end - start));
      items.push_back(Element("mn", {}, escaped));
      continue;
    }
    if (IsMathOperator(cp)) {
      items.push_back(Operator(std::string_view(text).substr(start, at - start)));
      continue;
    }
    // Letters: one identifier each, or one for a word in upright style ("sin").
    size_t end = at;
    bool single = true;
    // Other styles skip this loop, so an italic ab becomes two identifiers. With style p in roman
    // script, "2sin x" gives the number 2, the identifier sin and the identifier x, the last with
    // the variant "normal".
    while (style == "p" && end < text.size()) {
      size_t next = end;
      const uint32_t c = NextCodePoint(text, next);
      if (IsMathSpace(c) || IsMathDigit(c) || IsMathOperator(c)) break;
      end = next;
      single = false;
    }
    at = end;
    std::string attributes;
    if (const auto variant = Variant(style, script, single); !variant.empty())
      attributes.append(" mathvariant=\"").append(variant).append("\"");
    std::string escaped;
    Escaped(escaped, std::string_view(text).substr(start, end - start));
    items.push_back(Element("mi", attributes, escaped));
  }
}

std::string MarkupWriter::Nary(const MathNode &node) {
  const std::string symbol = CharProperty(tree_, node, "chr", kIntegral);
  size_t at = 0;
  // An m:chr without a value is treated as the integral sign, both for placing the limits here and
  // for the operator written below.
  const uint32_t cp = symbol.empty() ? kIntegral : NextCodePoint(symbol, at);
  // Integral signs, U+222B to U+2233, carry their limits beside them unless m:limLoc says
  // otherwise; other operators, such as the sum U+2211, carry them below and above.
  const bool integral = cp >= 0x222B && cp <= 0x2233;
  const auto location = tree_.Property(node, "limLoc").value_or(integral ? "subSup" : "undOvr");
  const MathNode *sub = tree_.Child(node, "sub");
  const MathNode *sup = tree_.Child(node, "sup");
  // A limit counts when it is not hidden and has content, so an empty m:sub leaves no empty slot
  // at the operator. The two flags then choose an element that takes the operator and just the
  // limits present.
  const bool hasSub = !tree_.Flag(node, "subHide", false) && sub && !sub->children.empty();
  const bool hasSup = !tree_.Flag(node, "supHide", false) && sup && !sup->children.empty();
  const bool under = location == "undOvr";
  std::string op = Operator(symbol.empty() ? "\u222B" : symbol);
  if (hasSub && hasSup) {
    op = Element(under ? "munderover" : "msubsup", {}, op + Arg(sub) + Arg(sup));
  } else if (hasSub) {
    op = Element(under ? "munder" : "msub", {}, op + Arg(sub));
  } else if (hasSup) {
    op = Element(under ? "mover" : "msup", {}, op + Arg(sup));
  }
  return Element("mrow", {}, op + Arg(node, "e"));
}

std::string MarkupWriter::Delimiters(const MathNode &node) {
  // An absent property gives the default character, one present without a value gives none. So a
  // begChr of { with an empty endChr writes an opening brace alone, and arguments a and b without
  // any properties give (a|b).
  const std::string begin = CharProperty(tree_, node, "begChr", '(');
  const std::string end = CharProperty(tree_, node, "endChr", ')');
  const std::string separator = CharProperty(tree_, node, "sepChr", '|');
  std::string content;
  if (!begin.empty()) content += Operator(begin, " fence=\"true\" form=\"prefix\"");
  bool first = true;
  for (const uint32_t child : node.children) {
    const MathNode &argument = tree_.at(child);
    if (argument.name != "e") continue;
    if (!first && !separator.empty()) content += Operator(separator, " separator=\"true\"");
    first = false;
    content += Arg(&argument);
  }
  if (!end.empty()) content += Operator(end, " fence=\"true\" form=\"postfix\"");
  return Element("mrow", {}, content);
}

// A matrix (rows m:mr of cells m:e), or an equation array (rows m:e) when
// rowName is empty.
std::string MarkupWriter::Table(const MathNode &node, std::string_view rowName) {
  std::string rows;
  for (const uint32_t child : node.children) {
    const MathNode &row = tree_.at(child);
    std::string cells;
    if (rowName.empty()) {
      if (row.name != "e") continue;
      cells = Element("mtd", {}, Arg(&row));
    } else {
      if (row.name != rowName) continue;
      for (const uint32_t cell : row.children) {
        // Rows are not padded: each has as many cells as it has m:e children.
        if (tree_.at(cell).name == "e") cells += Element("mtd", {}, Arg(&tree_.at(cell)));
      }
    }
    rows += Element("mtr", {}, cells);
  }
  return Element("mtable", {}, rows);
}

}  // namespace

std::string MathMarkup(const MathTree &tree, const MathNode &math) {
  Items items;
  // Starts with the children of math, so the surrounding math element is left to the caller. That
  // element may hold several children, so the items are joined without an mrow.
  MarkupWriter(tree).Children(math, items);
  std::string out;
  for (const std::string &item : items) out += item;
  return out;
}

}  // namespace docx
