// The command line and the failures that come before any document is read.
#include <gtest/gtest.h>

#include <cstdlib>

#include "host/version.h"
#include "run_cli.h"

namespace sectex::test {
namespace {

// Names the built modules for tests that are not about finding them. Those that are call RunCli
// directly, so that this option does not hide the lookup.
CliResult Sectex(std::vector<std::string> args) {
  args.insert(args.begin(), {"--modules", SECTEX_MODULE_DIR});
  return RunCli(SECTEX_CLI, args);
}

TEST(Cli, HelpNamesTheExitCodes) {
  // No module directory is given here: help has to work before any module is found.
  const CliResult result = RunCli(SECTEX_CLI, {"--help"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_NE(result.out.find("Exit codes:"), std::string::npos);
  EXPECT_NE(result.out.find("convert"), std::string::npos);
  const CliResult convertHelp = RunCli(SECTEX_CLI, {"convert", "--help"});
  EXPECT_EQ(convertHelp.exitCode, 0);
  EXPECT_NE(convertHelp.out.find("--heading-style"), std::string::npos);
}

TEST(Cli, WrongCommandLinesExitWithTwo) {
  TempDir dir;
  // The document exists but is empty, so a code of 2 cannot be the 3 of a missing document and
  // must come from the command line itself.
  WriteText(dir.path() / "a.docx", "");
  const std::string doc = (dir.path() / "a.docx").string();
  // Each row has one mistake, from a missing command to an input directory without documents. Rows
  // with a document otherwise give what convert needs, so the code can be traced to that mistake.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"frobnicate"},
      {"convert"},
      {"convert", doc},
      {"convert", doc, "-o", "x", "--single", "y"},
      {"convert", doc, doc, "--single", "y"},
      {"convert", doc, "-o", "x", "-t", "pdf"},
      {"convert", doc, "-o", "x", "--detect", "9:bold"},
      {"convert", doc, "-o", "x", "--heading-style", "Heading"},
      {"convert", doc, "-o", "x", "--charset", "klingon"},
      {"convert", doc, "-o", "x", "--memory-limit", "lots"},
      {"convert", doc, "-o", "x", "--bogus"},
      {"convert", (dir.path() / "empty").string(), "-o", "x"},
  };
  // The rows above hold only the path as text, so it is enough to create the directory before the
  // loop runs them. It has to exist, or the last row would test a missing input instead.
  std::filesystem::create_directory(dir.path() / "empty");
  for (const auto &args : cases) {
    const CliResult result = Sectex(args);
    std::string line;
    for (const auto &arg : args) line += arg + " ";
    EXPECT_EQ(result.exitCode, 2) << line << "\n" << result.err;
    EXPECT_FALSE(result.err.empty()) << line;
  }
  // "x" is relative to the working directory of the test. It must not exist there beforehand, and
  // no refused command may create it.
  EXPECT_FALSE(std::filesystem::exists("x"));
}

TEST(Cli, VersionIsTheProjects) {
  const CliResult result = RunCli(SECTEX_CLI, {"--version"});
  EXPECT_EQ(result.exitCode, 0);
  // Compares the whole output, so an extra word or a missing newline fails as well.
  EXPECT_EQ(result.out, std::string("sectex ") + host::kVersion + "\n");
}

TEST(Cli, WrongCommandLinesSayWhatIsWrongAndSuggestTheFix) {
  TempDir dir;
  const std::string doc = (dir.path() / "a.docx").string();
  WriteText(doc, "");
  const std::string out = (dir.path() / "out").string();
  // Pairs a command line with a part of the message it must cause. The last row differs from a
  // malformed size: 4G parses well and is refused for being out of range.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{doc}, "is not a command; to convert it: sectex convert " + doc + " -o DIR"},
      {{"convrt", doc}, "unknown command \"convrt\"; did you mean \"convert\"?"},
      {{"convert", doc, "-o", out, "--heading-styel", "X=1"},
       "unknown option --heading-styel; did you mean --heading-style?"},
      {{"convert", doc, "-o", out, "--verbos"}, "unknown option --verbos; did you mean --verbose?"},
      {{"toc", doc, "--jsno"}, "unknown option --jsno; did you mean --json?"},
      {{"toc", doc, doc}, "unexpected argument \"" + doc + "\""},
      {{"convert", doc, "-o", out, "--memory-limit", "4G"}, "--memory-limit: expected a size below 2G"},
  };
  for (const auto &[args, message] : cases) {
    const CliResult result = Sectex(args);
    EXPECT_EQ(result.exitCode, 2) << args[0] << " " << args.back();
    EXPECT_NE(result.err.find(message), std::string::npos) << result.err;
  }
  // The rows that name an output use this path, so one check after the loop covers them all.
  EXPECT_FALSE(std::filesystem::exists(out));
}

TEST(Cli, GlobalOptionsWorkAfterTheSubCommand) {
  TempDir dir;
  const std::string missing = (dir.path() / "missing.docx").string();
  // Exit 3 (the document is missing) shows that the line itself was accepted.
  EXPECT_EQ(RunCli(SECTEX_CLI, {"toc", missing, "--modules", SECTEX_MODULE_DIR, "-v"}).exitCode, 3);
  EXPECT_EQ(RunCli(SECTEX_CLI, {"convert", "-v", "--modules", SECTEX_MODULE_DIR, missing, "-o",
                                (dir.path() / "out").string()})
                .exitCode,
            3);
  // An accepted option could still be ignored. Pointing it at a directory without modules proves
  // that it takes effect, and that the modules are looked for before the document: the code is 9
  // and not 3.
  const CliResult wrongModules = RunCli(SECTEX_CLI, {"toc", missing, "--modules", dir.path().string()});
  EXPECT_EQ(wrongModules.exitCode, 9) << wrongModules.err;
}

TEST(Cli, MissingModulesExitWithNine) {
  TempDir dir;
  const CliResult result = RunCli(SECTEX_CLI, {"--modules", dir.path().string(), "toc", "a.docx"});
  EXPECT_EQ(result.exitCode, 9);
  // The message has to name the file that was not found, not just report a failure.
  EXPECT_NE(result.err.find("libsectex.so"), std::string::npos) << result.err;
}

TEST(Cli, FindsItsModulesWithoutSettingsAndHonoursTheEnvironment) {
  TempDir dir;
  const std::string missing = (dir.path() / "nowhere.docx").string();
  // Removes a value inherited from the shell, which would otherwise decide where the modules are
  // looked for.
  unsetenv("SECTEX_MODULE_DIR");
  // Found next to the program: the document is what is missing, not the modules.
  EXPECT_EQ(RunCli(SECTEX_CLI, {"toc", missing}).exitCode, 3);
  // An empty directory in the variable must lead to 9 even though modules lie next to the program:
  // the environment goes before the default place.
  setenv("SECTEX_MODULE_DIR", dir.path().c_str(), 1);
  const CliResult fromEnvironment = RunCli(SECTEX_CLI, {"toc", missing});
  setenv("SECTEX_MODULE_DIR", SECTEX_MODULE_DIR, 1);
  const CliResult overridden = RunCli(SECTEX_CLI, {"toc", missing});
  // The variable belongs to the test process, so it is cleared as soon as both runs are done. The
  // run with --modules at the end must not see it either.
  unsetenv("SECTEX_MODULE_DIR");
  EXPECT_EQ(fromEnvironment.exitCode, 9) << fromEnvironment.err;
  EXPECT_EQ(overridden.exitCode, 3) << overridden.err;
  // With the variable gone, the option alone overrides the modules next to the program.
  EXPECT_EQ(RunCli(SECTEX_CLI, {"--modules", dir.path().string(), "toc", missing}).exitCode, 9);
}

TEST(Cli, AMissingDocumentExitsWithThreeAndWritesNothing) {
  TempDir dir;
  const std::string missing = (dir.path() / "nowhere.docx").string();
  const CliResult result = Sectex({"convert", missing, "-o", (dir.path() / "out").string()});
  EXPECT_EQ(result.exitCode, 3);
  EXPECT_NE(result.err.find("nowhere.docx: no such file"), std::string::npos) << result.err;
  // The output directory may not appear even empty, so the input has to be checked before it is
  // made.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "out"));
  EXPECT_EQ(Sectex({"toc", missing}).exitCode, 3);
  EXPECT_EQ(Sectex({"tokens", missing}).exitCode, 3);
}

TEST(Cli, AnUnknownFormatExitsWithFour) {
  TempDir dir;
  // The length is given because the text holds zero bytes: without it the string would end after 7
  // characters instead of 10. The literal is broken after \x7F because the E of ELF is a hex digit
  // and would be read as part of the escape.
  const std::string program(
      "\x7F"
      "ELF\2\1\1\0\0\0",
      10);  // no reader reads binaries
  WriteText(dir.path() / "program", program);
  const CliResult result =
      Sectex({"convert", (dir.path() / "program").string(), "-o", (dir.path() / "out").string()});
  EXPECT_EQ(result.exitCode, 4) << result.err;
  EXPECT_NE(result.err.find("no reader for this document"), std::string::npos) << result.err;
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "out"));
}

TEST(Cli, AnOutputThatCannotBeMadeExitsWithEight) {
  TempDir dir;
  WriteText(dir.path() / "file", "x");
  WriteText(dir.path() / "a.docx", "");
  // "file" is a regular file, so no directory can be made beneath it. The document is empty too,
  // yet the code is 8: the output is tried before the document's content matters.
  const CliResult result =
      Sectex({"convert", (dir.path() / "a.docx").string(), "-o", (dir.path() / "file" / "out").string()});
  EXPECT_EQ(result.exitCode, 8) << result.err;
  // The file standing in the way must keep its content.
  EXPECT_EQ(ReadText(dir.path() / "file"), "x");
}

}  // namespace
}  // namespace sectex::test
