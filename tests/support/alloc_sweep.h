// Allocation-failure sweep: runs a scenario once for every allocation it
// makes, failing allocation k in run k, until a run needs no failure. Every
// run must end (success or clean failure) with no block of the fake
// allocator left live and no bad free.
//
//   auto sweep = SweepAllocationFailures([](FakeHost &host) {
//     ... CreateJob / BeginJob / ... / DestroyJob with host ...
//     return succeeded;
//   });
//   EXPECT_TRUE(sweep.clean()) << sweep.report;
#ifndef SECTEX_TESTS_SUPPORT_ALLOC_SWEEP_H
#define SECTEX_TESTS_SUPPORT_ALLOC_SWEEP_H

#include <cstdint>
#include <functional>
#include <string>

#include "tests/support/fake_host.h"

namespace sectex::test {

struct SweepResult {
  int64_t runs = 0;         // scenario runs, the final unfailed one included
  int64_t allocations = 0;  // attempts of the unfailed run
  int64_t firstBadRun = 0;  // the k whose run leaked or freed badly; 0 when none
  bool finished = false;    // a run needed no failure before the limit
  std::string report;       // what went wrong, for the test's message
  bool clean() const { return finished && firstBadRun == 0; }
};

enum class SweepMode {
  Single,  // only allocation k fails
  From     // allocation k and every later one fail
};

// scenario: sets up everything on the given host (a fresh one per run),
// tears it down, and answers whether it succeeded. Whatever the scenario
// answers, a run with a failed allocation is accepted only with no live
// block left; the unfailed run must succeed.
SweepResult SweepAllocationFailures(const std::function<bool(FakeHost &)> &scenario,
                                    SweepMode mode = SweepMode::Single, int64_t limit = 100000);

}  // namespace sectex::test

#endif
