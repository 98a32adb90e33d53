// Runs the sectex command and collects what it did.
#ifndef SECTEX_TESTS_HOST_RUN_CLI_H
#define SECTEX_TESTS_HOST_RUN_CLI_H

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace sectex::test {

struct CliResult {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// Runs program with args (no shell), with standard input from /dev/null.
CliResult RunCli(const std::string &program, const std::vector<std::string> &args);
// The same with input written into a pipe on its standard input, and
// TMPDIR set to tmpdir when that is given.
CliResult RunCliPiped(const std::string &program, const std::vector<std::string> &args,
                      const std::string &input, const std::filesystem::path &tmpdir = {});

// The same, calling whileRunning with the command's process id as soon as
// it runs (to signal it); the result once it has ended.
CliResult RunCliWhile(const std::string &program, const std::vector<std::string> &args,
                      const std::function<void(pid_t)> &whileRunning);

// A fresh directory, removed with the object.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;
  const std::filesystem::path &path() const { return path_; }

 private:
  std::filesystem::path path_;
};

std::string ReadText(const std::filesystem::path &path);
void WriteText(const std::filesystem::path &path, const std::string &text);

}  // namespace sectex::test

#endif
