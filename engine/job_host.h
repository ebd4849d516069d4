// What the worker needs from whatever hosts a job (a window, a terminal).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace vesk {

class Job;

// A host owns one Job and has a thread of its own (a window's UI thread, a
// terminal's main loop) on which every display update and every watchdog
// tick runs. The worker calls only PostToHostThread, ArmWatchdog, Job and
// WorkingDirectory from its own thread.
class JobHost {
 public:
  virtual ~JobHost() = default;

  virtual Job& TheJob() = 0;
  // Where relative names resolve for the tool and every child; empty means
  // the process's current directory.
  virtual const std::string& WorkingDirectory() const = 0;

  // Any thread: queue call to run later on the host's thread. Calls queued
  // after the host has closed may be dropped.
  virtual void PostToHostThread(std::function<void()> call) = 0;
  // Any thread: start (or restart) the watchdog's periodic tick, which calls
  // Job::Tick on the host's thread every kWatchdogTick until it returns false.
  virtual void ArmWatchdog() = 0;

  // Host's thread, run for the worker: show the trial number and the step.
  virtual void ShowCount(std::int32_t trial) = 0;
  virtual void ShowStatus(const std::string& status) = 0;
  // Host's thread: the job is over; close, and stop the worker (Job::Stop).
  virtual void terminateform() = 0;
};

}  // namespace vesk
