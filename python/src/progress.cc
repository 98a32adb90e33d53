/*
 * Carries a job's progress into Python and turns a false answer, an exception or Ctrl-C into
 * cancellation. Start resets the flag before an operation, Report runs during it, and TakePending
 * hands over a stored exception afterwards.
 */
#include "progress.h"

#include <pythread.h>

namespace sectex::python {
namespace py = pybind11;

namespace {
unsigned long gMainThread = 0;
}

void RememberMainThread() { gMainThread = PyThread_get_thread_ident(); }

Progress::Progress(py::object callback, std::shared_ptr<CancelToken> token)
    : callback_(std::move(callback)), token_(std::move(token)) {
  // A null object tests false where callback_ is checked; None would test true.
  if (callback_.is_none()) callback_ = py::object();
  if (token_) token_->Attach(&cancel_);
}

Progress::~Progress() {
  if (token_) token_->Detach(&cancel_);
}

void Progress::Install(host::JobSettings &settings) {
  settings.cancel = &cancel_;
  settings.progress = [this](double fraction) { Report(fraction); };
}

void Progress::Start() {
  cancel_ = token_ && token_->IsSet();
  onMainThread_ = PyThread_get_thread_ident() == gMainThread;
}

void Progress::Report(double fraction) {
  // Python handles signals on its main thread alone, so a job elsewhere without a callback has no
  // need of the GIL.
  if (cancel_ || (!callback_ && !onMainThread_)) return;
  py::gil_scoped_acquire gil;
  try {
    if (PyErr_CheckSignals() != 0) throw py::error_already_set();
    if (callback_) {
      py::object answer = callback_(fraction);
      if (!answer.is_none()) {
        const int truth = PyObject_IsTrue(answer.ptr());
        if (truth < 0) throw py::error_already_set();
        if (truth == 0) cancel_ = true;
      }
    }
  } catch (py::error_already_set &error) {
    // The exception waits here for TakePending instead of passing through the module, and cancel_
    // stops the job.
    pending_ = std::move(error);
    cancel_ = true;
  }
}

std::optional<py::error_already_set> Progress::TakePending() {
  // Moves the error's reference along; no Python object is touched.
  std::optional<py::error_already_set> pending = std::move(pending_);
  pending_.reset();
  return pending;
}

}  // namespace sectex::python
