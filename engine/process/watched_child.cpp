/*
 * A one-shot watchdog over the child in the slot. Arming restarts the wall clock and the CPU
 * reading, each tick compares both with the limits, and the tick that finds an exit or an overrun
 * disarms the slot and signals the worker. The slot holds bare pointers, so the worker must call
 * Forget() before the child or its group goes away.
 */
#include "engine/process/watched_child.h"

#include <algorithm>

namespace vesk {

void WatchedChild::Arm(const ChildHandle& child, const LaneGroup* group) {
  std::lock_guard lock(mutex_);
  if (woken_) wake_.Clear();
  woken_ = false;
  child_ = &child;
  group_ = group;
  armed_ = true;
  armedAt_ = Clock::now();
  // No reading yet, so a first reading of 0 ms counts as a change too.
  lastCpuMillis_ = -1;
  cpuChangedAt_ = armedAt_;
}

void WatchedChild::Disarm() {
  std::lock_guard lock(mutex_);
  armed_ = false;
}

void WatchedChild::Forget() {
  std::lock_guard lock(mutex_);
  armed_ = false;
  child_ = nullptr;
  group_ = nullptr;
}

bool WatchedChild::Tick(std::int32_t limitMillis, std::int32_t wallSecs) {
  std::lock_guard lock(mutex_);
  if (!armed_ || child_ == nullptr) return false;
  const auto now = Clock::now();
  // The group holds the child and everything it started; the child's own
  // clock is read too, should the group's read fail.
  const std::int64_t cpu =
      std::max(child_->CpuMillis(), group_ != nullptr ? group_->CpuMillisSoFar() : -1);
  if (cpu != lastCpuMillis_) {
    lastCpuMillis_ = cpu;
    cpuChangedAt_ = now;
  }
  const bool overWall = wallSecs > 0 && now - armedAt_ > std::chrono::seconds(wallSecs);
  // A limit is passed only when exceeded: 1000 ms used of 1000 keeps running.
  if (child_->HasExited() || cpu > limitMillis || overWall) {
    armed_ = false;
    woken_ = true;
    wake_.Signal();
    return false;
  }
  return true;
}

bool WatchedChild::Waiting(std::chrono::seconds after) const {
  std::lock_guard lock(mutex_);
  return armed_ && child_ != nullptr && Clock::now() - cpuChangedAt_ >= after;
}

void WatchedChild::EndIfRunning() {
  std::lock_guard lock(mutex_);
  if (child_ != nullptr && !child_->HasExited()) child_->EndGroup();
}

}  // namespace vesk
