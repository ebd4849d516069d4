// A host for a job with no window: its own loop plays the UI thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "engine/job/queued_host.h"

namespace vesk {

// Runs one job on the calling thread's loop (Run), with the watchdog ticking
// every kWatchdogTick while armed. Used by the terminal front end and tests.
class HeadlessHost final : public QueuedHost {
 public:
  explicit HeadlessHost(std::string workingDirectory = {});

  // Optional observers, called on the host's thread.
  std::function<void(std::int32_t)> onCount;
  std::function<void(const std::string&)> onStatus;
  std::function<void()> onTick;  // after each watchdog tick
  // Whether a job's only lane waits until each count and status has been
  // shown (JobHost::AwaitsDisplayUpdates). A terminal's progress line draws
  // the latest on its own refresh, so it need not hold the lane up: a trial
  // then costs no round trip to this thread for each of its steps.
  bool awaitDisplayUpdates = true;

  // Any thread: the user's controls. Go and Halt are carried out on the
  // host's loop; Hold and Release take effect at once.
  void Go();
  void Hold() { TheJob().Hold(); }
  void Release() { TheJob().Release(); }
  void Halt();

  // Runs the host's loop until the job is over, then stops and joins the
  // workers (so every child is reaped) and returns the outcome.
  Outcome Run();

  // JobHost
  bool AwaitsDisplayUpdates() const override { return awaitDisplayUpdates; }
  void PostDisplayUpdate(std::function<void()> call) override;
  void ShowCount(std::int32_t trial) override;
  void ShowStatus(const std::string& status) override;

 private:
  using Clock = std::chrono::steady_clock;

  // QueuedHost: the loop ticks from now on.
  void StartTicking() override;

  // Host's thread: runs the display updates posted so far, in order.
  void ShowPendingUpdates();
  // Host's thread: the periodic showing of display updates is due.
  void ShowUpdatesOnTime();

  Clock::time_point nextTick_;  // host's thread only, while ticking
  // Display updates wait (QueuedHost::KeepDisplayUpdate) rather than wake
  // the host's thread each: a fast trial makes half a dozen. The first after
  // a quiet spell wakes it; while updates keep coming the thread shows them
  // every kWatchdogTick (showing_ set), and stops once a period brings none.
  std::atomic<bool> showing_{false};
  Clock::time_point nextShow_;  // host's thread only, while showing_
};

}  // namespace vesk
