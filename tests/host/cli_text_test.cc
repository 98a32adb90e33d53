// Plain text through the sectex command: detection, the heading guesses,
// the input's charset, and -f forcing a reader.
#include <gtest/gtest.h>

#include "docx_fixture.h"
#include "run_cli.h"

namespace sectex::test {
namespace {

namespace fs = std::filesystem;

// Global options go before the command word, so the module directory is put at the front of the
// list.
CliResult Sectex(std::vector<std::string> args) {
  args.insert(args.begin(), {"--modules", SECTEX_MODULE_DIR});
  return RunCli(SECTEX_CLI, args);
}

// Sample for both the heading guesses and the charset. The bytes E9, 93 and 94 are an accented e
// and curly quotes in windows-1252 but are invalid as UTF-8 here. The form feed stands directly
// before "2. Results", so a heading has to be recognised after a page break as well.
const std::string kNotes =
    "NOTES\r\n\r\n1. Introduction\r\n\r\nA first line\r\nand a second.\r\n\r\n1.1 Scope\r\n\r\nCaf\xE9 "
    "\x93quoted\x94.\f2. Results\r\n\r\nIt works.\r\n";

TEST(CliText, TocAndConvertWithTheTextOptions) {
  TempDir dir;
  const fs::path notes = dir.path() / "notes";  // no extension: the content says text
  WriteText(notes, kNotes);
  struct Case {
    std::vector<std::string> args;
    std::string out;  // what standard output holds
  };
  // Without --text-headings no line counts as a heading, so the toc is one untitled section. With
  // "numbered", the text before the first heading becomes untitled section 1, which is why "1.
  // Introduction" is listed as 2. When UTF-8 is forced, each of the three bytes that do not fit
  // becomes U+FFFD, written as EF BF BD.
  const Case cases[] = {
      {{"toc", notes.string()}, "1\n"},
      {{"toc", notes.string(), "--text-headings", "numbered"},
       "1\n2 1. Introduction\n  1.1 Scope\n3 2. Results\n"},
      {{"toc", notes.string(), "--text-headings=caps"},
       "1 NOTES\n"},  // one section: the only heading opens the text
      {{"convert", notes.string(), "-t", "html", "--single", "-"}, "A first line<br>and a second."},
      {{"convert", notes.string(), "-t", "text", "--single", "-"},
       "Caf\xC3\xA9 \xE2\x80\x9Cquoted\xE2\x80\x9D."},
      {{"convert", notes.string(), "-t", "text", "--single", "-", "--input-charset", "utf-8"},
       "Caf\xEF\xBF\xBD \xEF\xBF\xBDquoted\xEF\xBF\xBD."},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args.back());
    const CliResult result = Sectex(c.args);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // A toc is short enough to compare whole, which also shows that nothing else is listed. For a
    // conversion only the passage in question is searched for.
    if (c.args[0] == "toc") {
      EXPECT_EQ(result.out, c.out);
    } else {
      EXPECT_NE(result.out.find(c.out), std::string::npos) << result.out;
    }
  }
}

// -f names the reader, whatever the content and the name say.
TEST(CliText, FromForcesTheReader) {
  TempDir dir;
  // Names and contents are crossed on purpose: a package called .txt here and plain text called
  // .docx below, so each row shows which of the two decided.
  DocxFixture().Heading(1, "Introduction").Paragraph("Body.").Write(dir.path() / "report.txt");
  WriteText(dir.path() / "notes.docx", "1. Plain\n\ntext named as a package\n");
  const std::string report = (dir.path() / "report.txt").string(),
                    notes = (dir.path() / "notes.docx").string();
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string out;
  };
  // Content recognised as a package wins over the name, but plain text named .docx is still taken
  // for a package and fails with 5. A forced reader settles both cases. "rtf" names no reader,
  // which is a command line mistake and gives 2.
  const Case cases[] = {
      {{"toc", report}, 0, "1 Introduction\n"},  // the content decides
      {{"toc", report, "-f", "text"}, 0, "1\n"},
      {{"toc", notes}, 5, ""},  // the extension: a damaged package
      {{"toc", notes, "--from", "text", "--text-headings", "numbered"}, 0, "1 1. Plain\n"},
      {{"toc", notes, "-f", "docx"}, 5, ""},
      {{"toc", notes, "-f", "rtf"}, 2, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.args[1] + " " + c.args.back());
    const CliResult result = Sectex(c.args);
    EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
    // The failing rows expect an empty string: errors must not put anything on standard output.
    EXPECT_EQ(result.out, c.out);
  }
}

// A batch converts text files and skips binaries; with -f text it skips nothing.
TEST(CliText, BatchesSkipBinariesUnlessAReaderIsNamed) {
  TempDir dir;
  const fs::path in = dir.path() / "in";
  fs::create_directory(in);
  WriteText(in / "readme", "Plain text without an extension.\n");
  WriteText(in / "notes.txt", kNotes);
  // The explicit length of 16 keeps the zero bytes, at which a plain literal would be cut. They
  // also make the content plainly binary.
  WriteText(in / "logo.png", std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16));
  const CliResult detected = Sectex({"convert", in.string(), "-o", (dir.path() / "out").string()});
  // A skipped file is not a failure, so the batch still ends with 0.
  EXPECT_EQ(detected.exitCode, 0) << detected.err;
  EXPECT_NE(detected.err.find("3 documents: 2 converted, 0 failed, 0 refused, 1 skipped (no reader)"),
            std::string::npos)
      << detected.err;
  EXPECT_TRUE(fs::exists(dir.path() / "out" / "readme" / "index.html"));
  // Writes to a directory of its own, so that the results of the first run cannot affect this one.
  // The image now counts as converted, since the named reader replaces detection.
  const CliResult forced =
      Sectex({"convert", in.string(), "-o", (dir.path() / "forced").string(), "-f", "text"});
  EXPECT_EQ(forced.exitCode, 0) << forced.err;
  EXPECT_NE(forced.err.find("3 documents: 3 converted"), std::string::npos) << forced.err;
}

}  // namespace
}  // namespace sectex::test
