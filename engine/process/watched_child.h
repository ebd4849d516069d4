// The child a lane is running, as the watchdog and a halt see it.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>

#include "engine/base/event_fd.h"
#include "engine/process/child_process.h"
#include "engine/process/lane_groups.h"

namespace vesk {

// The watchdog's tick period: how often a running child's CPU time is read.
inline constexpr std::chrono::milliseconds kWatchdogTick{50};
// How long a running child must have used no CPU time before it is shown as
// waiting.
inline constexpr std::chrono::seconds kWaitingNotice{5};

// The child a lane is running, as the watchdog and a halt see it, with the
// watchdog's armed state and its wake. The lane's worker owns the child
// itself; this slot only points at it between Arm() and Forget(), under its
// own lock, so a tick or a halt on the host's thread never touches a child
// that is being reaped.
class WatchedChild {
 public:
  // Worker: child has started; arm the watchdog for it. Clears any stale wake.
  // group: the lane's groups it runs in, whose CPU time (of everything the
  // child started) the ticks read too; nullptr for none.
  void Arm(const ChildHandle& child, const LaneGroup* group = nullptr);
  // Worker: done waiting; a tick that has not fired yet never will.
  void Disarm();
  // Worker: about to reap the child; nobody else may reach it afterwards.
  void Forget();

  // The watchdog tick (host's thread, every kWatchdogTick while armed): when
  // the child has exited, has used more than limitMillis ms of CPU time
  // (it and everything it started, where its group counts that), or has
  // run for more than wallSecs of real time (when wallSecs > 0),
  // disarm and wake the worker. Returns whether it is still armed.
  bool Tick(std::int32_t limitMillis, std::int32_t wallSecs = 0);

  // Any thread: the child has used no CPU time for after (a job's
  // JobRecord::waitingNotice) as the ticks saw it, so it is most likely
  // waiting for something.
  bool Waiting(std::chrono::seconds after) const;

  // Halt: end the child if one is still running.
  void EndIfRunning();

  // Readable once a tick has woken the worker, until the next Arm().
  int WakeFd() const { return wake_.Fd(); }

 private:
  using Clock = std::chrono::steady_clock;

  mutable std::mutex mutex_;
  const ChildHandle* child_ = nullptr;
  const LaneGroup* group_ = nullptr;
  bool armed_ = false;
  Clock::time_point armedAt_;
  // The child's CPU time at the last tick, and when it last changed.
  std::int64_t lastCpuMillis_ = -1;
  Clock::time_point cpuChangedAt_;
  EventFd wake_;
  bool woken_ = false;  // wake_ signalled since the last Arm: most children end unwoken
};

}  // namespace vesk
