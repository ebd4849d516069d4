// The controls shared by a job's worker and its host: hold, stop, wake.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <utility>

#include "engine/unique_fd.h"

namespace vesk {

// Every wait of the worker goes through this object, so that one Stop()
// ends all of them: the hold gate, the wait for a child or the watchdog, a
// hand-over to the host's thread, and the pause between deletion attempts.
// All members are safe to call from any thread.
class JobControl {
 public:
  JobControl();
  JobControl(const JobControl&) = delete;
  JobControl& operator=(const JobControl&) = delete;

  // Hold closes the gate: the worker starts no further step until Release.
  void Hold();
  void Release();

  // Stops the job for good: every present and future wait returns false.
  void Stop();
  bool Stopped() const { return stopped_.load(); }
  const std::atomic<bool>& StopFlag() const { return stopped_; }

  // The end of a job is claimed once: by the worker when it records an
  // outcome, or by a halt. Returns true for the first caller only, so a job
  // has exactly one outcome however a halt and the worker's own end meet.
  bool ClaimEnd();

  // Worker: waits while the gate is closed. False once stopped.
  bool PassGate();
  // Waits up to timeout until the worker is parked at the closed gate; lets
  // an observer know that a hold has taken effect. Any thread but the worker.
  bool WaitUntilParked(std::chrono::milliseconds timeout);
  // Worker: waits until done() holds (checked under the lock) or the job is
  // stopped; false when stopped. Whoever makes done() true calls Notify().
  bool WaitUntil(const std::function<bool()>& done);
  // Worker: pauses without using CPU; false when stopped meanwhile.
  bool PauseFor(std::chrono::milliseconds pause);
  // Runs change under the lock, then wakes the waits.
  void Notify(const std::function<void()>& change);

  // The watchdog's wake: remembered until cleared, and visible to poll()
  // through WakeFd(). Stop() also makes WakeFd() readable.
  void Wake();
  void ClearWake();
  int WakeFd() const { return wakeFd_.get(); }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool held_ = false;
  bool parked_ = false;
  bool endClaimed_ = false;
  std::atomic<bool> stopped_{false};
  UniqueFd wakeFd_;
};

}  // namespace vesk
