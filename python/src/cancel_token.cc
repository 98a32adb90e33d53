/*
 * Sets the flags of attached jobs under one mutex, so a job attaching during Set is still
 * cancelled; Clear leaves flags already raised as they are.
 */
#include "cancel_token.h"

namespace sectex::python {

void CancelToken::Set() {
  std::lock_guard lock(mutex_);
  set_ = true;
  for (std::atomic<bool> *flag : flags_) *flag = true;
}

void CancelToken::Clear() {
  std::lock_guard lock(mutex_);
  set_ = false;
}

void CancelToken::Attach(std::atomic<bool> *flag) {
  std::lock_guard lock(mutex_);
  flags_.insert(flag);
  if (set_) *flag = true;
}

void CancelToken::Detach(std::atomic<bool> *flag) {
  std::lock_guard lock(mutex_);
  flags_.erase(flag);
}

}  // namespace sectex::python
