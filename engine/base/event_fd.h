// A counter that poll() can watch: one event descriptor, close-on-exec.
#pragma once

#include "engine/base/unique_fd.h"

namespace vesk {

// Signal() makes Fd() readable until Clear(). Signals are never lost: one
// that arrives between a Clear() and a poll() keeps the descriptor readable.
// Every member is safe to call from any thread. Throws std::system_error
// when the descriptor cannot be made.
class EventFd {
 public:
  EventFd();
  EventFd(const EventFd&) = delete;
  EventFd& operator=(const EventFd&) = delete;

  void Signal() const;
  void Clear() const;
  int Fd() const { return fd_.get(); }

 private:
  UniqueFd fd_;
};

}  // namespace vesk
