#include "engine/job/headless_host.h"

#include <poll.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <optional>
#include <utility>

namespace vesk {

HeadlessHost::HeadlessHost(std::string workingDirectory)
    : QueuedHost(std::move(workingDirectory)) {}

void HeadlessHost::Go() {
  PostToHostThread([this] { TheJob().Start(*this); });
}

void HeadlessHost::Halt() {
  PostToHostThread([this] { HaltJob(); });
}

void HeadlessHost::StartTicking() { nextTick_ = Clock::now() + kWatchdogTick; }

// The first update after a quiet spell wakes the host's thread, which then
// shows updates on time until a period passes with none. Either this sees
// showing_ set, and the host's thread finds the update at its next showing,
// or it posts the wake: the host's thread clears showing_ before it looks at
// the updates once more, and each side's fence keeps its store before its
// load, so at least one of them sees the other.
void HeadlessHost::PostDisplayUpdate(std::function<void()> call) {
  KeepDisplayUpdate(std::move(call));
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
  for (const std::function<void()>& update : TakeDisplayUpdates()) {
    if (Closed()) return;
    update();
  }
}

void HeadlessHost::ShowUpdatesOnTime() {
  nextShow_ += kWatchdogTick;
  if (!DisplayUpdatesWaiting()) {
    showing_.store(false, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    // An update posted as its worker still saw showing_ set.
    if (!DisplayUpdatesWaiting([this] { showing_.store(true, std::memory_order_relaxed); })) return;
  }
  ShowPendingUpdates();
}

void HeadlessHost::ShowCount(std::int32_t trial) {
  if (onCount) onCount(trial);
}

void HeadlessHost::ShowStatus(const std::string& status) {
  if (onStatus) onStatus(status);
}

Outcome HeadlessHost::Run() {
  while (!Closed()) {
    // The sooner of the next tick and the next showing, if either is due.
    std::optional<Clock::time_point> due;
    if (Ticking()) due = nextTick_;
    if (showing_.load(std::memory_order_relaxed) && (!due || nextShow_ < *due)) due = nextShow_;
    int timeoutMs = -1;
    if (due) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(*due - Clock::now());
      timeoutMs = static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
    }
    pollfd ready{PostedCallsFd(), POLLIN, 0};
    const int polled = ::poll(&ready, 1, timeoutMs);
    if (polled < 0 && errno != EINTR) break;
    if (polled > 0) {
      // Updates posted before a call are shown before it runs.
      ShowPendingUpdates();
      RunPostedCalls();
    }
    if (!Closed() && showing_.load(std::memory_order_relaxed) && Clock::now() >= nextShow_)
      ShowUpdatesOnTime();
    if (!Closed() && Ticking() && Clock::now() >= nextTick_) {
      nextTick_ += kWatchdogTick;
      TickWatchdog();
      if (onTick) onTick();
    }
  }
  // Join here rather than in the destructor, so that when Run returns every
  // child of the job has been ended and reaped.
  TheJob().StopAndJoin();
  DropPostedCalls();
  return TheJob().record.outcome;
}

}  // namespace vesk
