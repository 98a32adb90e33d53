/*
 * Collects the failures of a batch in a temporary file and in a table of counts, both guarded by
 * one mutex. Open comes first and makes the file, Add may then run on several threads, and Commit
 * renames the file to its final path. A log that is destroyed before Commit removes its temporary
 * file.
 */
#include "host/failure_log.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "host/escape.h"

namespace sectex::host {

namespace fs = std::filesystem;

FailureLog::~FailureLog() {
  if (!file_) return;
  std::fclose(file_);
  unlink(temporary_.c_str());
}

bool FailureLog::Open(const fs::path &path, std::string &error) {
  path_ = path;
  std::error_code code;
  fs::create_directories(path.parent_path(), code);
  // The temporary file shares the report's folder because rename cannot cross file systems.
  // mkstemp writes the real name over the X's, so pattern is the name to keep.
  std::string pattern = (path.parent_path() / ".sectex-failures-XXXXXX").string();
  const int fd = mkstemp(pattern.data());
  if (fd < 0 || !(file_ = fdopen(fd, "w"))) {
    error = "cannot write " + path.string() + ": " + std::strerror(errno);
    if (fd >= 0) close(fd);
    return false;
  }
  temporary_ = pattern;
  return true;
}

std::string FailureLog::Line(const fs::path &input, const Failure &failure) {
  return "{\"path\": \"" + EscapeJson(input.string()) +
         "\", \"exit_code\": " + std::to_string(ExitCode(failure.kind)) + ", \"message\": \"" +
         EscapeJson(failure.message) + "\"}\n";
}

void FailureLog::Add(const fs::path &input, const Failure &failure) {
  const std::string line = Line(input, failure);
  std::lock_guard<std::mutex> lock(mutex_);
  if (file_ && std::fwrite(line.data(), 1, line.size(), file_) != line.size()) writeFailed_ = true;
  auto key = std::make_pair(failure.kind, failure.message);
  // Once 64 reasons are held, a new kDamaged message counts under kDamaged with an empty text,
  // while messages already in the table keep their own count.
  if (reasons_.size() >= kMaxReasons && !reasons_.count(key)) key.second.clear();
  ++reasons_[key];
}

bool FailureLog::Commit(std::string &error) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!file_) return true;
  // The data is forced to disk before the rename, so the new name does not come to stand for a
  // file with missing lines.
  const bool written = std::fflush(file_) == 0 && !writeFailed_ && fsync(fileno(file_)) == 0;
  const int writeError = errno;
  std::fclose(file_);
  // A null file_ tells the destructor and a second Commit that nothing is left to do.
  file_ = nullptr;
  // The report is an ordinary file for whoever reads it, not a private one.
  if (written) chmod(temporary_.c_str(), 0644);
  if (!written || std::rename(temporary_.c_str(), path_.c_str()) != 0) {
    error = "cannot write " + path_.string() + ": " + std::strerror(written ? errno : writeError);
    unlink(temporary_.c_str());
    return false;
  }
  return true;
}

std::vector<FailureReason> FailureLog::Reasons() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<FailureReason> reasons;
  for (const auto &[key, count] : reasons_) reasons.push_back({key.first, key.second, count});
  // The map yields its entries by kind and message, and the stable sort keeps that message order
  // among equal counts.
  std::stable_sort(reasons.begin(), reasons.end(), [](const FailureReason &a, const FailureReason &b) {
    return a.kind != b.kind ? a.kind < b.kind : a.count > b.count;
  });
  return reasons;
}

}  // namespace sectex::host
