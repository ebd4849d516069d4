// What the worker needs from whatever hosts a job (a window, a terminal).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

namespace vesk {

// A host owns one Job, which it hands to the job's workers, and has a thread
// of its own (a window's UI thread, a terminal's main loop) on which every
// display update and every watchdog tick runs. Workers call only
// PostToHostThread, PostDisplayUpdate, ArmWatchdog, AwaitsDisplayUpdates and
// WorkingDirectory from their threads.
class JobHost {
 public:
  virtual ~JobHost() = default;

  // Where relative names resolve for the tool and every child; empty means
  // the process's current directory.
  virtual const std::string& WorkingDirectory() const = 0;

  // Any thread: queue call to run later on the host's thread. Calls queued
  // after the host has closed may be dropped.
  virtual void PostToHostThread(std::function<void()> call) = 0;
  // Whether a job's only lane waits until each of its display updates has
  // run, keeping the worker in step with what the host shows (several lanes
  // never wait: they would take turns). A host that draws the latest on a
  // timer of its own may say false, so that drawing never holds the lane up
  // (vesk's progress line does; the Comparing window keeps the default).
  virtual bool AwaitsDisplayUpdates() const { return true; }
  // Any thread: queue a display update (a ShowCount or ShowStatus call) that
  // the worker does not wait for; by default like any other call.
  virtual void PostDisplayUpdate(std::function<void()> call) {
    PostToHostThread(std::move(call));
  }
  // Any thread: start the watchdog's periodic tick, unless it is ticking
  // already, which calls Job::Tick on the host's thread every kWatchdogTick
  // until it returns false. A tick already due is never put off, so one
  // lane's arming cannot starve another lane's child of its ticks.
  virtual void ArmWatchdog() = 0;

  // Host's thread, run for the worker: show the trial number and the step.
  virtual void ShowCount(std::int32_t trial) = 0;
  virtual void ShowStatus(const std::string& status) = 0;
  // Host's thread: the job is over; close, and stop the workers (Job::Stop).
  virtual void EndJob() = 0;
};

}  // namespace vesk
