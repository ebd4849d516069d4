#include "engine/base/posted_calls.h"

#include <utility>

namespace vesk {

void PostedCalls::Post(std::function<void()> call) {
  {
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
  }
  ready_.Signal();
}

void PostedCalls::RunPending() {
  // Cleared before the queue is taken: a call posted after the swap signals
  // again, so it is never left waiting unseen.
  ready_.Clear();
  std::deque<std::function<void()>> calls;
  {
    std::lock_guard lock(mutex_);
    calls.swap(calls_);
  }
  for (const auto& call : calls) call();
}

void PostedCalls::Drop() {
  ready_.Clear();
  std::deque<std::function<void()>> calls;
  std::lock_guard lock(mutex_);
  calls.swap(calls_);
}

}  // namespace vesk
