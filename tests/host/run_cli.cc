/*
 * Starts a program in a child process, waits for it and returns its exit code and both outputs.
 * The RunCli functions differ only in the standard input, TMPDIR and callback they hand to Run,
 * which does the fork, the redirection and the wait. Output goes to files in a TempDir, not to
 * pipes, so a command that prints a lot cannot block while the parent is still in the callback.
 */
#include "run_cli.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>

namespace sectex::test {

namespace {

// stdinFd: the child's standard input, -1 for /dev/null.
CliResult Run(const std::string &program, const std::vector<std::string> &args, int stdinFd,
              const std::filesystem::path &tmpdir, const std::function<void(pid_t)> &whileRunning) {
  TempDir capture;
  const std::filesystem::path outPath = capture.path() / "out", errPath = capture.path() / "err";
  CliResult result;
  const pid_t child = fork();
  if (child == 0) {
    // Set after the fork, so the test process keeps its own TMPDIR.
    if (!tmpdir.empty()) setenv("TMPDIR", tmpdir.c_str(), 1);
    const int in = stdinFd >= 0 ? stdinFd : open("/dev/null", O_RDONLY);
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(program.c_str()));
    for (const std::string &arg : args) argv.push_back(const_cast<char *>(arg.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    // Reached only if execv fails; _exit skips the exit handlers and stream buffers copied from
    // the parent.
    _exit(127);
  }
  // Runs before waitpid, so the process id stays valid for signals even if the command has already
  // ended.
  if (whileRunning) whileRunning(child);
  int status = 0;
  waitpid(child, &status, 0);
  // A signal's number is added to 128, as shells do: SIGTERM, 15, gives 143.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.out = ReadText(outPath);
  result.err = ReadText(errPath);
  return result;
}

}  // namespace

CliResult RunCli(const std::string &program, const std::vector<std::string> &args) {
  return Run(program, args, -1, {}, nullptr);
}

CliResult RunCliPiped(const std::string &program, const std::vector<std::string> &args,
                      const std::string &input, const std::filesystem::path &tmpdir) {
  int ends[2];
  // O_CLOEXEC keeps the write end out of the command, which would otherwise never see the end of
  // its own input.
  if (pipe2(ends, O_CLOEXEC) != 0) std::abort();
  // The child gets a copy of the read end without O_CLOEXEC through dup2.
  CliResult result = Run(program, args, ends[0], tmpdir, [&](pid_t) {
    // With no reader left in the parent, a write fails once the command has gone instead of
    // blocking on a full pipe.
    close(ends[0]);
    struct sigaction action {
    }, previous{};
    // Ignoring SIGPIPE turns that failure into a return value; by default the signal would end the
    // test process.
    action.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &action, &previous);
    size_t done = 0;
    while (done < input.size()) {
      const ssize_t wrote = write(ends[1], input.data() + done, input.size() - done);
      if (wrote <= 0) break;  // the command stopped reading
      done += static_cast<size_t>(wrote);
    }
    // Gives the command its end of input; it must come before Run waits, or both sides could wait
    // forever.
    close(ends[1]);
    sigaction(SIGPIPE, &previous, nullptr);
  });
  return result;
}

CliResult RunCliWhile(const std::string &program, const std::vector<std::string> &args,
                      const std::function<void(pid_t)> &whileRunning) {
  return Run(program, args, -1, {}, whileRunning);
}

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "sectex-test-XXXXXX").string();
  // mkdtemp replaces the X's in place, so pattern holds the real name afterwards.
  if (!mkdtemp(pattern.data())) std::abort();
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code error;
  // Tests may have taken rights away, and a directory's entries can only be listed and removed
  // with the owner's rights on it.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                               error);
  for (const auto &entry : std::filesystem::recursive_directory_iterator(path_, error)) {
    std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, error);
  }
  std::filesystem::remove_all(path_, error);
}

std::string ReadText(const std::filesystem::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteText(const std::filesystem::path &path, const std::string &text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

}  // namespace sectex::test
