// A running child's CPU clock, read while it runs.
#pragma once

#include <sys/types.h>

#include <cstdint>

namespace vesk {

// The CPU time of a running child so far, in nanoseconds (the clock of every
// thread of it), or -1 when it cannot be read. Finer than the watchdog's
// milliseconds, since a conversation's steps may each cost microseconds.
std::int64_t CpuNanos(pid_t pid);

}  // namespace vesk
