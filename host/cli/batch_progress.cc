/*
 * Builds the texts of a batch's progress line and summary, and guards the bar that draws the line.
 * Tick reads the shared counts, has BatchProgressText format them and updates the bar. Print and
 * Done use the same bar under the same mutex, so a message and a redraw cannot interleave. Print
 * does not redraw; the line returns with the next Tick.
 */
#include "host/cli/batch_progress.h"

#include <cmath>
#include <cstdio>

namespace sectex::cli {
namespace {

// Rounding to whole seconds comes first, so 59.6 gives 1:00 and not 0:60; 3725 gives 1:02:05.
std::string Duration(double seconds) {
  const auto total = static_cast<uint64_t>(std::llround(seconds));
  char text[32];
  if (total >= 3600) {
    std::snprintf(text, sizeof text, "%llu:%02llu:%02llu", static_cast<unsigned long long>(total / 3600),
                  static_cast<unsigned long long>(total / 60 % 60),
                  static_cast<unsigned long long>(total % 60));
  } else {
    std::snprintf(text, sizeof text, "%llu:%02llu", static_cast<unsigned long long>(total / 60),
                  static_cast<unsigned long long>(total % 60));
  }
  return text;
}

std::string Documents(uint64_t count) {
  return std::to_string(count) + (count == 1 ? " document" : " documents");
}

}  // namespace

std::string BatchProgressText(uint64_t done, uint64_t total, bool counted, uint64_t failed, double seconds) {
  // Files can appear while the batch runs: the total is never below done.
  total = std::max(total, done);
  std::string text = std::to_string(done) + "/" + std::to_string(total) + (counted ? "" : "+") + " documents";
  // With 120 of 4000 done in 1.41 s the rate is about 85/s, and the other 3880 need about 46 s,
  // shown as "0:46 left".
  const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0;
  if (done > 0 && rate > 0) {
    char number[32];
    std::snprintf(number, sizeof number, rate < 10 ? "%.1f/s" : "%.0f/s", rate);
    text += std::string(", ") + number;
  }
  if (failed > 0) text += ", " + std::to_string(failed) + " failed";
  // total was raised to at least done, so the unsigned difference cannot wrap, and the rate test
  // keeps the divisor above 0.
  if (counted && done > 0 && rate > 0)
    text += ", " + Duration(static_cast<double>(total - done) / rate) + " left";
  return text;
}

std::string BatchSummaryText(const host::BatchCounts &counts, const host::BatchResult &result,
                             const std::filesystem::path &report) {
  std::string text = "sectex: " + Documents(counts.Done()) + ": " + std::to_string(counts.converted) +
                     " converted, " + std::to_string(counts.failed) + " failed, " +
                     std::to_string(counts.refused) + " refused, " + std::to_string(counts.skipped) +
                     " skipped (no reader)";
  if (counts.complete > 0) text += ", " + std::to_string(counts.complete) + " already converted";
  text += "\n";
  for (const host::FailureReason &reason : result.reasons) {
    text += "sectex:   exit " + std::to_string(host::ExitCode(reason.kind)) + ", " + Documents(reason.count) +
            ": " + (reason.message.empty() ? std::string("other reasons") : reason.message) + "\n";
  }
  // When the report itself failed, its failure is shown instead of a path to a list that may be
  // incomplete.
  if (result.reportFailure) {
    text += "sectex: " + result.reportFailure.message + "\n";
  } else if (!result.reasons.empty()) {
    text += "sectex: the failures are listed in " + report.string() + "\n";
  }
  if (result.cancelled) text += "sectex: cancelled; run again with --resume to convert the rest\n";
  return text;
}

BatchProgress::BatchProgress(const host::BatchCounts &counts, bool show)
    : counts_(counts), show_(show), bar_("") {}

void BatchProgress::Tick() {
  // show_ stops the drawing only; Print writes its messages either way.
  if (!show_) return;
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
  const uint64_t done = counts_.Done();
  const uint64_t total = counts_.found;
  const std::string text =
      BatchProgressText(done, total, counts_.counted, counts_.failed + counts_.refused, seconds);
  std::lock_guard<std::mutex> lock(mutex_);
  // found can lag behind done, so the larger of the two divides and the fraction never passes 1. A
  // total of 0 gives 0 instead of a division by zero.
  bar_.Update(text, total == 0 ? 0 : static_cast<double>(done) / static_cast<double>(std::max(total, done)));
}

void BatchProgress::Print(const std::string &line) {
  std::lock_guard<std::mutex> lock(mutex_);
  bar_.Done();
  // fputs adds no newline, so line has to bring its own.
  std::fputs(line.c_str(), stderr);
}

void BatchProgress::Done() {
  std::lock_guard<std::mutex> lock(mutex_);
  bar_.Done();
}

}  // namespace sectex::cli
