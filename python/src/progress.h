// Python's side of a job's progress and cancellation: the callback, the
// cancel token and Ctrl-C on the main thread. The job's thread calls in
// without the GIL; the GIL is taken only when Python code has to run.
#ifndef SECTEX_PYTHON_PROGRESS_H
#define SECTEX_PYTHON_PROGRESS_H

#include <pybind11/pybind11.h>

#include <atomic>
#include <memory>
#include <optional>

#include "cancel_token.h"
#include "host/job_session.h"

namespace sectex::python {

class Progress {
 public:
  // With the GIL. callback may be None; token may be null.
  Progress(pybind11::object callback, std::shared_ptr<CancelToken> token);
  ~Progress();
  Progress(const Progress &) = delete;
  Progress &operator=(const Progress &) = delete;

  // Points the settings' progress and cancellation here.
  void Install(host::JobSettings &settings);
  // Before each operation, on its thread: the job is cancelled only when
  // the token is set.
  void Start();
  // After an operation: the exception that Python code raised in the
  // callback (or Ctrl-C), if any; raise it with the GIL.
  std::optional<pybind11::error_already_set> TakePending();

 private:
  void Report(double fraction);

  pybind11::object callback_;
  std::shared_ptr<CancelToken> token_;
  std::atomic<bool> cancel_{false};
  bool onMainThread_ = false;
  std::optional<pybind11::error_already_set> pending_;
};

// The ident of the interpreter's main thread; set at import.
void RememberMainThread();

}  // namespace sectex::python

#endif
