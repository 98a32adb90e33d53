// Many documents at once: the documents of a DocumentWalk, each into its
// own folder, on several threads, each job with its own services table.
// Nothing grows with the number of documents: the walk is lazy, every
// report is handed on and dropped, and the failures go straight into
// OUT/failures.jsonl.
#ifndef SECTEX_HOST_BATCH_H
#define SECTEX_HOST_BATCH_H

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "host/conversion.h"
#include "host/document_walk.h"
#include "host/failure_log.h"

namespace sectex::host {

// What became of one document of a batch.
enum class BatchOutcome {
  kConverted,
  kFailed,    // report.failure says why
  kSkipped,   // found in a folder, and no reader takes it
  kComplete,  // --resume: converted by an earlier run from the same file
};

// The file that marks an output folder as complete: written once its
// conversion is committed, with the size and modification time of the
// input it came from.
inline constexpr const char *kCompleteMarkerName = ".sectex-complete";

struct BatchOptions {
  unsigned threads = 1;
  // Skips a document whose output folder is marked complete for its input's
  // size and modification time.
  bool resume = false;
};

// Counts of a running batch; read them from any thread.
struct BatchCounts {
  std::atomic<uint64_t> found{0};    // documents met by the count so far
  std::atomic<bool> counted{false};  // and the count is over
  std::atomic<uint64_t> converted{0}, failed{0}, refused{0}, skipped{0}, complete{0};

  uint64_t Done() const { return converted + failed + refused + skipped + complete; }
};

// Called from the worker threads as each document finishes, possibly at
// the same time: it must guard what it shares.
using BatchFinished = std::function<void(const BatchItem &, const ConversionReport &, BatchOutcome)>;

struct BatchResult {
  // The exit code's failure: none, the shared kind, or kSeveral. A batch
  // stopped by a cancel is cancelled, even when no document was running.
  FailureKind overall = FailureKind::kNone;
  bool cancelled = false;
  Failure reportFailure;               // failures.jsonl could not be written
  std::vector<FailureReason> reasons;  // of the failed documents, for a summary
};

// Converts every document of the arguments under outRoot, writing
// outRoot/failures.jsonl (one JSON line per document that did not convert:
// its path, exit code and message). settings.cancel stops the batch: no
// document starts after it is set, and the running ones are cancelled.
// tick is called on the calling thread about ten times a second.
BatchResult RunBatch(const ExportModule &module, const JobSettings &settings,
                     const std::vector<std::filesystem::path> &arguments,
                     const std::filesystem::path &outRoot, const BatchOptions &options, BatchCounts &counts,
                     const BatchFinished &finished, const std::function<void()> &tick);

// Marks an output folder complete for the input as it is now; false with
// error when the marker cannot be written (or the input is gone).
bool MarkComplete(const std::filesystem::path &input, const std::filesystem::path &output,
                  std::string &error);

// True when the output folder holds the complete marker of the input as it
// is now (same size and modification time).
bool IsComplete(const std::filesystem::path &input, const std::filesystem::path &output);

}  // namespace sectex::host

#endif
