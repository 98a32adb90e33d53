// Several documents at once: one job per thread, each with its own
// services table, each into its own folder.
#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>
#include <thread>

#include "host/conversion.h"

namespace sectex::host {

std::vector<std::string> BatchFolderNames(const std::vector<std::filesystem::path> &inputs) {
  std::vector<std::string> names;
  std::set<std::string> used;
  for (const std::filesystem::path &input : inputs) {
    std::string stem = input.stem().string();
    if (stem.empty() || stem[0] == '.') stem = "document" + stem;
    std::string name = stem;
    for (int n = 2; used.count(name); ++n) name = stem + "-" + std::to_string(n);
    used.insert(name);
    names.push_back(name);
  }
  return names;
}

std::vector<ConversionReport> ConvertBatch(const ExportModule &module, const JobSettings &settings,
                                           const std::vector<std::filesystem::path> &inputs,
                                           const std::filesystem::path &outRoot, unsigned threads,
                                           const std::function<void(const ConversionReport &)> &done) {
  const std::vector<std::string> folders = BatchFolderNames(inputs);
  std::vector<ConversionReport> reports(inputs.size());
  // The largest documents first, so that none of them is left to run alone
  // at the end.
  std::vector<size_t> order(inputs.size());
  std::vector<uintmax_t> sizes(inputs.size());
  for (size_t i = 0; i < inputs.size(); ++i) {
    std::error_code error;
    order[i] = i;
    sizes[i] = std::filesystem::file_size(inputs[i], error);
    if (error) sizes[i] = 0;
  }
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return sizes[a] > sizes[b]; });
  const size_t count = std::max<size_t>(1, std::min<size_t>(threads, inputs.size()));
  // Documents that already fill the cores keep to one thread each: a
  // reader's own threads would only oversubscribe them.
  JobSettings jobSettings = settings;
  if (count > 1 && 2 * count > std::thread::hardware_concurrency()) jobSettings.readerThreads = 1;
  std::atomic<size_t> next{0};
  std::mutex doneMutex;
  auto work = [&] {
    for (size_t n = next++; n < inputs.size(); n = next++) {
      const size_t i = order[n];
      if (settings.cancel && settings.cancel->load()) {
        // After a cancel no document starts.
        reports[i].input = inputs[i];
        reports[i].failure = {FailureKind::kCancelled, "cancelled before it started"};
      } else {
        reports[i] = ConvertToDirectory(module, jobSettings, inputs[i], outRoot / folders[i]);
      }
      if (done) {
        std::lock_guard<std::mutex> lock(doneMutex);
        done(reports[i]);
      }
    }
  };
  std::vector<std::thread> pool;
  for (size_t t = 1; t < count; ++t) pool.emplace_back(work);
  work();
  for (std::thread &thread : pool) thread.join();
  return reports;
}

}  // namespace sectex::host
