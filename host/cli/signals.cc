#include "host/cli/signals.h"

#include <signal.h>

namespace sectex::cli {
namespace {

std::atomic<bool> gCancel{false};
constexpr int kCancelling[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void OnCancellingSignal(int number) {
  // The handlers stay installed, so that every later signal lands here too:
  // the first cancels, a second ends the process with the usual status.
  if (gCancel.exchange(true)) {
    signal(number, SIG_DFL);
    raise(number);
  }
}

}  // namespace

std::atomic<bool> &CancelFlag() { return gCancel; }

void InstallSignalHandlers() {
  struct sigaction action {};
  action.sa_handler = OnCancellingSignal;
  sigemptyset(&action.sa_mask);
  for (int number : kCancelling) sigaddset(&action.sa_mask, number);
  for (int number : kCancelling) sigaction(number, &action, nullptr);
  signal(SIGPIPE, SIG_IGN);
}

}  // namespace sectex::cli
