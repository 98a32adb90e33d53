// What the command shows of a batch: on a terminal a progress line over
// all documents (done of total, documents per second, failures so far,
// time left), lines for the failures above it, and at the end a summary.
#ifndef SECTEX_HOST_CLI_BATCH_PROGRESS_H
#define SECTEX_HOST_CLI_BATCH_PROGRESS_H

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>

#include "host/batch.h"
#include "host/cli/progress_bar.h"

namespace sectex::cli {

// "120/4000 documents, 85/s, 3 failed, 0:46 left"; while the total is
// still being counted, it reads "120/1500+" and no time is left to tell.
std::string BatchProgressText(uint64_t done, uint64_t total, bool counted, uint64_t failed, double seconds);

// The summary on standard error: the counts, the failures by exit code and
// reason, and where they are listed.
std::string BatchSummaryText(const host::BatchCounts &counts, const host::BatchResult &result,
                             const std::filesystem::path &report);

class BatchProgress {
 public:
  // show: draw the progress line (when standard error is a terminal).
  BatchProgress(const host::BatchCounts &counts, bool show);
  // Redraws the line; on the batch's own thread.
  void Tick();
  // Writes a message line above the progress line; from any thread.
  void Print(const std::string &line);
  void Done();

 private:
  const host::BatchCounts &counts_;
  const bool show_;
  std::mutex mutex_;
  ProgressBar bar_;
  const std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
};

}  // namespace sectex::cli

#endif
