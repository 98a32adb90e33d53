// Several documents at once: one job per thread, each with its own
// services table, each into its own folder.
#include "host/batch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>

#include "host/failure_log.h"
#include "host/reader_lookup.h"
#include "sectex/export.h"

namespace sectex::host {
namespace {

namespace fs = std::filesystem;

// What marks a folder complete: the input's size and modification time.
std::string MarkerText(const struct stat &input) {
  // The seconds are widened to 64 bits before the multiplication. An input of 1200 bytes modified
  // at 5 s and 7 ns gives {"source_bytes": 1200, "source_mtime_ns": 5000000007}. IsComplete
  // compares this text byte for byte, so a change of wording here makes existing markers stop
  // matching.
  return "{\"source_bytes\": " + std::to_string(input.st_size) + ", \"source_mtime_ns\": " +
         std::to_string(static_cast<int64_t>(input.st_mtim.tv_sec) * 1000000000 + input.st_mtim.tv_nsec) +
         "}\n";
}

// Reads at most 256 bytes; a marker's two numbers and fixed words stay well below that. A file
// that cannot be opened reads as empty text, which never equals a marker.
std::string ReadSmallFile(const fs::path &path) {
  std::string text;
  if (std::FILE *file = std::fopen(path.c_str(), "rb")) {
    char buffer[256];
    const size_t got = std::fread(buffer, 1, sizeof buffer, file);
    text.assign(buffer, got);
    std::fclose(file);
  }
  return text;
}

// Written beside its final name and renamed over it, so a marker is whole
// or absent.
bool WriteMarker(const fs::path &output, const struct stat &input, std::string &error) {
  const fs::path marker = output / kCompleteMarkerName;
  const fs::path staged = output / (std::string(kCompleteMarkerName) + ".new");
  const std::string text = MarkerText(input);
  const int fd = open(staged.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  bool written = fd >= 0 && write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  // close comes first in the condition so that the descriptor is released even after a failed
  // write. Its own result counts too, because some file systems report a write error only then.
  if (fd >= 0) written = close(fd) == 0 && written;
  if (written && std::rename(staged.c_str(), marker.c_str()) == 0) return true;
  error = "cannot write " + marker.string() + ": " + std::strerror(errno);
  unlink(staged.c_str());
  return false;
}

// A file found in a folder that no reader takes by its extension or its
// content. A file that cannot be opened is left to the conversion, which
// says why.
bool NoReaderTakes(const fs::path &file) {
  if (FormatByExtension(file) != SX_FORMAT_UNKNOWN) return false;
  JobInput probe;
  if (probe.Open(InputSource(file), 0)) return false;
  return probe.format() == SX_FORMAT_UNKNOWN;
}

// Combines the failure kinds of a batch into its exit code's kind.
void Combine(FailureKind &overall, FailureKind kind) {
  // Expects a real failure kind: kNone passed after a failure would turn it into kSeveral. kInput
  // twice stays kInput, a kDamaged after it gives kSeveral, and kSeveral then stays whatever
  // follows.
  if (overall == FailureKind::kNone)
    overall = kind;
  else if (overall != kind)
    overall = FailureKind::kSeveral;
}

// Documents that already fill the cores keep to one thread each: a
// reader's own threads would only oversubscribe them.
JobSettings JobSettingsFor(const JobSettings &settings, unsigned threads) {
  JobSettings jobSettings = settings;
  // With 8 cores, 4 threads leave the setting alone (8 > 8 is false) and 5 threads force it to 1.
  // hardware_concurrency may return 0 when it cannot tell, and then two threads are enough to
  // force it.
  if (threads > 1 && 2 * threads > std::thread::hardware_concurrency()) jobSettings.readerThreads = 1;
  return jobSettings;
}

// Workers take documents in turn from the shared walk_ and convert them outside the locks, while
// one more thread counts. walkMutex_ guards walk_ and walkOver_, mutex_ guards working_ and
// overall_, and the two are never held together. The module, arguments, counts and finished
// callback are held by reference, so the caller's objects must outlive Run.
class Batch {
 public:
  Batch(const ExportModule &module, const JobSettings &settings, const std::vector<fs::path> &arguments,
        const fs::path &outRoot, const BatchOptions &options, BatchCounts &counts,
        const BatchFinished &finished)
      : module_(module),
        settings_(JobSettingsFor(settings, options.threads)),
        arguments_(arguments),
        outRoot_(outRoot),
        options_(options),
        counts_(counts),
        finished_(finished),
        walk_(arguments, outRoot) {}

  BatchResult Run(const std::function<void()> &tick) {
    BatchResult result;
    std::string error;
    // The report is opened before a thread starts, so a failure here returns with no document
    // touched and nothing to join.
    if (!log_.Open(outRoot_ / kFailureReportName, error)) {
      result.overall = FailureKind::kOutput;
      result.reportFailure = {FailureKind::kOutput, error};
      return result;
    }
    std::thread counter([this] { Count(); });
    const unsigned threads = std::max(1u, options_.threads);
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t) pool.emplace_back([this] { Work(); });
    {
      std::unique_lock<std::mutex> lock(mutex_);
      while (!done_.wait_for(lock, std::chrono::milliseconds(100), [&] { return working_ == 0; })) {
        // tick runs without mutex_, so a slow one does not hold up workers that record a failure
        // or leave.
        lock.unlock();
        if (tick) tick();
        lock.lock();
      }
    }
    // After these joins no other thread is left to write overall_, walkOver_ or the log, so they
    // are read below without a lock.
    for (std::thread &thread : pool) thread.join();
    counter.join();
    if (tick) tick();
    result.overall = overall_;
    result.cancelled = !walkOver_;
    result.reasons = log_.Reasons();
    // A cancel after a damaged document gives kSeveral; with no earlier failure it gives
    // kCancelled.
    if (result.cancelled) Combine(result.overall, FailureKind::kCancelled);
    if (!log_.Commit(error)) {
      result.reportFailure = {FailureKind::kOutput, error};
      Combine(result.overall, FailureKind::kOutput);
    }
    return result;
  }

 private:
  bool Cancelled() const { return settings_.cancel && settings_.cancel->load(); }

  // A second walk that only counts, for the total of the progress.
  void Count() {
    // The workers use up walk_, so the count needs its own walk over the same arguments.
    DocumentWalk walk(arguments_, outRoot_);
    while (!Cancelled() && walk.Next()) ++counts_.found;
    // Also set after a cancel, when found holds just what was met up to then.
    counts_.counted = true;
  }

  void Work() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++working_;
    }
    for (;;) {
      std::optional<BatchItem> item;
      {
        // The lock covers taking a document, not converting it: the walk advances for one worker
        // at a time while conversions overlap.
        std::lock_guard<std::mutex> lock(walkMutex_);
        // No document starts once the batch is cancelled.
        if (!Cancelled()) item = walk_.Next();
        // An empty item can also come from a cancel, so the flag is checked again before the walk
        // is called finished.
        if (!item && !Cancelled()) walkOver_ = true;
      }
      if (!item) break;
      Convert(*item);
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (--working_ == 0) done_.notify_all();
  }

  void Convert(const BatchItem &item) {
    ConversionReport report;
    // Outcome can return before a conversion has filled the report, and finished_ still needs the
    // paths.
    report.input = item.input;
    report.output = item.output;
    const BatchOutcome outcome = Outcome(item, report);
    switch (outcome) {
      case BatchOutcome::kConverted:
        ++counts_.converted;
        break;
      case BatchOutcome::kSkipped:
        ++counts_.skipped;
        break;
      case BatchOutcome::kComplete:
        ++counts_.complete;
        break;
      case BatchOutcome::kFailed:
        // A damaged document counts as refused and not as failed as well, so Done() adds it once.
        ++(report.failure.kind == FailureKind::kDamaged ? counts_.refused : counts_.failed);
        log_.Add(item.input, report.failure);
        {
          std::lock_guard<std::mutex> lock(mutex_);
          Combine(overall_, report.failure.kind);
        }
        break;
    }
    if (finished_) finished_(item, report, outcome);
  }

  BatchOutcome Outcome(const BatchItem &item, ConversionReport &report) {
    if (!item.error.empty()) {
      report.failure = {FailureKind::kInput, item.error};
      return BatchOutcome::kFailed;
    }
    if (item.output == outRoot_ / kFailureReportName) {
      report.failure = {FailureKind::kOutput, "its output folder would take the place of the failure report"};
      return BatchOutcome::kFailed;
    }
    // A reader the user named takes every file.
    if (item.found && settings_.forcedFormat == SX_FORMAT_UNKNOWN && NoReaderTakes(item.input))
      return BatchOutcome::kSkipped;
    struct stat input {};
    // Taken before the conversion: if the input changes meanwhile, the marker holds the old size
    // or time, IsComplete finds a mismatch, and a resumed run converts the document again. When
    // stat fails the conversion still runs, but no marker is written.
    const bool known = stat(item.input.c_str(), &input) == 0;
    if (known && options_.resume && IsComplete(item.input, item.output)) return BatchOutcome::kComplete;
    // The folder is not complete while it changes.
    unlink((item.output / kCompleteMarkerName).c_str());
    report = ConvertToDirectory(module_, settings_, item.input, item.output);
    // The old marker is already gone, so a failure leaves the folder unmarked and a resumed run
    // tries the document again.
    if (report.failure) return BatchOutcome::kFailed;
    std::string error;
    if (known && !WriteMarker(item.output, input, error)) {
      report.failure = {FailureKind::kOutput, error};
      return BatchOutcome::kFailed;
    }
    return BatchOutcome::kConverted;
  }

  const ExportModule &module_;
  const JobSettings settings_;
  const std::vector<fs::path> &arguments_;
  const fs::path outRoot_;
  const BatchOptions options_;
  BatchCounts &counts_;
  const BatchFinished &finished_;
  std::mutex walkMutex_;
  DocumentWalk walk_;
  FailureLog log_;
  std::mutex mutex_;
  std::condition_variable done_;
  unsigned working_ = 0;
  bool walkOver_ = false;  // every document was taken: no cancel cut the batch short
  FailureKind overall_ = FailureKind::kNone;
};

}  // namespace

// Records the input as it is at this call, whereas Outcome passes the status it took before
// converting. The input must therefore not change between its conversion and this call.
bool MarkComplete(const fs::path &input, const fs::path &output, std::string &error) {
  struct stat status {};
  if (stat(input.c_str(), &status) != 0) {
    error = "cannot read " + input.string() + ": " + std::strerror(errno);
    return false;
  }
  return WriteMarker(output, status, error);
}

bool IsComplete(const fs::path &input, const fs::path &output) {
  struct stat status {};
  return stat(input.c_str(), &status) == 0 &&
         ReadSmallFile(output / kCompleteMarkerName) == MarkerText(status);
}

// Returns one name per input, in the same order. a/report.docx and b/report.pdf give "report" and
// "report-2"; if "report-2" is already taken, the next number is tried. A stem that starts with a
// dot gets a prefix, so ".docx" becomes "document.docx" and no folder is hidden.
std::vector<std::string> BatchFolderNames(const std::vector<fs::path> &inputs) {
  std::vector<std::string> names;
  std::set<std::string> used;
  for (const fs::path &input : inputs) {
    std::string stem = input.stem().string();
    if (stem.empty() || stem[0] == '.') stem = "document" + stem;
    std::string name = stem;
    for (int n = 2; used.count(name); ++n) name = stem + "-" + std::to_string(n);
    used.insert(name);
    names.push_back(name);
  }
  return names;
}

// The temporary Batch lives until Run returns, and Run joins its threads first, so none of them
// uses these references after the call.
BatchResult RunBatch(const ExportModule &module, const JobSettings &settings,
                     const std::vector<fs::path> &arguments, const fs::path &outRoot,
                     const BatchOptions &options, BatchCounts &counts, const BatchFinished &finished,
                     const std::function<void()> &tick) {
  return Batch(module, settings, arguments, outRoot, options, counts, finished).Run(tick);
}

}  // namespace sectex::host
