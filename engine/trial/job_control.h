// The controls shared by a job's lanes and its host: hold, stop, the end.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "engine/base/event_fd.h"

namespace vesk {

// Every wait of a worker goes through this object, so that one Stop() ends
// all of them in every lane: the hold gate, the wait for a child or the
// watchdog (through StopFd()), a hand-over to the host's thread, and the
// pause between deletion attempts. All members are safe to call from any
// thread.
class JobControl {
 public:
  JobControl() = default;
  JobControl(const JobControl&) = delete;
  JobControl& operator=(const JobControl&) = delete;

  // Hold closes the gate: no worker starts a further step until Release.
  void Hold();
  void Release();

  // Stops the job for good: every present and future wait returns false,
  // and StopFd() becomes readable for ever.
  void Stop();
  bool Stopped() const { return stopped_.load(); }
  const std::atomic<bool>& StopFlag() const { return stopped_; }
  int StopFd() const { return stopFd_.Fd(); }

  // The end of a job is claimed once: by the worker that records an outcome,
  // or by a halt. Returns true for the first caller only, so a job has
  // exactly one outcome however a halt and the lanes' own ends meet.
  bool ClaimEnd();

  // Worker: waits while the gate is closed. False once stopped, or once the
  // job's end has been claimed.
  bool PassGate();
  // Waits up to timeout until count workers are parked at the closed gate;
  // lets an observer know that a hold has taken effect. Not a worker.
  bool WaitUntilParked(std::chrono::milliseconds timeout, int count = 1);
  // Worker: waits until done() holds (checked under the lock) or the job is
  // stopped; false when stopped. Whoever makes done() true calls Notify().
  bool WaitUntil(const std::function<bool()>& done);
  // Worker: pauses without using CPU; false when stopped meanwhile.
  bool PauseFor(std::chrono::milliseconds pause);
  // Runs change under the lock, then wakes the waits.
  void Notify(const std::function<void()>& change);

  // Steps that run once the job's end is claimed (the shrinking of a failing
  // input) pass a control of their own, which follows this one from here on:
  // held, released and stopped with it, and stopped by StopFollower (a halt).
  // nullptr ends the following. The follower must outlive it.
  void SetFollower(JobControl* follower);
  void StopFollower();

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool held_ = false;
  int parked_ = 0;
  bool endClaimed_ = false;
  std::atomic<bool> stopped_{false};
  EventFd stopFd_;
  JobControl* follower_ = nullptr;  // under mutex_
};

}  // namespace vesk
