/*
 * Runs a host's loop on a second thread and keeps the counts, statuses and ticks it reports, so
 * that the test's thread can block until one arrives. The callbacks record under mutex_ and wake
 * changed_; waits and getters read under the same mutex. The destructor halts and joins a thread
 * that Finish has not joined.
 */
#include "tests/support/job_runner.h"

#include <algorithm>

namespace vesk::test {

JobRunner::JobRunner(const std::string& workingDirectory) : host(workingDirectory) {
  host.onCount = [this](std::int32_t count) {
    std::lock_guard lock(mutex_);
    counts_.push_back(count);
    changed_.notify_all();
  };
  host.onStatus = [this](const std::string& status) {
    std::lock_guard lock(mutex_);
    statuses_.push_back(status);
    changed_.notify_all();
  };
  host.onTick = [this] {
    std::lock_guard lock(mutex_);
    ++ticks_;
    changed_.notify_all();
  };
}

JobRunner::~JobRunner() {
  if (thread_.joinable()) {
    host.Halt();
    thread_.join();
  }
}

void JobRunner::Start(bool go) {
  if (go) host.Go();
  thread_ = std::thread([this] {
    const std::int32_t outcome = host.Run();
    std::lock_guard lock(mutex_);
    outcome_ = outcome;
    finished_ = true;
    changed_.notify_all();
  });
}

bool JobRunner::WaitFor(const std::function<bool()>& ready) {
  // The end of the job also stops the wait, so ready() is asked once more: a status recorded
  // before the end still counts. It runs with mutex_ held and must not lock it.
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, kPatience, [&] { return ready() || finished_; }) && ready();
}

bool JobRunner::WaitForStatus(const std::string& status, int nth) {
  return WaitFor([&] { return std::count(statuses_.begin(), statuses_.end(), status) >= nth; });
}

bool JobRunner::WaitForCount(std::int32_t count) {
  return WaitFor([&] { return !counts_.empty() && counts_.back() >= count; });
}

bool JobRunner::WaitForTicks(int ticks) {
  return WaitFor([&] { return ticks_ >= ticks; });
}

std::int32_t JobRunner::Finish() {
  if (thread_.joinable()) thread_.join();
  std::lock_guard lock(mutex_);
  return outcome_;
}

std::vector<std::string> JobRunner::Statuses() {
  std::lock_guard lock(mutex_);
  return statuses_;
}

std::int32_t JobRunner::LastCount() {
  std::lock_guard lock(mutex_);
  return counts_.empty() ? 0 : counts_.back();
}

}  // namespace vesk::test
