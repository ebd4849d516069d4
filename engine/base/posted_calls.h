// Calls posted from any thread, to be run later on one thread.
#pragma once

#include <deque>
#include <functional>
#include <mutex>

#include "engine/base/event_fd.h"

namespace vesk {

// A queue of calls behind a mutex, and an event descriptor that is readable
// while calls wait. The owning thread watches Fd() (with poll(), or a Qt
// socket notifier) and calls RunPending(). Nothing travels through a GUI
// toolkit's own event queue, so ThreadSanitizer sees every hand-over.
class PostedCalls {
 public:
  // Any thread.
  void Post(std::function<void()> call);
  // The owning thread: runs every call posted so far, in order. Calls posted
  // while they run wait for the next round.
  void RunPending();
  // The owning thread: drops what waits (used once the owner has closed).
  void Drop();
  int Fd() const { return ready_.Fd(); }

 private:
  std::mutex mutex_;
  std::deque<std::function<void()>> calls_;
  EventFd ready_;
};

}  // namespace vesk
