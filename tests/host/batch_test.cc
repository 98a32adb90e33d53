// Batches of the sectex command: folders walked, failures reported,
// interrupted runs resumed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <set>

#include "docx_fixture.h"
#include "run_cli.h"

namespace sectex::test {
namespace {

namespace fs = std::filesystem;

CliResult Sectex(std::vector<std::string> args) {
  args.insert(args.begin(), {"--modules", SECTEX_MODULE_DIR});
  return RunCli(SECTEX_CLI, args);
}

void WriteDocument(const fs::path &path, const std::string &title) {
  fs::create_directories(path.parent_path());
  DocxFixture doc;
  doc.Heading(1, title).Paragraph("Text of " + title + ".");
  doc.Write(path);
}

// The output folders that hold a sections.json, relative to out.
std::set<std::string> Converted(const fs::path &out) {
  std::set<std::string> folders;
  for (const auto &entry : fs::recursive_directory_iterator(out)) {
    if (entry.path().filename() == "sections.json")
      folders.insert(fs::relative(entry.path().parent_path(), out).string());
  }
  return folders;
}

// Anything a conversion stages before its commit.
std::vector<std::string> Staged(const fs::path &out) {
  std::vector<std::string> names;
  for (const auto &entry : fs::recursive_directory_iterator(out)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(".sectex-", 0) == 0 && name != ".sectex-complete") names.push_back(entry.path().string());
  }
  return names;
}

void SetModified(const fs::path &path, time_t seconds) {
  const struct timeval times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(utimes(path.c_str(), times), 0);
}

TEST(CliBatch, AFolderTreeConvertsIntoItsMirrorWithAFailureReport) {
  TempDir dir;
  const fs::path in = dir.path() / "in", out = dir.path() / "out";
  WriteDocument(in / "report.docx", "Top");
  WriteDocument(in / "report" / "report.docx", "Nested");
  WriteDocument(in / "2024" / "q1" / "summary.docx", "Deep");
  WriteDocument(in / "2024" / "q1" / "summary.docm", "Deep twin");
  WriteText(in / "2024" / "readme.txt", "plain text converts too");
  WriteText(in / "2024" / "logo.png", "\x89PNG\r\n\x1A\n no reader takes this");
  WriteText(in / "2024" / "broken.docx", "not a zip archive");
  const CliResult result = Sectex({"convert", in.string(), "-o", out.string(), "-j", "3"});
  EXPECT_EQ(result.exitCode, 5) << result.err;
  EXPECT_EQ(Converted(out), (std::set<std::string>{"report.docx", "report/report", "2024/q1/summary",
                                                   "2024/q1/summary.docm", "2024/readme.txt"}));
  EXPECT_TRUE(Staged(out).empty());

  // One line per document that did not convert, with the message that a
  // conversion of that document alone prints.
  const std::string broken = (in / "2024" / "broken.docx").string();
  const CliResult alone = Sectex({"convert", broken, "-o", (dir.path() / "alone").string()});
  ASSERT_EQ(alone.exitCode, 5);
  const std::string prefix = "sectex: " + broken + ": ";
  ASSERT_EQ(alone.err.rfind(prefix, 0), 0u) << alone.err;
  const std::string message = alone.err.substr(prefix.size(), alone.err.find('\n') - prefix.size());
  EXPECT_EQ(ReadText(out / "failures.jsonl"),
            "{\"path\": \"" + broken + "\", \"exit_code\": 5, \"message\": \"" + message + "\"}\n");

  EXPECT_NE(result.err.find(prefix + message + "\n"), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("7 documents: 5 converted, 0 failed, 1 refused, 1 skipped (no reader)"),
            std::string::npos)
      << result.err;
  EXPECT_NE(result.err.find("exit 5, 1 document: " + message), std::string::npos) << result.err;
}

TEST(CliBatch, ResumeSkipsCompleteFoldersAndRedoesTheRest) {
  TempDir dir;
  const fs::path in = dir.path() / "in", out = dir.path() / "out";
  for (const char *name : {"kept", "half", "changed", "new"})
    WriteDocument(in / (std::string(name) + ".docx"), name);
  ASSERT_EQ(Sectex({"convert", in.string(), "-o", out.string()}).exitCode, 0);
  // What an earlier run left: a folder cut short before its commit was
  // marked, an input changed since, and a document not converted yet.
  fs::remove(out / "half" / ".sectex-complete");
  fs::remove(out / "half" / "index.html");
  SetModified(in / "changed.docx", 1000000000);
  fs::remove_all(out / "new");
  WriteText(out / "kept" / "index.html", "left alone");

  const CliResult resumed = Sectex({"convert", "--resume", in.string(), "-o", out.string()});
  ASSERT_EQ(resumed.exitCode, 0) << resumed.err;
  EXPECT_NE(
      resumed.err.find("4 documents: 3 converted, 0 failed, 0 refused, 0 skipped (no reader), 1 already "
                       "converted"),
      std::string::npos)
      << resumed.err;
  EXPECT_EQ(ReadText(out / "kept" / "index.html"), "left alone");
  EXPECT_TRUE(fs::exists(out / "half" / "index.html"));
  EXPECT_EQ(Converted(out), (std::set<std::string>{"kept", "half", "changed", "new"}));
  for (const char *name : {"kept", "half", "changed", "new"}) {
    EXPECT_TRUE(fs::exists(out / name / ".sectex-complete")) << name;
  }

  // Without --resume every document is converted again.
  const CliResult again = Sectex({"convert", in.string(), "-o", out.string()});
  EXPECT_EQ(again.exitCode, 0);
  EXPECT_NE(ReadText(out / "kept" / "index.html"), "left alone");
}

TEST(CliBatch, CtrlCStartsNoNewDocumentAndResumeConvertsTheRest) {
  TempDir dir;
  const fs::path in = dir.path() / "in", out = dir.path() / "out";
  WriteDocument(in / "first.docx", "First");
  WriteDocument(in / "last.docx", "Last");
  // The second document comes through a pipe that the test writes: the
  // interrupt comes while the batch reads it, and the test writes on until
  // the batch stops reading, so the cancel is seen before any next document.
  const fs::path fifo = dir.path() / "waiting.docx";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::vector<std::string> args = {"--modules", SECTEX_MODULE_DIR, "convert", "-j", "1",
                                         "-o",        out.string()};
  std::vector<std::string> all = args;
  all.insert(all.end(), {(in / "first.docx").string(), fifo.string(), (in / "last.docx").string()});
  struct sigaction ignore {
  }, previous{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &previous);
  const CliResult interrupted = RunCliWhile(SECTEX_CLI, all, [&](pid_t child) {
    const int pipe = open(fifo.c_str(), O_WRONLY);  // once the batch reads it
    ASSERT_GE(pipe, 0);
    EXPECT_TRUE(fs::exists(out / "first" / ".sectex-complete"));
    kill(child, SIGINT);
    const std::string block(65536, 'x');
    while (write(pipe, block.data(), block.size()) > 0) {
    }
    close(pipe);
  });
  sigaction(SIGPIPE, &previous, nullptr);
  EXPECT_NE(interrupted.exitCode, 0) << interrupted.err;
  EXPECT_NE(interrupted.err.find("cancelled"), std::string::npos) << interrupted.err;
  EXPECT_EQ(Converted(out), std::set<std::string>{"first"});
  EXPECT_TRUE(Staged(out).empty());
  EXPECT_NE(ReadText(out / "failures.jsonl").find(fifo.string()), std::string::npos);

  // The same names without the pipe: the first is complete, the last is not.
  all = args;
  all.insert(all.end(), {"--resume", (in / "first.docx").string(), (in / "last.docx").string()});
  const CliResult resumed = RunCli(SECTEX_CLI, all);
  EXPECT_EQ(resumed.exitCode, 0) << resumed.err;
  EXPECT_NE(resumed.err.find("1 converted"), std::string::npos) << resumed.err;
  EXPECT_EQ(Converted(out), (std::set<std::string>{"first", "last"}));
}

}  // namespace
}  // namespace sectex::test
