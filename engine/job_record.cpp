#include "engine/job_record.h"

namespace vesk {

void WatchedChild::Arm(const ChildHandle& child, JobControl& control) {
  std::lock_guard lock(mutex_);
  control.ClearWake();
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

bool WatchedChild::Tick(std::int32_t limitSecs, JobControl& control) {
  std::lock_guard lock(mutex_);
  if (!armed_ || child_ == nullptr) return false;
  if (child_->HasExited() ||
      child_->CpuMillis() > static_cast<std::int64_t>(limitSecs) * 1000) {
    armed_ = false;
    control.Wake();
    return false;
  }
  return true;
}

void WatchedChild::EndIfRunning() {
  std::lock_guard lock(mutex_);
  if (child_ != nullptr && !child_->HasExited()) child_->EndGroup();
}

}  // namespace vesk
