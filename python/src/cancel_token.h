// A cancellation that Python code sets from any thread. Each job has a flag
// of its own (the one its session watches); a token sets the flags of every
// job that uses it, and a job that starts with a token already set starts
// cancelled.
#ifndef SECTEX_PYTHON_CANCEL_TOKEN_H
#define SECTEX_PYTHON_CANCEL_TOKEN_H

#include <atomic>
#include <mutex>
#include <set>

namespace sectex::python {

class CancelToken {
 public:
  void Set();
  void Clear();
  bool IsSet() const { return set_.load(); }

  // A job's flag follows the token while attached.
  void Attach(std::atomic<bool> *flag);
  void Detach(std::atomic<bool> *flag);

 private:
  std::atomic<bool> set_{false};
  std::mutex mutex_;
  std::set<std::atomic<bool> *> flags_;
};

}  // namespace sectex::python

#endif
