#include "engine/job/queued_host.h"

#include <utility>

namespace vesk {

QueuedHost::QueuedHost(std::string workingDirectory)
    : workingDirectory_(std::move(workingDirectory)) {}

// A call that comes due after the host has closed is dropped, as a closed
// window's would be.
void QueuedHost::PostToHostThread(std::function<void()> call) {
  calls_.Post([this, call = std::move(call)] {
    if (!closed_) call();
  });
}

// Like starting a window's timer: queued behind whatever the host's thread
// is doing, so a tick that just decided to stop cannot undo a newer arm.
void QueuedHost::ArmWatchdog() {
  PostToHostThread([this] {
    if (ticking_) return;
    ticking_ = true;
    StartTicking();
  });
}

void QueuedHost::EndJob() {
  closed_ = true;
  Closing();
  job_.Stop();
}

void QueuedHost::HaltJob() {
  job_.Halt();
  EndJob();
}

void QueuedHost::KeepDisplayUpdate(std::function<void()> call) {
  const std::lock_guard<std::mutex> lock(displayMutex_);
  displayUpdates_.push_back(std::move(call));
}

bool QueuedHost::DisplayUpdatesWaiting(const std::function<void()>& whileWaiting) {
  const std::lock_guard<std::mutex> lock(displayMutex_);
  if (displayUpdates_.empty()) return false;
  if (whileWaiting) whileWaiting();
  return true;
}

std::vector<std::function<void()>> QueuedHost::TakeDisplayUpdates() {
  std::vector<std::function<void()>> updates;
  const std::lock_guard<std::mutex> lock(displayMutex_);
  updates.swap(displayUpdates_);
  return updates;
}

void QueuedHost::TickWatchdog() {
  ticking_ = job_.Tick();
  if (!ticking_) StopTicking();
}

}  // namespace vesk
