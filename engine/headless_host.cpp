#include "engine/headless_host.h"

#include <utility>

namespace vesk {

HeadlessHost::HeadlessHost(std::string workingDirectory)
    : workingDirectory_(std::move(workingDirectory)) {}

void HeadlessHost::Go() {
  PostToHostThread([this] { job_.Start(*this); });
}

void HeadlessHost::Halt() {
  PostToHostThread([this] {
    job_.Halt();
    terminateform();
  });
}

void HeadlessHost::PostToHostThread(std::function<void()> call) {
  {
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
  }
  wake_.notify_one();
}

// Like restarting a window's timer: queued behind whatever the host's thread
// is doing, so a tick that just decided to stop cannot undo a newer arm.
void HeadlessHost::ArmWatchdog() {
  PostToHostThread([this] {
    ticking_ = true;
    nextTick_ = Clock::now() + kWatchdogTick;
  });
}

void HeadlessHost::ShowCount(std::int32_t trial) {
  if (onCount) onCount(trial);
}

void HeadlessHost::ShowStatus(const std::string& status) {
  if (onStatus) onStatus(status);
}

void HeadlessHost::terminateform() {
  closed_ = true;
  job_.Stop();
}

std::int32_t HeadlessHost::Run() {
  while (!closed_) {
    std::function<void()> call;
    {
      std::unique_lock lock(mutex_);
      if (calls_.empty()) {
        if (ticking_) {
          wake_.wait_until(lock, nextTick_, [&] { return !calls_.empty(); });
        } else {
          wake_.wait(lock, [&] { return !calls_.empty(); });
        }
      }
      if (!calls_.empty()) {
        call = std::move(calls_.front());
        calls_.pop_front();
      }
    }
    if (call) {
      call();
    } else if (ticking_ && Clock::now() >= nextTick_) {
      nextTick_ += kWatchdogTick;
      ticking_ = job_.Tick();
      if (onTick) onTick();
    }
  }
  // Join here rather than in the destructor, so that when Run returns every
  // child of the job has been ended and reaped.
  job_.StopAndJoin();
  return job_.Record.Outcome;
}

}  // namespace vesk
