/*
 * Shares one running child between its worker and the watchdog, with each access to the pointer
 * made under the slot's lock.
 */
#include "engine/job_record.h"

namespace vesk {

void WatchedChild::Arm(const ChildHandle& child) {
  std::lock_guard lock(mutex_);
  wake_.Clear();
  child_ = &child;
  armed_ = true;
}

void WatchedChild::Disarm() {
  std::lock_guard lock(mutex_);
  armed_ = false;
}

void WatchedChild::Forget() {
  std::lock_guard lock(mutex_);
  armed_ = false;
  child_ = nullptr;
}

bool WatchedChild::Tick(std::int32_t limitSecs) {
  std::lock_guard lock(mutex_);
  if (!armed_ || child_ == nullptr) return false;
  // The limit itself is still allowed: with limitSecs 2, 2000 ms keeps running and 2001 ms wakes
  // the worker.
  if (child_->HasExited() ||
      child_->CpuMillis() > static_cast<std::int64_t>(limitSecs) * 1000) {
    armed_ = false;
    wake_.Signal();
    return false;
  }
  return true;
}

void WatchedChild::EndIfRunning() {
  std::lock_guard lock(mutex_);
  if (child_ != nullptr && !child_->HasExited()) child_->EndGroup();
}

}  // namespace vesk
