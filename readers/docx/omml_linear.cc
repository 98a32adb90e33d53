// Office Math to a linear text that reads like the equation:
// "e_i = ∑_(j=1)^n e_j R_ij", "(a+b)/c", "sqrt(x)", "sin θ". Binary operators
// and relations stand between blanks at the equation's own level, not in
// scripts and limits; an argument that is more than one symbol is put in
// parentheses.
#include <algorithm>
#include <string_view>

#include "readers/docx/omml_chars.h"
#include "readers/docx/omml_render.h"

namespace docx {
namespace {

enum class PieceKind {
  kText,      // letters and numbers, brackets: joins its neighbours
  kOperator,  // one operator character
  kCompound   // a script, fraction, root, operator with limits: kept apart by blanks
};

// Text that is finished except for the blanks around it, which Join adds once it knows the
// neighbours.
struct Piece {
  PieceKind kind;
  std::string text;
};

bool IsOpening(std::string_view text) {
  return !text.empty() && std::string_view("([{|\u27E8").find(text.back()) != std::string_view::npos;
}

// The first parenthesis must be closed by the last one: in "(a)(b)" the depth is back at 0 before
// the end, so the answer is false.
bool Enclosed(std::string_view text) {
  if (text.size() < 2 || text.front() != '(' || text.back() != ')') return false;
  int depth = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '(') ++depth;
    if (text[i] == ')' && --depth == 0 && i + 1 != text.size()) return false;
  }
  return true;
}

// One symbol, word or call ("sqrt(x)") that needs no parentheses around it.
bool IsAtom(std::string_view text) {
  // Empty text is no atom, so Wrapped turns it into "()" and the slot of an empty argument stays
  // visible.
  if (text.empty()) return false;
  // In "sqrt(x)" only letters precede the parentheses, so it is an atom. In "(a+b)" nothing
  // precedes them, which also passes and avoids doubled parentheses. "2(x)" fails on the digit.
  const size_t name = text.find('(');
  if (name != std::string_view::npos && Enclosed(text.substr(name))) {
    return std::all_of(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(name),
                       [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); });
  }
  size_t count = 0;
  for (size_t at = 0; at < text.size(); ++count) {
    // A blank, underscore or operator is accepted only as the sole character: "+" is an atom, "-1"
    // and "a+b" are not. The full stop is exempt, so "3.14" stays bare.
    const uint32_t cp = NextCodePoint(text, at);
    if (IsMathSpace(cp) || cp == '_' || (IsMathOperator(cp) && cp != '.'))
      return count == 0 && at == text.size();
  }
  return true;
}

std::string Wrapped(const std::string &text) { return IsAtom(text) ? text : "(" + text + ")"; }

// Drops blanks at both ends and reduces runs of them to one, so Join and Run can add blanks
// without looking at what is already there.
std::string Trimmed(std::string text) {
  std::string out;
  for (const char c : text) {
    if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
    out += c;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// Places the blanks that depend on neighbouring pieces: a, + and b become "a + b" when spaced and
// "a+b" when not. Commas and semicolons get a blank only after them.
std::string Join(const std::vector<Piece> &pieces, bool spaced) {
  std::string out;
  const Piece *previous = nullptr;
  for (const Piece &piece : pieces) {
    if (piece.kind == PieceKind::kOperator) {
      size_t at = 0;
      const uint32_t cp = NextCodePoint(piece.text, at);
      // A sign at the start or right after another operator belongs to what follows, so the minus
      // in "a = -b" stays tight.
      const bool unary = !previous || previous->kind == PieceKind::kOperator || IsOpening(out);
      if (spaced && IsSpacedOperator(cp) && !unary) {
        out += " " + piece.text + " ";
      } else if (spaced && (cp == ',' || cp == ';')) {
        out += piece.text + " ";
      } else {
        out += piece.text;
      }
    } else {
      // Two text pieces join directly, but a compound is set apart from a text or compound beside
      // it, as in "x^2 y". Without the blank, y would read as part of the exponent.
      const bool apart = previous && previous->kind != PieceKind::kOperator &&
                         (previous->kind == PieceKind::kCompound || piece.kind == PieceKind::kCompound);
      if (apart && !out.empty() && out.back() != ' ' && !IsOpening(out)) out += ' ';
      out += piece.text;
    }
    previous = &piece;
  }
  return Trimmed(out);
}

// A null result tells Accent to append the character itself.
const char *AccentName(uint32_t cp) {
  switch (cp) {
    case 0x0302:
      return "hat";
    case 0x0303:
      return "tilde";
    case 0x0304:
    case 0x0305:
      return "bar";
    case 0x0307:
      return "dot";
    case 0x0308:
      return "ddot";
    case 0x030C:
      return "check";
    case 0x0306:
      return "breve";
    case 0x20D7:
      return "vec";
    default:
      return nullptr;
  }
}

// Walks the tree recursively. Node adds pieces to the list of the sequence it stands in, while
// Sequence starts a list of its own and joins it to finished text. The flag spaced is handed down
// until an argument is written tight. The tree is held by reference and must outlive the writer.
class LinearWriter {
 public:
  explicit LinearWriter(const MathTree &tree) : tree_(tree) {}

  // A null node, as for a missing argument, gives empty text.
  std::string Sequence(const MathNode *node, bool spaced) {
    std::vector<Piece> pieces;
    if (node) Children(*node, pieces, spaced);
    return Join(pieces, spaced);
  }

 private:
  // Children go into the caller's list, so a mere grouping node dissolves and its contents are
  // spaced together with its siblings.
  void Children(const MathNode &node, std::vector<Piece> &pieces, bool spaced) {
    for (const uint32_t child : node.children) Node(tree_.at(child), pieces, spaced);
  }
  std::string Arg(const MathNode &node, std::string_view name, bool spaced = false) {
    return Sequence(tree_.Child(node, name), spaced);
  }
  // A script or limit: written without blanks, in parentheses unless one symbol.
  std::string Script(const MathNode &node, std::string_view name) { return Wrapped(Arg(node, name)); }

  // Tells three cases apart: an absent property gives the fallback, an empty one gives no
  // character, as for a delimiter without an opening bracket, and otherwise only the first code
  // point is used.
  std::string Character(const MathNode &node, std::string_view prop, std::string_view fallback) {
    const auto value = tree_.Property(node, prop);
    if (!value) return std::string(fallback);
    if (value->empty()) return {};
    size_t at = 0;
    NextCodePoint(*value, at);
    return std::string(value->substr(0, at));
  }

  void Node(const MathNode &node, std::vector<Piece> &pieces, bool spaced);
  void Run(const MathNode &run, std::vector<Piece> &pieces);
  std::string Nary(const MathNode &node, bool spaced);
  std::string Accent(const MathNode &node);

  const MathTree &tree_;
};

void LinearWriter::Node(const MathNode &node, std::vector<Piece> &pieces, bool spaced) {
  const std::string_view name = node.name;
  const auto compound = [&](std::string text) { pieces.push_back({PieceKind::kCompound, std::move(text)}); };
  const auto text = [&](std::string value) {
    if (!value.empty()) pieces.push_back({PieceKind::kText, std::move(value)});
  };
  // Property elements are read through Property and Flag and add no text of their own.
  if (name.size() > 2 && name.substr(name.size() - 2) == "Pr") return;
  if (name == "r" || name == "wr") {
    Run(node, pieces);
  } else if (name == "f") {
    // Both parts are written tight and then wrapped: "a+b" over "c" gives "(a+b)/c". With noBar
    // the parts are only stacked, so a semicolon replaces the slash.
    const std::string num = Wrapped(Arg(node, "num")), den = Wrapped(Arg(node, "den"));
    compound(tree_.Property(node, "type").value_or("bar") == "noBar" ? num + "; " + den : num + "/" + den);
  } else if (name == "sSub") {
    // A base that already has a script contains "_" or "^" and is wrapped, so x_1 squared becomes
    // "(x_1)^2".
    compound(Script(node, "e") + "_" + Script(node, "sub"));
  } else if (name == "sSup") {
    compound(Script(node, "e") + "^" + Script(node, "sup"));
  } else if (name == "sSubSup") {
    compound(Script(node, "e") + "_" + Script(node, "sub") + "^" + Script(node, "sup"));
  } else if (name == "sPre") {
    compound("_" + Script(node, "sub") + "^" + Script(node, "sup") + Script(node, "e"));
  } else if (name == "rad") {
    const std::string degree = Arg(node, "deg");
    // An empty degree counts as a square root even when degHide is not set.
    if (tree_.Flag(node, "degHide", false) || degree.empty()) {
      compound("sqrt(" + Arg(node, "e", spaced) + ")");
    } else {
      compound("root(" + degree + ", " + Arg(node, "e", spaced) + ")");
    }
  } else if (name == "nary") {
    compound(Nary(node, spaced));
  } else if (name == "d") {
    // Delimited text is pushed as text, not as a compound, so a name before it stays attached:
    // "f(x)". With several m:e children the separator goes between them, by default "(a|b)".
    std::string out = Character(node, "begChr", "(");
    const std::string separator = Character(node, "sepChr", "|");
    bool first = true;
    for (const uint32_t child : node.children) {
      if (tree_.at(child).name != "e") continue;
      if (!first) out += separator;
      first = false;
      out += Sequence(&tree_.at(child), spaced);
    }
    text(out + Character(node, "endChr", ")"));
  } else if (name == "m" || name == "eqArr") {
    // Rows are parted by semicolons and cells by commas: a 2 by 2 matrix reads "matrix(a, b; c,
    // d)".
    std::string out;
    for (const uint32_t child : node.children) {
      const MathNode &row = tree_.at(child);
      if (name == "eqArr" && row.name == "e") {
        out += (out.empty() ? "" : "; ") + Sequence(&row, spaced);
      } else if (name == "m" && row.name == "mr") {
        std::string cells;
        for (const uint32_t cell : row.children) {
          if (tree_.at(cell).name == "e")
            cells += (cells.empty() ? "" : ", ") + Sequence(&tree_.at(cell), spaced);
        }
        out += (out.empty() ? "" : "; ") + cells;
      }
    }
    if (name == "m") {
      compound("matrix(" + out + ")");
    } else {
      compound(out);
    }
  } else if (name == "acc") {
    text(Accent(node));
  } else if (name == "bar") {
    // Without a pos property the bar lies below.
    const bool top = tree_.Property(node, "pos").value_or("bot") == "top";
    compound((top ? "overline(" : "underline(") + Arg(node, "e", spaced) + ")");
  } else if (name == "func") {
    const std::string argument = Arg(node, "e", spaced);
    // An argument that brings its own bracket follows the name directly, "sin(x)"; any other needs
    // a blank, "sin θ".
    const bool bracketed =
        !argument.empty() && std::string_view("([{").find(argument[0]) != std::string_view::npos;
    compound(Arg(node, "fName") + (bracketed ? "" : " ") + argument);
  } else if (name == "limLow") {
    compound(Script(node, "e") + "_" + Script(node, "lim"));
  } else if (name == "limUpp") {
    compound(Script(node, "e") + "^" + Script(node, "lim"));
  } else if (name == "groupChr") {
    // Only the two braces have a name in the linear form; with another character just the argument
    // is written.
    const std::string chr = Character(node, "chr", "\u23DF");
    const std::string argument = Arg(node, "e", spaced);
    compound(chr == "\u23DF"   ? "underbrace(" + argument + ")"
             : chr == "\u23DE" ? "overbrace(" + argument + ")"
                               : argument);
  } else if (name == "phant") {
    // A phantom with show off adds nothing; otherwise its contents take part in the parent's
    // spacing.
    const MathNode *argument = tree_.Child(node, "e");
    if (argument && tree_.Flag(node, "show", true)) Children(*argument, pieces, spaced);
  } else {
    Children(node, pieces, spaced);  // m:e, m:box, m:borderBox and what is unknown stand in their parent
  }
}

// Splits a run into words and single operators so that Join can space them: "2x=-3.5" becomes 2x,
// =, - and 3.5, and then "2x = -3.5".
void LinearWriter::Run(const MathNode &run, std::vector<Piece> &pieces) {
  std::string text;
  for (const uint32_t child : run.children) {
    if (tree_.at(child).name == "t") text += tree_.at(child).text;
  }
  // Such a run is ordinary text: it stays one piece, so a hyphen in it is not spaced like a minus.
  if (run.name == "wr" || tree_.Flag(run, "nor", false)) {
    if (!text.empty()) pieces.push_back({PieceKind::kText, text});
    return;
  }
  std::string word;
  for (size_t at = 0; at < text.size();) {
    const size_t start = at;
    const uint32_t cp = NextCodePoint(text, at);
    if (IsMathOperator(cp) && cp != '.') {
      if (!word.empty()) pieces.push_back({PieceKind::kText, std::move(word)});
      // A moved-from string has an unspecified value, so it must be cleared before it is filled
      // again.
      word.clear();
      pieces.push_back({PieceKind::kOperator, text.substr(start, at - start)});
    } else if (IsMathSpace(cp)) {
      word += ' ';
    } else {
      word.append(text, start, at - start);
    }
  }
  if (!word.empty()) pieces.push_back({PieceKind::kText, std::move(word)});
}

std::string LinearWriter::Nary(const MathNode &node, bool spaced) {
  std::string out = Character(node, "chr", "\u222B");
  // An empty character also becomes the integral sign, so the operator cannot vanish as a
  // delimiter can.
  if (out.empty()) out = "\u222B";
  const std::string sub = Arg(node, "sub"), sup = Arg(node, "sup");
  // Hidden and empty limits are left out; wrapping an empty one would leave "_()".
  if (!tree_.Flag(node, "subHide", false) && !sub.empty()) out += "_" + Wrapped(sub);
  if (!tree_.Flag(node, "supHide", false) && !sup.empty()) out += "^" + Wrapped(sup);
  const std::string body = Arg(node, "e", spaced);
  return body.empty() ? out : out + " " + body;
}

// x̂ for an accent on one character, hat(x+y) for one on more.
std::string LinearWriter::Accent(const MathNode &node) {
  const std::string base = Arg(node, "e");
  const std::string accent = Character(node, "chr", "\u0302");
  size_t at = 0;
  const uint32_t cp = accent.empty() ? 0 : NextCodePoint(accent, at);
  const bool combining = (cp >= 0x0300 && cp <= 0x036F) || (cp >= 0x20D0 && cp <= 0x20FF);
  size_t first = 0;
  // After decoding one character, first equals base.size() only when the base is that single
  // character; a combining mark after a longer base would sit on its last character alone.
  if (!base.empty()) NextCodePoint(base, first);
  if (combining && first == base.size() && !base.empty()) return base + accent;
  if (const char *name = AccentName(cp)) return std::string(name) + "(" + base + ")";
  // Reached when the accent has no name; with an empty accent character this is just the base.
  return base + accent;
}

}  // namespace

std::string LinearText(const MathTree &tree, const MathNode &math) {
  return LinearWriter(tree).Sequence(&math, true);
}

std::vector<Equation> RenderEquations(const MathTree &tree) {
  std::vector<Equation> equations;
  const MathNode &root = tree.root();
  const auto add = [&](const MathNode &math, bool display) {
    Equation equation{MathMarkup(tree, math), LinearText(tree, math), display};
    // The ellipsis marks each equation of a tree that reports cut(). It also makes both forms
    // non-empty, so the test below keeps such an equation.
    if (tree.cut()) {
      equation.markup += "<mtext>\u2026</mtext>";
      equation.linear += " \u2026";
    }
    if (!equation.markup.empty() || !equation.linear.empty()) equations.push_back(std::move(equation));
  };
  // A paragraph gives one display equation for each oMath child; any other root is a single inline
  // equation.
  if (root.name == "oMathPara") {
    for (const uint32_t child : root.children) {
      if (tree.at(child).name == "oMath") add(tree.at(child), true);
    }
  } else {
    add(root, false);
  }
  return equations;
}

}  // namespace docx
