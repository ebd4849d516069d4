// What every host of a job shares: the job, the queue of the workers' calls
// to the host's thread, the display updates kept aside, the watchdog's
// arming and ticking, and the end.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "engine/base/posted_calls.h"
#include "engine/job/job.h"
#include "engine/job/job_host.h"

namespace vesk {

// A JobHost whose thread takes the workers' calls from a queue of its own
// (PostedCalls), not from a toolkit's event queue, so that ThreadSanitizer
// sees every hand-over. A host made on it adapts its thread's loop: it
// watches PostedCallsFd() and then calls RunPostedCalls(), runs
// TickWatchdog() every kWatchdogTick from StartTicking until a tick stops
// it, and runs the display updates kept aside (TakeDisplayUpdates) when it
// draws. Calls that come due once the host has closed (EndJob) are dropped.
//
// The job is destroyed after the host's own members, and the workers call
// the host's virtual functions: a host joins the workers (Job::StopAndJoin)
// before it is destroyed, at the latest in its destructor.
class QueuedHost : public JobHost {
 public:
  // workingDirectory: where the job's relative names resolve, and where its
  // children run; empty means the process's current directory.
  explicit QueuedHost(std::string workingDirectory);

  Job& TheJob() { return job_; }
  const Job& TheJob() const { return job_; }

  // JobHost
  const std::string& WorkingDirectory() const override { return workingDirectory_; }
  void PostToHostThread(std::function<void()> call) override;
  // Queued behind whatever the host's thread is doing, rather than started
  // from the worker's thread: a tick that has just decided to stop runs
  // before this arming, never after it.
  void ArmWatchdog() override;
  // Closes the host (Closing), from here on dropping the calls that come
  // due, and stops the workers.
  void EndJob() override;

 protected:
  // Host's thread: "Halt": the job is halted and ended.
  void HaltJob();
  // Host's thread: EndJob has run; posted calls are dropped.
  bool Closed() const { return closed_; }

  // The host's thread's loop watches this descriptor, readable while calls
  // wait, and runs them in order; once closed, drops what waits.
  int PostedCallsFd() const { return calls_.Fd(); }
  void RunPostedCalls() { calls_.RunPending(); }
  void DropPostedCalls() { calls_.Drop(); }

  // Any thread: keeps a display update for the host's thread to run later.
  void KeepDisplayUpdate(std::function<void()> call);
  // Whether display updates are kept, waiting to be taken; when they are,
  // whileWaiting runs under the same lock, before another can be kept or
  // they can be taken.
  bool DisplayUpdatesWaiting(const std::function<void()>& whileWaiting = {});
  // Host's thread: the display updates kept so far, in order, taken.
  std::vector<std::function<void()>> TakeDisplayUpdates();

  // Host's thread: the watchdog's tick, while it ticks; the job checks its
  // children's limits, and the ticking stops (StopTicking) when it says so.
  void TickWatchdog();
  bool Ticking() const { return ticking_; }

  // Host's thread, the host's own part: start and stop its periodic tick
  // (every kWatchdogTick, calling TickWatchdog), and close (from EndJob,
  // after Closed() turns true and before the workers are stopped).
  virtual void StartTicking() = 0;
  virtual void StopTicking() {}
  virtual void Closing() {}

 private:
  const std::string workingDirectory_;
  PostedCalls calls_;
  bool closed_ = false;   // host's thread only
  bool ticking_ = false;  // host's thread only
  std::mutex displayMutex_;
  std::vector<std::function<void()>> displayUpdates_;  // under displayMutex_
  Job job_;  // last, so the workers are joined before the queue goes
};

}  // namespace vesk
