/*
 * Repeats a scenario with the injected failure one allocation later each time, stopping at the
 * first run that leaks or frees badly, or once the failure is no longer reached.
 */
#include "tests/support/alloc_sweep.h"

namespace sectex::test {

SweepResult SweepAllocationFailures(const std::function<bool(FakeHost &)> &scenario, SweepMode mode,
                                    int64_t limit) {
  SweepResult result;
  for (int64_t k = 1; k <= limit; ++k) {
    FakeHost host;
    if (mode == SweepMode::Single)
      host.FailAllocation(k);
    else
      host.FailAllocationsFrom(k);
    const bool succeeded = scenario(host);
    ++result.runs;
    const bool failed = host.failedAllocations() > 0;
    // Checked before the unfailed run is recognised, so that run must leave nothing live either.
    if (host.liveBlocks() != 0 || host.badFrees() != 0) {
      result.firstBadRun = k;
      result.report = "run failing allocation " + std::to_string(k) + ": " +
                      std::to_string(host.liveBlocks()) + " live blocks (" +
                      std::to_string(host.liveBytes()) + " bytes), " + std::to_string(host.badFrees()) +
                      " bad frees, scenario " + (succeeded ? "succeeded" : "failed");
      return result;
    }
    // Nothing failed, so k lies past the last attempt: a scenario with 5 allocations ends the
    // sweep at k = 6.
    if (!failed) {
      result.finished = true;
      result.allocations = host.allocationAttempts();
      if (!succeeded) {
        result.firstBadRun = k;
        result.report = "the run without a failed allocation did not succeed";
      }
      return result;
    }
  }
  result.report = "no run without a failed allocation within " + std::to_string(limit) + " runs";
  return result;
}

}  // namespace sectex::test
