// The failures of a batch as they happen: one JSON line per document in
// OUT/failures.jsonl, and a count per exit code and reason for the summary.
// The lines go to a temporary file beside the report that replaces it when
// the batch ends, so a run that is cut short leaves the last report whole.
#ifndef SECTEX_HOST_FAILURE_LOG_H
#define SECTEX_HOST_FAILURE_LOG_H

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "host/failure.h"

namespace sectex::host {

struct FailureReason {
  FailureKind kind;
  std::string message;
  uint64_t count;
};

class FailureLog {
 public:
  FailureLog() = default;
  ~FailureLog();
  FailureLog(const FailureLog &) = delete;
  FailureLog &operator=(const FailureLog &) = delete;

  // Starts the report at path (creating its folder); false with error.
  bool Open(const std::filesystem::path &path, std::string &error);
  // One document that did not convert; safe from several threads.
  void Add(const std::filesystem::path &input, const Failure &failure);
  // Puts the report in place; false with error.
  bool Commit(std::string &error);

  // The reasons by exit code, then by count (most first). Past
  // kMaxReasons distinct messages, the others count under their code alone.
  std::vector<FailureReason> Reasons() const;
  static constexpr size_t kMaxReasons = 64;

  // One line of the report.
  static std::string Line(const std::filesystem::path &input, const Failure &failure);

 private:
  mutable std::mutex mutex_;
  std::filesystem::path path_, temporary_;
  std::FILE *file_ = nullptr;
  bool writeFailed_ = false;
  std::map<std::pair<FailureKind, std::string>, uint64_t> reasons_;
};

}  // namespace sectex::host

#endif
