/*
 * Passes handlers that return, fault, raise a signal or exhaust the stack to GuardedHandlerCall. A
 * completed call gives true and stores the handler's answer; a fault gives false and control comes
 * back to the caller. Further calls must still work after a fault, on a second thread too, while
 * the same fault outside a guarded call must end the process.
 */
#include "module/platform/fault_guard.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

namespace sectex {
namespace {

// An address in the lowest page, which an ordinary process does not have mapped. Being volatile,
// it is read at run time, so the compiler cannot treat the write as one to a known constant.
volatile uintptr_t unmapped = 16;

extern "C" int32_t Answers(void *instance, const uint8_t *token) {
  return *static_cast<int32_t *>(instance) + token[0];
}

extern "C" int32_t WritesToNowhere(void *, const uint8_t *) {
  *reinterpret_cast<volatile int *>(unmapped) = 1;
  return 1;
}

// The instance pointer carries the signal number. raise delivers it to the calling thread, so the
// guard of this very call has to catch it.
extern "C" int32_t RaisesItsSignal(void *instance, const uint8_t *) {
  raise(*static_cast<int *>(instance));
  return 1;
}

// Recurses until the stack runs out; the volatile frame keeps every call.
volatile int32_t neverReached = -1;
// The addition after the inner call uses this frame again, so the call cannot become a loop. The
// volatile limit keeps the compiler from proving that the recursion never ends.
int32_t Recurse(int32_t depth) {
  if (depth == neverReached) return 0;
  volatile char frame[512];
  frame[0] = static_cast<char>(depth);
  return Recurse(depth + 1) + frame[0];
}
extern "C" int32_t OverflowsTheStack(void *, const uint8_t *) { return Recurse(0); }

TEST(FaultGuardTest, PassesTheHandlersAnswer) {
  int32_t base = 40;
  const uint8_t token[] = {2};
  int32_t result = 0;
  EXPECT_TRUE(GuardedHandlerCall(Answers, &base, token, &result));
  EXPECT_EQ(result, 42);
}

TEST(FaultGuardTest, CatchesARealSegmentationFaultAgainAndAgain) {
  const uint8_t token[] = {0};
  for (int round = 0; round < 3; ++round) {
    // A marker value: a handler that faults must leave the caller's result as it was.
    int32_t result = 77;
    EXPECT_FALSE(GuardedHandlerCall(WritesToNowhere, nullptr, token, &result));
    EXPECT_EQ(result, 77);
  }
  int32_t base = 1, result = 0;
  EXPECT_TRUE(GuardedHandlerCall(Answers, &base, token, &result));
  EXPECT_EQ(result, 1);
}

TEST(FaultGuardTest, CatchesEachGuardedSignal) {
  const uint8_t token[] = {0};
  for (int signal : {SIGSEGV, SIGBUS, SIGILL, SIGFPE}) {
    int32_t result = 0;
    EXPECT_FALSE(GuardedHandlerCall(RaisesItsSignal, &signal, token, &result)) << signal;
    sigset_t blocked;
    // With a null set this only reads the mask. A signal is normally blocked while its handler
    // runs; if the way out of the handler left it blocked, the next real fault of that kind would
    // end the process.
    pthread_sigmask(SIG_BLOCK, nullptr, &blocked);
    EXPECT_FALSE(sigismember(&blocked, signal)) << signal;
  }
}

void *OverflowOnSmallStack(void *) {
  const uint8_t token[] = {0};
  int32_t result = 0;
  const bool completed = GuardedHandlerCall(OverflowsTheStack, nullptr, token, &result);
  // The thread's alternate stack serves a second fault as well.
  const bool again = GuardedHandlerCall(WritesToNowhere, nullptr, token, &result);
  // The verdict travels as the thread's return value: 1 only if both calls reported a fault.
  return reinterpret_cast<void *>(static_cast<uintptr_t>(!completed && !again));
}

TEST(FaultGuardTest, CatchesAStackOverflowOnAnotherThread) {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  // With frames of at least 512 bytes, 512 KiB is used up after roughly a thousand calls at most.
  pthread_attr_setstacksize(&attributes, 512 * 1024);
  pthread_t thread;
  ASSERT_EQ(pthread_create(&thread, &attributes, OverflowOnSmallStack, nullptr), 0);
  void *caught = nullptr;
  pthread_join(thread, &caught);
  pthread_attr_destroy(&attributes);
  EXPECT_EQ(caught, reinterpret_cast<void *>(1));
}

TEST(FaultGuardDeathTest, FaultOutsideAGuardedCallStillEndsTheProcess) {
  // In this style the child process runs the test again from its start, so the guarded call below
  // happens in the child too, before the fatal write.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  int32_t base = 0, result = 0;
  const uint8_t token[] = {0};
  ASSERT_TRUE(GuardedHandlerCall(Answers, &base, token, &result));  // handlers are installed
  EXPECT_DEATH(WritesToNowhere(nullptr, token), "");
}

}  // namespace
}  // namespace sectex
