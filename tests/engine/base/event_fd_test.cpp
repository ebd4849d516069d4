// The event descriptor: readable from a signal until cleared, and never
// handed to a child.
#include "engine/base/event_fd.h"

#include <fcntl.h>
#include <poll.h>

#include <gtest/gtest.h>

namespace vesk {
namespace {

bool Readable(const EventFd& event) {
  pollfd p{event.Fd(), POLLIN, 0};
  return ::poll(&p, 1, 0) == 1 && (p.revents & POLLIN) != 0;
}

TEST(EventFd, ASignalKeepsItReadableUntilCleared) {
  const EventFd event;
  EXPECT_FALSE(Readable(event));
  event.Signal();
  event.Signal();
  EXPECT_TRUE(Readable(event));
  EXPECT_TRUE(Readable(event)) << "a poll takes nothing";
  event.Clear();
  EXPECT_FALSE(Readable(event)) << "one clear takes every signal so far";
  event.Clear();  // with nothing to take: returns at once
  event.Signal();
  EXPECT_TRUE(Readable(event));
}

TEST(EventFd, ClosesOnExec) {
  const EventFd event;
  EXPECT_NE(::fcntl(event.Fd(), F_GETFD) & FD_CLOEXEC, 0);
}

}  // namespace
}  // namespace vesk
