#include "engine/trial/job_control.h"

#include <utility>

namespace vesk {

// A follower's lock is only ever taken after this one's, never the other way
// round.
void JobControl::Hold() {
  std::lock_guard lock(mutex_);
  held_ = true;
  if (follower_ != nullptr) follower_->Hold();
}

void JobControl::Release() {
  {
    std::lock_guard lock(mutex_);
    held_ = false;
    if (follower_ != nullptr) follower_->Release();
  }
  changed_.notify_all();
}

void JobControl::Stop() {
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    if (follower_ != nullptr) follower_->Stop();
  }
  changed_.notify_all();
  // Never cleared: a worker that polls after the stop passes straight through.
  stopFd_.Signal();
}

bool JobControl::ClaimEnd() {
  std::lock_guard lock(mutex_);
  return !std::exchange(endClaimed_, true);
}

bool JobControl::PassGate() {
  std::unique_lock lock(mutex_);
  if (held_ && !stopped_) {
    ++parked_;
    changed_.notify_all();
    changed_.wait(lock, [&] { return !held_ || stopped_; });
    --parked_;
  }
  // Once the job's end is claimed, no lane starts another step.
  return !stopped_ && !endClaimed_;
}

bool JobControl::WaitUntilParked(std::chrono::milliseconds timeout, int count) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return parked_ >= count; });
}

bool JobControl::WaitUntil(const std::function<bool()>& done) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return stopped_ || done(); });
  return !stopped_;
}

bool JobControl::PauseFor(std::chrono::milliseconds pause) {
  std::unique_lock lock(mutex_);
  return !changed_.wait_for(lock, pause, [&] { return stopped_.load(); });
}

void JobControl::SetFollower(JobControl* follower) {
  std::lock_guard lock(mutex_);
  follower_ = follower;
  if (follower_ == nullptr) return;
  if (held_) follower_->Hold();
  if (stopped_) follower_->Stop();
}

void JobControl::StopFollower() {
  std::lock_guard lock(mutex_);
  if (follower_ != nullptr) follower_->Stop();
}

void JobControl::Notify(const std::function<void()>& change) {
  {
    std::lock_guard lock(mutex_);
    change();
  }
  changed_.notify_all();
}

}  // namespace vesk
