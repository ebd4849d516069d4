/*
 * Parks and wakes a job's threads on one mutex and one condition variable, and mirrors a stop into
 * an eventfd so that a thread blocked in poll() sees it too. A wait's condition is read under the
 * same lock its flags are changed under, so no change can slip in between a thread's test and its
 * sleep.
 */
#include "engine/job_control.h"

#include <sys/eventfd.h>

#include <cstdint>
#include <system_error>

namespace vesk {

JobControl::JobControl() : wakeFd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (!wakeFd_) throw std::system_error(errno, std::generic_category(), "eventfd");
}

// Notifies nobody, since closing the gate ends no wait here; the worker meets it at its next
// PassGate.
void JobControl::Hold() {
  std::lock_guard lock(mutex_);
  held_ = true;
}

void JobControl::Release() {
  {
    std::lock_guard lock(mutex_);
    held_ = false;
  }
  changed_.notify_all();
}

void JobControl::Stop() {
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
  }
  changed_.notify_all();
  // The flag is set before the write, so a worker that clears the wake and
  // then checks the flag cannot miss a stop.
  Wake();
}

bool JobControl::ClaimEnd() {
  std::lock_guard lock(mutex_);
  return !std::exchange(endClaimed_, true);
}

bool JobControl::PassGate() {
  std::unique_lock lock(mutex_);
  // A stop outranks a hold: a stopped job passes straight through and gets false.
  if (held_ && !stopped_) {
    parked_ = true;
    changed_.notify_all();
    changed_.wait(lock, [&] { return !held_ || stopped_; });
    parked_ = false;
  }
  return !stopped_;
}

bool JobControl::WaitUntilParked(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return parked_; });
}

bool JobControl::WaitUntil(const std::function<bool()>& done) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return stopped_ || done(); });
  return !stopped_;
}

bool JobControl::PauseFor(std::chrono::milliseconds pause) {
  std::unique_lock lock(mutex_);
  // wait_for returns the predicate's value, so a pause that runs its full time gives true.
  return !changed_.wait_for(lock, pause, [&] { return stopped_.load(); });
}

void JobControl::Notify(const std::function<void()>& change) {
  {
    std::lock_guard lock(mutex_);
    change();
  }
  changed_.notify_all();
}

void JobControl::Wake() {
  const std::uint64_t one = 1;
  // Only fails when the counter would overflow, and then it is readable.
  [[maybe_unused]] auto written = ::write(wakeFd_.get(), &one, sizeof one);
}

void JobControl::ClearWake() {
  std::uint64_t count;
  [[maybe_unused]] auto read = ::read(wakeFd_.get(), &count, sizeof count);
}

}  // namespace vesk
