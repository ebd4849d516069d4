#include "engine/job/headless_host.h"

#include <poll.h>

#include <cerrno>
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
    EndJob();
  });
}

// A call that comes due after the host has closed is dropped, as a closed
// window's would be.
void HeadlessHost::PostToHostThread(std::function<void()> call) {
  calls_.Post([this, call = std::move(call)] {
    if (!closed_) call();
  });
}

// Like starting a window's timer: queued behind whatever the host's thread
// is doing, so a tick that just decided to stop cannot undo a newer arm.
void HeadlessHost::ArmWatchdog() {
  PostToHostThread([this] {
    if (ticking_) return;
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

void HeadlessHost::EndJob() {
  closed_ = true;
  job_.Stop();
}

Outcome HeadlessHost::Run() {
  while (!closed_) {
    int timeoutMs = -1;
    if (ticking_) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(nextTick_ - Clock::now());
      timeoutMs = static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
    }
    pollfd ready{calls_.Fd(), POLLIN, 0};
    const int polled = ::poll(&ready, 1, timeoutMs);
    if (polled < 0 && errno != EINTR) break;
    if (polled > 0) calls_.RunPending();
    if (!closed_ && ticking_ && Clock::now() >= nextTick_) {
      nextTick_ += kWatchdogTick;
      ticking_ = job_.Tick();
      if (onTick) onTick();
    }
  }
  // Join here rather than in the destructor, so that when Run returns every
  // child of the job has been ended and reaped.
  job_.StopAndJoin();
  calls_.Drop();
  return job_.record.outcome;
}

}  // namespace vesk
