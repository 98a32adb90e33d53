// The fault guard on POSIX signals. The handlers for SIGSEGV, SIGBUS, SIGILL
// and SIGFPE are installed once per process, on an alternate signal stack so
// that a stack overflow inside a converter handler is caught too. A guarded
// call costs no system call: sigsetjmp does not save the signal mask, and
// only after a fault is the faulting signal unblocked again.
//
// The thread-local jump buffer is the module's one piece of global state:
// the signal mechanism gives the handler nothing else to find it by. A fault
// outside a guarded call goes to the handler that was installed before ours,
// or ends the process as it would have without us.
#ifndef _WIN32

#include "module/platform/fault_guard.h"

#include <setjmp.h>
#include <signal.h>

#include <cstdlib>
#include <mutex>

namespace sectex {
namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE};
constexpr int kSignalCount = sizeof kSignals / sizeof kSignals[0];

struct sigaction previousActions[kSignalCount];
std::once_flag installOnce;

// The jump buffer of the innermost guarded call on this thread, or null.
thread_local sigjmp_buf *activeJump = nullptr;
thread_local bool threadPrepared = false;

// The thread's alternate stack, made at its first guarded call when the
// thread has none, and taken down when the thread ends.
class AlternateStack {
 public:
  AlternateStack() {
    stack_t current{};
    if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE)) return;
    const long systemSize = SIGSTKSZ;
    const size_t size =
        systemSize > static_cast<long>(kMinimumSize) ? static_cast<size_t>(systemSize) : kMinimumSize;
    memory_ = std::malloc(size);
    if (!memory_) return;
    stack_t stack{};
    stack.ss_sp = memory_;
    stack.ss_size = size;
    if (sigaltstack(&stack, nullptr) != 0) {
      std::free(memory_);
      memory_ = nullptr;
    }
  }
  ~AlternateStack() {
    if (!memory_) return;
    stack_t off{};
    off.ss_flags = SS_DISABLE;
    sigaltstack(&off, nullptr);
    std::free(memory_);
  }
  AlternateStack(const AlternateStack &) = delete;
  AlternateStack &operator=(const AlternateStack &) = delete;

 private:
  static constexpr size_t kMinimumSize = 64 * 1024;
  void *memory_ = nullptr;
};

void PassOn(int signal, siginfo_t *info, void *context) {
  for (int i = 0; i < kSignalCount; ++i) {
    if (kSignals[i] != signal) continue;
    const struct sigaction &previous = previousActions[i];
    if (previous.sa_flags & SA_SIGINFO) {
      if (previous.sa_sigaction) {
        previous.sa_sigaction(signal, info, context);
        return;
      }
    } else if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
      previous.sa_handler(signal);
      return;
    }
  }
  // The default action: restore it and let the signal take the process.
  // A real fault repeats on return; a raised one is delivered on unblocking.
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signal, &fallback, nullptr);
  raise(signal);
}

extern "C" void OnFault(int signal, siginfo_t *info, void *context) {
  if (sigjmp_buf *jump = activeJump) siglongjmp(*jump, signal);
  PassOn(signal, info, context);
}

void InstallHandlers() {
  struct sigaction action {};
  action.sa_sigaction = OnFault;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (int i = 0; i < kSignalCount; ++i) sigaction(kSignals[i], &action, &previousActions[i]);
}

void UnblockSignal(int signal) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

// The process's handlers and this thread's alternate stack, made once.
void PrepareThread() {
  std::call_once(installOnce, InstallHandlers);
  thread_local AlternateStack alternateStack;
  threadPrepared = true;
}

}  // namespace

bool GuardedHandlerCall(SxTokenHandlerFn handler, void *instance, const uint8_t *token, int32_t *result) {
  if (!threadPrepared) PrepareThread();
  sigjmp_buf jump;
  sigjmp_buf *const outer = activeJump;
  if (const int signal = sigsetjmp(jump, 0)) {
    // The kernel blocked the signal while the handler ran; the jump left the
    // handler without restoring the mask.
    activeJump = outer;
    UnblockSignal(signal);
    return false;
  }
  activeJump = &jump;
  *result = handler(instance, token);
  activeJump = outer;
  return true;
}

}  // namespace sectex

#endif
