// Office Math fragments to MathML and linear text.
#include <gtest/gtest.h>

#include <string>

#include "readers/common/xml_parser.h"
#include "readers/docx/omml_render.h"
#include "readers/docx/omml_tree.h"

namespace {

// The leading space matters: the string is pasted straight behind the root's tag name. Each
// fragment is parsed as a document of its own, so its root has to declare both the m: and the w:
// prefix.
constexpr char kNamespaces[] =
    " xmlns:m=\"http://schemas.openxmlformats.org/officeDocument/2006/math\""
    " xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"";

// Feeds a document whose root is the equation's element to the builder.
class EquationReader : public kit::XmlHandler {
 public:
  // Depth 1 is the document's root, which opens the equation through Begin. Whatever lies deeper
  // goes to Start, so the builder sees one Begin followed by the elements inside it.
  void StartElement(const kit::XmlName &name, const char **attributes, int depth) override {
    if (depth == 1) {
      builder_.Begin(name, attributes, depth);
    } else {
      builder_.Start(name, attributes, depth);
    }
  }
  void EndElement(const kit::XmlName &, int depth) override {
    // done_ is set once and never cleared, so one reader serves one document; the tests make a new
    // reader for each Read.
    if (builder_.End(depth)) done_ = true;
  }
  void Text(std::string_view text) override { builder_.Text(text); }

  // Parses the whole text in a single Feed call, which drives the three handlers above, then takes
  // the finished tree out of the builder and renders it. The order is fixed: the builder has
  // nothing complete to give before the root has closed.
  std::vector<docx::Equation> Read(const std::string &xml) {
    kit::XmlParser parser(*this);
    parser.Feed(xml, true);
    // An EXPECT and not an ASSERT, because GoogleTest's fatal assertions can't be used in a
    // function that returns a value. Rendering therefore goes on even after a failure here.
    EXPECT_TRUE(done_);
    return docx::RenderEquations(builder_.Take());
  }

 private:
  docx::OmmlBuilder builder_;
  bool done_ = false;
};

// Wraps the content in one m:oMath, reads it and returns the single equation that must come out.
// If none came, the caller gets a default equation, so its own comparisons fail in turn instead of
// indexing an empty vector.
docx::Equation Inline(const std::string &content) {
  const auto equations =
      EquationReader().Read(std::string("<m:oMath") + kNamespaces + ">" + content + "</m:oMath>");
  EXPECT_EQ(equations.size(), 1u);
  return equations.empty() ? docx::Equation{} : equations[0];
}

// A run holding the text. The text goes in unescaped, so a caller that wants an ampersand writes
// it as an entity, as the equation array case does with x&amp;=1.
std::string R(const std::string &text) { return "<m:r><m:t>" + text + "</m:t></m:r>"; }
// A run in plain style. The style decides how letters are grouped: Plain("sin") is expected as the
// single identifier sin, while R("AB") comes out as two identifiers, A and B.
std::string Plain(const std::string &text) {
  return "<m:r><m:rPr><m:sty m:val=\"p\"/></m:rPr><m:t>" + text + "</m:t></m:r>";
}
// Wraps ready markup in the element m:name. The content must already be XML, so calls can be
// nested, and the children stand in the order in which the calls are joined.
std::string Arg(const std::string &name, const std::string &content) {
  return "<m:" + name + ">" + content + "</m:" + name + ">";
}
// A subscript of two plain runs: Sub("e", "i") is expected to give e_i in linear text. Both
// parameters are text and not markup, since each is passed through R.
std::string Sub(const std::string &base, const std::string &sub) {
  return "<m:sSub>" + Arg("e", R(base)) + Arg("sub", R(sub)) + "</m:sSub>";
}

// One row of the translation table. The name also becomes part of the test's name, so it has to be
// unique and made of letters, digits and underscores. Markup and linear text are compared whole,
// so a single changed space fails the case.
struct MathCase {
  const char *name;
  std::string omml;
  std::string markup;
  std::string linear;
};

// The rows pin down spacing and brackets in linear text. Operators get spaces on the line itself,
// as in "x = 1", but none in scripts or fractions, as in "_(j=1)" or "(a+b)/c". A numerator of
// several parts is put in parentheses, while a call such as sqrt(π) already has its own and gives
// "sqrt(π)/2". A sum whose limLoc is undOvr puts its limits in munderover; an m:nary without
// properties becomes an integral with msubsup.
std::vector<MathCase> Cases() {
  // Fields stand in the order name, input, markup, linear text. Neighbouring literals are joined
  // by the compiler, but a + needs a std::string on one side, which the helpers supply. Text from
  // w:r is expected as mtext, and deleted text is expected to vanish from both outputs.
  return {
      {"SumWithLimits",
       Sub("e", "i") + R("=") +
           "<m:nary><m:naryPr><m:chr m:val=\"\u2211\"/><m:limLoc m:val=\"undOvr\"/></m:naryPr>" +
           Arg("sub", R("j=1")) + Arg("sup", R("n")) + Arg("e", Sub("e", "j") + Sub("R", "ij")) + "</m:nary>",
       "<msub><mi>e</mi><mi>i</mi></msub><mo>=</mo><mrow><munderover><mo>\u2211</mo><mrow><mi>j</mi><mo>=</"
       "mo><mn>"
       "1</mn></mrow><mi>n</mi></munderover><mrow><msub><mi>e</mi><mi>j</mi></msub><msub><mi>R</"
       "mi><mrow><mi>i</"
       "mi><mi>j</mi></mrow></msub></mrow></mrow>",
       "e_i = \u2211_(j=1)^n e_j R_ij"},
      {"IntegralTakesScriptLimitsByDefault",
       "<m:nary>" + Arg("sub", R("0")) + Arg("sup", R("1")) + Arg("e", R("f")) + "</m:nary>",
       "<mrow><msubsup><mo>\u222B</mo><mn>0</mn><mn>1</mn></msubsup><mi>f</mi></mrow>", "\u222B_0^1 f"},
      {"NaryWithHiddenLimits",
       "<m:nary><m:naryPr><m:chr m:val=\"\u220F\"/><m:subHide m:val=\"1\"/><m:supHide "
       "m:val=\"on\"/></m:naryPr>" +
           Arg("sub", "") + Arg("sup", "") + Arg("e", R("a")) + "</m:nary>",
       "<mrow><mo>\u220F</mo><mi>a</mi></mrow>", "\u220F a"},
      {"Fraction", "<m:f>" + Arg("num", R("a+b")) + Arg("den", R("c")) + "</m:f>",
       "<mfrac><mrow><mi>a</mi><mo>+</mo><mi>b</mi></mrow><mi>c</mi></mfrac>", "(a+b)/c"},
      {"LinearAndSkewedFractions",
       "<m:f><m:fPr><m:type m:val=\"lin\"/></m:fPr>" + Arg("num", R("1")) + Arg("den", R("2")) +
           "</m:f><m:f><m:fPr><m:type m:val=\"skw\"/></m:fPr>" + Arg("num", R("x")) + Arg("den", R("y")) +
           "</m:f>",
       "<mrow><mn>1</mn><mo>/</mo><mn>2</mn></mrow><mfrac bevelled=\"true\"><mi>x</mi><mi>y</mi></mfrac>",
       "1/2 x/y"},
      {"BinomialInParentheses",
       "<m:d>" +
           Arg("e", "<m:f><m:fPr><m:type m:val=\"noBar\"/></m:fPr>" + Arg("num", R("n")) +
                        Arg("den", R("k")) + "</m:f>") +
           "</m:d>",
       "<mrow><mo fence=\"true\" form=\"prefix\">(</mo><mfrac "
       "linethickness=\"0\"><mi>n</mi><mi>k</mi></mfrac><mo "
       "fence=\"true\" form=\"postfix\">)</mo></mrow>",
       "(n; k)"},
      {"SquareRoot",
       "<m:rad><m:radPr><m:degHide m:val=\"1\"/></m:radPr><m:deg/>" + Arg("e", R("x")) + "</m:rad>",
       "<msqrt><mi>x</mi></msqrt>", "sqrt(x)"},
      {"CallsNeedNoParentheses",
       "<m:f>" +
           Arg("num",
               "<m:rad><m:radPr><m:degHide m:val=\"1\"/></m:radPr><m:deg/>" + Arg("e", R("π")) + "</m:rad>") +
           Arg("den", R("2")) + "</m:f>",
       "<mfrac><msqrt><mi>π</mi></msqrt><mn>2</mn></mfrac>", "sqrt(π)/2"},
      {"RootWithDegree", "<m:rad>" + Arg("deg", R("3")) + Arg("e", R("x+1")) + "</m:rad>",
       "<mroot><mrow><mi>x</mi><mo>+</mo><mn>1</mn></mrow><mn>3</mn></mroot>", "root(3, x + 1)"},
      {"Scripts",
       "<m:sSup>" + Arg("e", R("x")) + Arg("sup", R("2")) + "</m:sSup><m:sSubSup>" + Arg("e", R("y")) +
           Arg("sub", R("i")) + Arg("sup", R("n+1")) + "</m:sSubSup><m:sPre>" + Arg("sub", R("1")) +
           Arg("sup", R("2")) + Arg("e", R("F")) + "</m:sPre>",
       "<msup><mi>x</mi><mn>2</mn></msup><msubsup><mi>y</mi><mi>i</mi><mrow><mi>n</mi><mo>+</mo><mn>1</mn></"
       "mrow></msubsup><mmultiscripts><mi>F</mi><mprescripts/><mn>1</mn><mn>2</mn></mmultiscripts>",
       "x^2 y_i^(n+1) _1^2F"},
      {"BracketedBaseOfAScript",
       "<m:sSup>" + Arg("e", "<m:d>" + Arg("e", R("a+b")) + "</m:d>") + Arg("sup", R("2")) + "</m:sSup>",
       "<msup><mrow><mo fence=\"true\" form=\"prefix\">(</mo><mrow><mi>a</mi><mo>+</mo><mi>b</mi></mrow><mo "
       "fence=\"true\" form=\"postfix\">)</mo></mrow><mn>2</mn></msup>",
       "(a+b)^2"},
      {"DelimitersWithSeparatorAndNoEnd",
       "<m:d><m:dPr><m:begChr m:val=\"[\"/><m:sepChr m:val=\",\"/><m:endChr m:val=\"\"/></m:dPr>" +
           Arg("e", R("a")) + Arg("e", R("b")) + "</m:d>",
       "<mrow><mo fence=\"true\" form=\"prefix\">[</mo><mi>a</mi><mo "
       "separator=\"true\">,</mo><mi>b</mi></mrow>",
       "[a,b"},
      {"Matrix",
       "<m:d><m:dPr><m:begChr m:val=\"[\"/><m:endChr m:val=\"]\"/></m:dPr><m:e><m:m><m:mr>" +
           Arg("e", R("1")) + Arg("e", R("0")) + "</m:mr><m:mr>" + Arg("e", R("0")) + Arg("e", R("1")) +
           "</m:mr></m:m></m:e></m:d>",
       "<mrow><mo fence=\"true\" "
       "form=\"prefix\">[</mo><mtable><mtr><mtd><mn>1</mn></mtd><mtd><mn>0</mn></mtd></"
       "mtr><mtr><mtd><mn>0</mn></mtd><mtd><mn>1</mn></mtd></mtr></mtable><mo fence=\"true\" "
       "form=\"postfix\">]</mo></mrow>",
       "[matrix(1, 0; 0, 1)]"},
      {"EquationArrayDropsItsAlignmentMarks",
       "<m:eqArr>" + Arg("e", R("x&amp;=1")) + Arg("e", R("y&amp;=2")) + "</m:eqArr>",
       "<mtable><mtr><mtd><mrow><mi>x</mi><mo>=</mo><mn>1</mn></mrow></mtd></mtr><mtr><mtd><mrow><mi>y</"
       "mi><mo>=</"
       "mo><mn>2</mn></mrow></mtd></mtr></mtable>",
       "x = 1; y = 2"},
      {"Accents",
       "<m:acc><m:accPr><m:chr m:val=\"\u0302\"/></m:accPr>" + Arg("e", R("x")) +
           "</m:acc><m:acc><m:accPr><m:chr m:val=\"\u20D7\"/></m:accPr>" + Arg("e", R("AB")) + "</m:acc>",
       "<mover accent=\"true\"><mi>x</mi><mo>\u02C6</mo></mover><mover "
       "accent=\"true\"><mrow><mi>A</mi><mi>B</mi></"
       "mrow><mo>\u2192</mo></mover>",
       "x\u0302vec(AB)"},
      {"Bars",
       "<m:bar><m:barPr><m:pos m:val=\"top\"/></m:barPr>" + Arg("e", R("z")) + "</m:bar><m:bar>" +
           Arg("e", R("w")) + "</m:bar>",
       "<mover accent=\"true\"><mi>z</mi><mo>\u00AF</mo></mover><munder "
       "accentunder=\"true\"><mi>w</mi><mo>_</mo></"
       "munder>",
       "overline(z) underline(w)"},
      {"Function", "<m:func>" + Arg("fName", Plain("sin")) + Arg("e", R("\u03B8")) + "</m:func>",
       "<mrow><mi>sin</mi><mo>\u2061</mo><mi>\u03B8</mi></mrow>", "sin \u03B8"},
      {"LimitUnderFunctionName",
       "<m:func>" +
           Arg("fName",
               "<m:limLow>" + Arg("e", Plain("lim")) + Arg("lim", R("n\u2192\u221E")) + "</m:limLow>") +
           Arg("e", R("a")) + "</m:func><m:limUpp>" + Arg("e", R("x")) + Arg("lim", R("*")) + "</m:limUpp>",
       "<mrow><munder><mi>lim</mi><mrow><mi>n</mi><mo>\u2192</mo><mi>\u221E</mi></mrow></munder><mo>\u2061</"
       "mo><mi>a</"
       "mi></mrow><mover><mi>x</mi><mo>*</mo></mover>",
       "lim_(n\u2192\u221E) a x^*"},
      {"GroupCharacterAndBoxes",
       "<m:groupChr>" + Arg("e", R("a+b")) + "</m:groupChr><m:box>" + Arg("e", R("c")) +
           "</m:box><m:borderBox>" + Arg("e", R("d")) + "</m:borderBox>",
       "<munder><mrow><mi>a</mi><mo>+</mo><mi>b</mi></mrow><mo>\u23DF</mo></munder><mi>c</mi><menclose "
       "notation=\"box\"><mi>d</mi></menclose>",
       "underbrace(a + b) cd"},
      {"RunStyles",
       "<m:r><m:rPr><m:scr m:val=\"double-struck\"/><m:sty m:val=\"p\"/></m:rPr><m:t>R</m:t></m:r>"
       "<m:r><m:rPr><m:sty m:val=\"b\"/></m:rPr><m:t>v</m:t></m:r><m:r><m:rPr><m:sty "
       "m:val=\"p\"/></m:rPr><m:t>d</"
       "m:t></m:r><m:r><m:rPr><m:nor/></m:rPr><m:t>if </m:t></m:r><w:r><w:t>so</w:t></w:r>",
       "<mi mathvariant=\"double-struck\">R</mi><mi mathvariant=\"bold\">v</mi><mi "
       "mathvariant=\"normal\">d</mi><mtext>if </mtext><mtext>so</mtext>",
       "Rvdif so"},
      {"NumbersAndUnaryMinus", R("-3.14x+y"), "<mo>-</mo><mn>3.14</mn><mi>x</mi><mo>+</mo><mi>y</mi>",
       "-3.14x + y"},
      {"TextIsEscapedAndValuesAreNotCopied",
       "<m:r><m:rPr><m:sty m:val=\"&quot; onload=&quot;x\"/></m:rPr><m:t>a&lt;b&amp;\"</m:t></m:r>",
       "<mi>a</mi><mo>&lt;</mo><mi>b</mi><mo>&amp;</mo><mi>&quot;</mi>", "a < b&\""},
      {"DeletedTextAndControlPropertiesAreLeftOut",
       "<w:del><m:r><m:t>gone</m:t></m:r></w:del><w:ins>" + R("k") +
           "</w:ins><m:sSub><m:sSubPr><m:ctrlPr><w:rPr><w:i/></w:rPr></m:ctrlPr></m:sSubPr>" +
           Arg("e", R("q")) + Arg("sub", R("1")) + "</m:sSub>",
       "<mi>k</mi><msub><mi>q</mi><mn>1</mn></msub>", "k q_1"},
  };
}

// GoogleTest finds this overload through the argument's namespace, so it has to stay beside
// MathCase. Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const MathCase &c, std::ostream *out) { *out << c.name; }

class OmmlTranslation : public testing::TestWithParam<MathCase> {};

TEST_P(OmmlTranslation, GivesMathMlAndLinearText) {
  const MathCase &c = GetParam();
  const docx::Equation equation = Inline(c.omml);
  // The root is a bare m:oMath, so the equation counts as inline. The test for m:oMathPara below
  // checks the opposite value.
  EXPECT_FALSE(equation.display);
  EXPECT_EQ(equation.markup, c.markup);
  EXPECT_EQ(equation.linear, c.linear);
}

// The lambda replaces GoogleTest's running numbers by the case's own name, so one row can be
// picked with a filter such as Omml/OmmlTranslation.GivesMathMlAndLinearText/Fraction.
INSTANTIATE_TEST_SUITE_P(Omml, OmmlTranslation, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<MathCase> &info) { return info.param.name; });

// Here the root is the paragraph, and each m:oMath inside it must come out as an equation of its
// own. The justification property must add none, which the exact count of two shows.
TEST(Omml, MathParagraphGivesOneDisplayedEquationEach) {
  const auto equations =
      EquationReader().Read(std::string("<m:oMathPara") + kNamespaces +
                            "><m:oMathParaPr><m:jc m:val=\"center\"/></m:oMathParaPr><m:oMath>" + R("a") +
                            "</m:oMath><m:oMath>" + R("b") + "</m:oMath></m:oMathPara>");
  // Fatal on purpose: the lines below index both equations.
  ASSERT_EQ(equations.size(), 2u);
  EXPECT_TRUE(equations[0].display && equations[1].display);
  EXPECT_EQ(equations[0].markup, "<mi>a</mi>");
  EXPECT_EQ(equations[1].linear, "b");
}

TEST(Omml, EquationsBeyondTheLimitsAreCutAndSaySo) {
  std::string wide;
  // Each run carries one letter, so uncut linear text would hold at least kMaxMathNodes bytes. A
  // size below that shows that runs were dropped.
  for (size_t i = 0; i < docx::kMaxMathNodes; ++i) wide += R("x");
  const docx::Equation many = Inline(wide);
  EXPECT_LT(many.linear.size(), docx::kMaxMathNodes);
  // The tail lengths are in bytes. The ellipsis takes three in UTF-8, so with the space before it
  // the linear ending is 4, and the markup ending is 7 + 3 + 8 = 18.
  EXPECT_EQ(many.linear.substr(many.linear.size() - 4), " \u2026");
  EXPECT_EQ(many.markup.substr(many.markup.size() - 18), "<mtext>\u2026</mtext>");

  std::string deep = R("y");
  // Wraps the letter from the inside out. Each turn adds two levels of XML, m:d and m:e, so the
  // innermost y lies deeper than kMaxMathDepth elements. It must be missing from the output, with
  // the ellipsis in its place.
  for (int i = 0; i < docx::kMaxMathDepth; ++i) deep = "<m:d>" + Arg("e", deep) + "</m:d>";
  const docx::Equation nested = Inline(deep);
  EXPECT_EQ(nested.linear.substr(nested.linear.size() - 4), " \u2026");
  EXPECT_EQ(nested.linear.find('y'), std::string::npos);

  // Ten letters too many are sent in one run. Exactly kMaxMathText of them may stay, followed by
  // the space and the three-byte ellipsis, which makes the 4 added below.
  const docx::Equation text = Inline(R(std::string(docx::kMaxMathText + 10, 'a')));
  EXPECT_EQ(text.linear.size(), docx::kMaxMathText + 4);
}

}  // namespace
