#include "engine/job/headless_host.h"

#include <poll.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <optional>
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

// The first update after a quiet spell wakes the host's thread, which then
// shows updates on time until a period passes with none. Either this sees
// showing_ set, and the host's thread finds the update at its next showing,
// or it posts the wake: the host's thread clears showing_ before it looks at
// the updates once more, and each side's fence keeps its store before its
// load, so at least one of them sees the other.
void HeadlessHost::PostDisplayUpdate(std::function<void()> call) {
  {
    const std::lock_guard<std::mutex> lock(displayMutex_);
    displayUpdates_.push_back(std::move(call));
  }
  std::atomic_thread_fence(std::memory_order_seq_cst);
  if (showing_.load(std::memory_order_relaxed)) return;
  // The loop shows what waits before it runs this, and starts showing on time.
  PostToHostThread([this] {
    if (showing_.load(std::memory_order_relaxed)) return;
    showing_.store(true, std::memory_order_relaxed);
    nextShow_ = Clock::now() + kWatchdogTick;
  });
}

void HeadlessHost::ShowPendingUpdates() {
  std::vector<std::function<void()>> updates;
  {
    const std::lock_guard<std::mutex> lock(displayMutex_);
    updates.swap(displayUpdates_);
  }
  for (const std::function<void()>& update : updates) {
    if (closed_) return;
    update();
  }
}

void HeadlessHost::ShowUpdatesOnTime() {
  nextShow_ += kWatchdogTick;
  bool pending = false;
  {
    const std::lock_guard<std::mutex> lock(displayMutex_);
    pending = !displayUpdates_.empty();
  }
  if (!pending) {
    showing_.store(false, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    // An update posted as its worker still saw showing_ set.
    const std::lock_guard<std::mutex> lock(displayMutex_);
    if (displayUpdates_.empty()) return;
    showing_.store(true, std::memory_order_relaxed);
  }
  ShowPendingUpdates();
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
    // The sooner of the next tick and the next showing, if either is due.
    std::optional<Clock::time_point> due;
    if (ticking_) due = nextTick_;
    if (showing_.load(std::memory_order_relaxed) && (!due || nextShow_ < *due)) due = nextShow_;
    int timeoutMs = -1;
    if (due) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(*due - Clock::now());
      timeoutMs = static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
    }
    pollfd ready{calls_.Fd(), POLLIN, 0};
    const int polled = ::poll(&ready, 1, timeoutMs);
    if (polled < 0 && errno != EINTR) break;
    if (polled > 0) {
      // Updates posted before a call are shown before it runs.
      ShowPendingUpdates();
      calls_.RunPending();
    }
    if (!closed_ && showing_.load(std::memory_order_relaxed) && Clock::now() >= nextShow_)
      ShowUpdatesOnTime();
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
