// Interrupts (Ctrl-C, SIGTERM, SIGHUP) taken as calls on a thread of their own.
//
// The three signals are blocked in every thread and read from a signalfd, so
// a halt is an ordinary call rather than work done inside a signal handler.
// While blocked they also cannot cut short the teardown that follows a job.
#pragma once

#include <functional>
#include <thread>

#include "engine/base/event_fd.h"
#include "engine/base/unique_fd.h"

namespace vesk::cli {

// Blocks SIGINT, SIGTERM and SIGHUP in the calling thread. Call it on the main
// thread before any other thread starts, so that every thread inherits the
// mask. Children get a clean mask from the engine. A signal that the process
// was started with ignored (nohup, a background job) stays ignored.
void BlockInterruptSignals();

// Whether one of the blocked signals has come and waits, unread (after the
// watcher has gone).
bool InterruptPending();

// Watches for the blocked signals while it exists, calling onInterrupt with
// the signal number on the watcher's thread, once per signal received.
class InterruptWatcher {
 public:
  // Throws std::system_error when the descriptors cannot be made.
  explicit InterruptWatcher(std::function<void(int)> onInterrupt);
  // Ends and joins the watcher's thread. Signals arriving later stay blocked.
  ~InterruptWatcher();
  InterruptWatcher(const InterruptWatcher&) = delete;
  InterruptWatcher& operator=(const InterruptWatcher&) = delete;

 private:
  void Watch();

  std::function<void(int)> onInterrupt_;
  UniqueFd signalFd_;
  EventFd stop_;  // readable once the watcher is to end
  std::thread thread_;
};

}  // namespace vesk::cli
