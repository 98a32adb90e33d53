// Equations through the whole command: MathML in HTML and XML, linear text
// in plain text, and the linear text in titles and character counts.
#include <gtest/gtest.h>

#include "docx_fixture.h"
#include "run_cli.h"

namespace sectex::test {
namespace {

namespace fs = std::filesystem;

// Puts the module directory ahead of the command word, where the program takes its global options,
// so each run uses the modules of this build. Inserting both strings in one call keeps the option
// before its value, and works for an empty list too.
CliResult Sectex(std::vector<std::string> args) {
  args.insert(args.begin(), {"--modules", SECTEX_MODULE_DIR});
  return RunCli(SECTEX_CLI, args);
}

// Text goes into the markup as it stands, without escaping, so callers must pass none that holds
// "<" or "&".
std::string R(const std::string &text) { return "<m:r><m:t>" + text + "</m:t></m:r>"; }
// xml:space="preserve" keeps the blanks at the ends of a run. Without it "The sum " could lose the
// space before the equation that the tests look for.
std::string W(const std::string &text) { return "<w:r><w:t xml:space=\"preserve\">" + text + "</w:t></w:r>"; }
std::string Sub(const std::string &base, const std::string &sub) {
  return "<m:sSub><m:e>" + R(base) + "</m:e><m:sub>" + R(sub) + "</m:sub></m:sSub>";
}

// e_i = ∑_(j=1)^n e_j R_ij
const std::string kSum = "<m:oMath>" + Sub("e", "i") + R("=") +
                         "<m:nary><m:naryPr><m:chr m:val=\"\u2211\"/><m:limLoc m:val=\"undOvr\"/></m:naryPr>"
                         "<m:sub>" +
                         R("j=1") + "</m:sub><m:sup>" + R("n") + "</m:sup><m:e>" + Sub("e", "j") +
                         Sub("R", "ij") + "</m:e></m:nary></m:oMath>";
// The linear form is (a+b)/c = sqrt(x). degHide with an empty degree makes the radical a plain
// square root, and the oMathPara wrapper is what makes the equation a displayed one, written as
// display="block".
const std::string kDisplayed = "<m:oMathPara><m:oMath><m:f><m:num>" + R("a+b") + "</m:num><m:den>" + R("c") +
                               "</m:den></m:f>" + R("=") +
                               "<m:rad><m:radPr><m:degHide m:val=\"1\"/></m:radPr>" + "<m:deg/><m:e>" +
                               R("x") + "</m:e></m:rad></m:oMath></m:oMathPara>";

// Writes one paragraph for each place an equation can stand in: inside a heading, in the middle of
// a sentence, and alone as a displayed equation. The tests share this document, so a change here
// alters the strings they expect.
void WriteEquations(const fs::path &path) {
  DocxFixture doc;
  doc.Markup("<w:pPr><w:pStyle w:val=\"Heading1\"/></w:pPr>" + W("Weights ") + "<m:oMath>" + Sub("w", "k") +
             "</m:oMath>")
      .Markup(W("The sum ") + kSum + W(" holds."))
      .Markup(kDisplayed);
  doc.Write(path);
}

// Returns the title=count pairs of a sections.json joined by semicolons. The script's exit code is
// dropped, so a missing or malformed file shows up only as empty output. Callers must check the
// text for something they expect before they compare two results.
std::string Characters(const fs::path &json) {
  const char *script =
      "import json,sys\n"
      "d=json.load(open(sys.argv[1],encoding='utf-8'))\n"
      "print(';'.join(s['title']+'='+str(s['characters']) for s in d['sections']))\n";
  // With -c, Python puts "-c" in argv[0], so the path arrives as argv[1].
  return RunCli("/usr/bin/python3", {"-c", script, json.string()}).out;
}

TEST(CliMath, EquationsBecomeMathMlInHtml) {
  TempDir dir;
  WriteEquations(dir.path() / "eq.docx");
  const fs::path out = dir.path() / "eq.html";
  ASSERT_EQ(Sectex({"convert", (dir.path() / "eq.docx").string(), "--single", out.string()}).exitCode, 0);
  const std::string html = ReadText(out);
  // The run "j=1" is split into identifier, operator and number. These three need an mrow to count
  // as the one lower limit that munderover takes, while the single n stands bare.
  EXPECT_NE(
      html.find("<p>The sum <math><msub><mi>e</mi><mi>i</mi></msub><mo>=</mo><mrow><munderover><mo>\u2211</"
                "mo><mrow><mi>j</mi><mo>=</mo><mn>1</mn></mrow><mi>n</mi></munderover>"),
      std::string::npos)
      << html;
  // The blank before "holds." must survive after the closing math tag.
  EXPECT_NE(html.find("</mrow></mrow></math> holds.</p>"), std::string::npos) << html;
  // mfrac takes exactly two children, so the numerator a+b is grouped in an mrow and the lone c is
  // not.
  EXPECT_NE(html.find("<math display=\"block\"><mfrac><mrow><mi>a</mi><mo>+</mo><mi>b</mi></mrow><mi>c</mi></"
                      "mfrac><mo>=</mo><msqrt><mi>x</mi></msqrt></math>"),
            std::string::npos)
      << html;
  // The id comes from the linear text of the title: "Weights w_k" becomes weights-w-k, with the
  // blank and the underscore both turned into hyphens. The heading's content still holds MathML.
  EXPECT_NE(html.find("<h1 id=\"weights-w-k\">Weights <math><msub><mi>w</mi><mi>k</mi></msub></math></h1>"),
            std::string::npos)
      << html;
  EXPECT_NE(html.find("<title>eq</title>"), std::string::npos) << html;  // the document's name
  // The linear form must not leak into the page beside the MathML. The sum contains e_j, so
  // finding that string would mean it did.
  EXPECT_EQ(html.find("e_j"), std::string::npos) << html;
}

TEST(CliMath, EquationsBecomeLinearTextInPlainText) {
  TempDir dir;
  WriteEquations(dir.path() / "eq.docx");
  const CliResult result =
      Sectex({"convert", (dir.path() / "eq.docx").string(), "-t", "text", "--single", "-"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  // A limit of several symbols is put in parentheses, as in _(j=1), while the single n follows the
  // caret bare.
  EXPECT_NE(result.out.find("The sum e_i = \u2211_(j=1)^n e_j R_ij holds."), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("(a+b)/c = sqrt(x)"), std::string::npos) << result.out;
  // The fixture's own text has no "<", so even one in the output would be markup left behind.
  EXPECT_EQ(result.out.find('<'), std::string::npos) << result.out;
}

TEST(CliMath, EquationsInXmlAreMathMlThatTheSchemaAccepts) {
  TempDir dir;
  WriteEquations(dir.path() / "eq.docx");
  const fs::path out = dir.path() / "eq.xml";
  ASSERT_EQ(
      Sectex({"convert", (dir.path() / "eq.docx").string(), "-t", "xml", "--single", out.string()}).exitCode,
      0);
  const std::string xml = ReadText(out);
  // In XML the math element declares its own namespace, which the HTML output leaves out.
  EXPECT_NE(xml.find("<math xmlns=\"http://www.w3.org/1998/Math/MathML\"><msub><mi>e</mi>"),
            std::string::npos)
      << xml;
  EXPECT_NE(xml.find("<math xmlns=\"http://www.w3.org/1998/Math/MathML\" display=\"block\"><mfrac>"),
            std::string::npos)
      << xml;
  // xmllint exits with a code other than 0 when the file breaks the schema. --noout keeps it from
  // echoing the document, and its messages go to standard error, which the check below prints.
  const CliResult valid =
      RunCli("/usr/bin/xmllint", {"--noout", "--relaxng", SECTEX_XML_SCHEMA, out.string()});
  EXPECT_EQ(valid.exitCode, 0) << valid.err;
}

// The text files' character counts in sections.json are those of the typed linear text.
TEST(CliMath, CharacterCountsSeeTheLinearText) {
  TempDir dir;
  WriteEquations(dir.path() / "eq.docx");
  // A control document with the linear text typed by hand. Its strings must match what the
  // converter makes of the equations, character for character, or the counts differ for the wrong
  // reason.
  DocxFixture typed;
  typed.Heading(1, "Weights w_k")
      .Paragraph("The sum e_i = \u2211_(j=1)^n e_j R_ij holds.")
      .Paragraph("(a+b)/c = sqrt(x)");
  typed.Write(dir.path() / "typed.docx");
  ASSERT_EQ(
      Sectex({"convert", (dir.path() / "eq.docx").string(), "-t", "text", "-o", (dir.path() / "eq").string()})
          .exitCode,
      0);
  ASSERT_EQ(Sectex({"convert", (dir.path() / "typed.docx").string(), "-t", "text", "-o",
                    (dir.path() / "typed").string()})
                .exitCode,
            0);
  const std::string counts = Characters(dir.path() / "eq" / "sections.json");
  // Guards the comparison below: if both scripts failed, two empty strings would be equal and the
  // test would pass without having compared anything.
  EXPECT_NE(counts.find("Weights w_k="), std::string::npos) << counts;
  EXPECT_EQ(counts, Characters(dir.path() / "typed" / "sections.json"));
}

TEST(CliMath, EquationsInALegacyCharsetUseCharacterReferences) {
  TempDir dir;
  WriteEquations(dir.path() / "eq.docx");
  const fs::path out = dir.path() / "eq.html";
  ASSERT_EQ(Sectex({"convert", (dir.path() / "eq.docx").string(), "--charset", "windows-1252", "--single",
                    out.string()})
                .exitCode,
            0);
  const std::string html = ReadText(out);
  // The sum sign U+2211 has no place in windows-1252, so it is written as its decimal reference:
  // 0x2211 is 8721.
  EXPECT_NE(html.find("<munderover><mo>&#8721;</mo>"), std::string::npos) << html;
}

}  // namespace
}  // namespace sectex::test
