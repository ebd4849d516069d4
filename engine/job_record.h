// One job's settings and state, shared by job setup, the host, the worker and
// the watchdog.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "engine/child_process.h"
#include "engine/job_control.h"
#include "engine/outcome.h"

namespace vesk {

// The watchdog's tick period: how often a running child's CPU time is read.
inline constexpr std::chrono::milliseconds kWatchdogTick{50};
// The CPU-time limits a job accepts, in seconds.
inline constexpr std::int32_t kMinTimeLimitSecs = 1;
inline constexpr std::int32_t kMaxTimeLimitSecs = 20;

// The child most recently started, as the watchdog and a halt see it, and the
// watchdog's armed state. The worker owns the child itself; this slot only
// points at it between Arm() and Forget(), under its own lock, so a tick or
// a halt on the host's thread never touches a child that is being reaped.
class WatchedChild {
 public:
  // Worker: child has started; arm the watchdog for it. Clears any stale wake.
  void Arm(const ChildHandle& child, JobControl& control);
  // Worker: done waiting; a tick that has not fired yet never will.
  void Disarm();
  // Worker: about to reap the child; nobody else may reach it afterwards.
  void Forget();

  // The watchdog tick (host's thread, every kWatchdogTick while armed): when
  // the child has exited, or has used more than limitSecs × 1000 ms of CPU
  // time, disarm and wake the worker. Returns whether it is still armed.
  bool Tick(std::int32_t limitSecs, JobControl& control);

  // Halt: end the child if one is still running.
  void EndIfRunning();

 private:
  std::mutex mutex_;
  const ChildHandle* child_ = nullptr;
  bool armed_ = false;
};

// The job record. Texts and settings are written by job setup before the
// worker starts and only read afterwards; the rest is shared across threads.
struct JobRecord {
  std::string Prog1Exe;    // copy of program 1: scratch directory + "/1.exe"
  std::string Prog2Exe;    // copy of program 2: ... "/2.exe"
  std::string GenExe;      // copy of the generator: ... "/Gen.exe"
  std::string InputName;   // carried for the user's sake; no step reads it
  std::string OutputName;  // the file each program writes its answer to
  std::int32_t TimeLimitSecs = 0;               // CPU-time limit of every child
  std::atomic<std::int32_t> Outcome{ocNone};    // written by the worker or a halt
  bool IgnoreSpaces = false;                    // compare with blanks ignored
  std::atomic<std::thread::id> WorkerHandle{};  // the worker's thread, once it runs
  WatchedChild ChildProcess;                    // the child most recently started
  std::atomic<std::int32_t> TrialCount{0};      // number of the trial in progress
};

}  // namespace vesk
