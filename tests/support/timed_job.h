// A job on a headless host for the tests: the host's loop runs on
// a thread of its own, what the host was shown is recorded, hooks run on the
// host's thread, and the moments of the first halt and of the end are kept.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/job/headless_host.h"
#include "engine/job/job_record.h"
#include "tests/support/test_support.h"

namespace vesk::test {

// How long a job may take to end before the test gives up on it as hung.
inline constexpr auto kHangGuard = kPatience;

class TimedJob {
 public:
  using Clock = std::chrono::steady_clock;

  explicit TimedJob(const std::string& workingDirectory);
  // Halts a job that is still running and waits for it.
  ~TimedJob();
  TimedJob(const TimedJob&) = delete;
  TimedJob& operator=(const TimedJob&) = delete;

  // Hooks, set before Start; they run on the host's thread after the event
  // has been recorded. nth counts the showings of that status, from 1.
  std::function<void(const std::string& status, int nth)> onStatus;
  std::function<void(std::int32_t count)> onCount;
  std::function<void(int tick)> onTick;
  // Runs first on the host's thread, before its loop; the worker is started
  // from that thread, so it inherits whatever this sets up for the thread.
  std::function<void()> onHostThreadStart;

  HeadlessHost& Host() { return host_; }
  JobRecord& Record() { return host_.TheJob().record; }

  // Starts the host's loop; with go, "Go!!" is pressed first.
  void Start(bool go = true);
  // "Halt", from any thread (the host's too). The first call's moment counts.
  void Halt();
  bool Halted();

  // Wait until the status has been shown n times, or the count reached; false
  // when the job ended first (or after kHangGuard).
  bool WaitForStatus(const std::string& status, int nth = 1);
  bool WaitForCount(std::int32_t count);
  bool WaitForTicks(int ticks);

  // Waits until the host's loop has returned; false after kHangGuard.
  bool WaitForEnd();
  bool Ended();
  Outcome FinalOutcome();

  // From the first halt to the return of the host's loop; empty when the job
  // was not halted, or had ended before the halt.
  std::optional<Clock::duration> HaltToEnd();

  std::vector<std::string> Statuses();
  std::string LastStatus();  // empty when none was shown
  std::int32_t LastCount();  // 0 when none was shown

 private:
  bool WaitFor(const std::function<bool()>& ready);

  HeadlessHost host_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> statuses_;
  std::vector<std::int32_t> counts_;
  int ticks_ = 0;
  bool ended_ = false;
  Outcome outcome_ = Outcome::kNone;
  std::optional<Clock::time_point> haltedAt_;
  Clock::time_point endedAt_;
  std::thread thread_;
};

}  // namespace vesk::test
