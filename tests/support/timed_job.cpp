/*
 * Runs a host's loop on its own thread, records what it reports and times the span from halt to
 * end. Each callback records under mutex_, wakes the waiters and then calls the test's hook. Start
 * launches the thread, the waits block on changed_, and WaitForEnd or the destructor joins.
 */
#include "tests/support/timed_job.h"

#include <algorithm>

namespace vesk::test {

TimedJob::TimedJob(const std::string& workingDirectory) : host_(workingDirectory) {
  host_.onStatus = [this](const std::string& status) {
    int nth = 0;
    {
      std::lock_guard lock(mutex_);
      statuses_.push_back(status);
      nth = static_cast<int>(std::count(statuses_.begin(), statuses_.end(), status));
    }
    changed_.notify_all();
    // The hook runs after mutex_ is released, so it may call Halt() or the getters without
    // deadlock. A waiter can wake before the hook has finished.
    if (onStatus) onStatus(status, nth);
  };
  host_.onCount = [this](std::int32_t count) {
    {
      std::lock_guard lock(mutex_);
      counts_.push_back(count);
    }
    changed_.notify_all();
    if (onCount) onCount(count);
  };
  host_.onTick = [this] {
    int tick = 0;
    {
      std::lock_guard lock(mutex_);
      tick = ++ticks_;
    }
    changed_.notify_all();
    if (onTick) onTick(tick);
  };
}

TimedJob::~TimedJob() {
  if (thread_.joinable()) {
    host_.Halt();
    thread_.join();
  }
}

void TimedJob::Start(bool go) {
  if (go) host_.Go();
  thread_ = std::thread([this] {
    if (onHostThreadStart) onHostThreadStart();
    const Outcome outcome = host_.Run();
    // Taken before locking, so that waiting for mutex_ does not lengthen the measured time.
    const Clock::time_point now = Clock::now();
    {
      std::lock_guard lock(mutex_);
      outcome_ = outcome;
      endedAt_ = now;
      ended_ = true;
    }
    changed_.notify_all();
  });
}

void TimedJob::Halt() {
  {
    std::lock_guard lock(mutex_);
    // The moment is stored before the host is told, so HaltToEnd covers the whole reaction; later
    // calls keep the first moment.
    if (!haltedAt_) haltedAt_ = Clock::now();
  }
  host_.Halt();
}

bool TimedJob::Halted() {
  std::lock_guard lock(mutex_);
  return haltedAt_.has_value();
}

bool TimedJob::WaitFor(const std::function<bool()>& ready) {
  std::unique_lock lock(mutex_);
  changed_.wait_for(lock, kHangGuard, [&] { return ready() || ended_; });
  return ready();
}

bool TimedJob::WaitForStatus(const std::string& status, int nth) {
  return WaitFor([&] { return std::count(statuses_.begin(), statuses_.end(), status) >= nth; });
}

bool TimedJob::WaitForCount(std::int32_t count) {
  return WaitFor([&] { return !counts_.empty() && counts_.back() >= count; });
}

bool TimedJob::WaitForTicks(int ticks) {
  return WaitFor([&] { return ticks_ >= ticks; });
}

bool TimedJob::WaitForEnd() {
  if (!WaitFor([&] { return ended_; })) return false;
  // ended_ is already set, so the join is short. It can succeed only once: joining again would
  // throw std::system_error.
  thread_.join();
  return true;
}

bool TimedJob::Ended() {
  std::lock_guard lock(mutex_);
  return ended_;
}

Outcome TimedJob::FinalOutcome() {
  std::lock_guard lock(mutex_);
  return outcome_;
}

std::optional<TimedJob::Clock::duration> TimedJob::HaltToEnd() {
  std::lock_guard lock(mutex_);
  // A halt at 100 ms and an end at 130 ms give 30 ms; a halt at 140 ms came after the end and
  // gives nullopt.
  if (!ended_ || !haltedAt_ || endedAt_ < *haltedAt_) return std::nullopt;
  return endedAt_ - *haltedAt_;
}

std::vector<std::string> TimedJob::Statuses() {
  std::lock_guard lock(mutex_);
  return statuses_;
}

std::string TimedJob::LastStatus() {
  std::lock_guard lock(mutex_);
  return statuses_.empty() ? std::string() : statuses_.back();
}

std::int32_t TimedJob::LastCount() {
  std::lock_guard lock(mutex_);
  return counts_.empty() ? 0 : counts_.back();
}

}  // namespace vesk::test
