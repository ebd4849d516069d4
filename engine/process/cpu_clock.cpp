/*
 * Turns a pid into its CPU clock's id, then reads that clock.
 */
#include "engine/process/cpu_clock.h"

#include <time.h>

namespace vesk {

std::int64_t CpuNanos(pid_t pid) {
  clockid_t clock;
  timespec used{};
  // Pid 0 would select the caller's own clock.
  if (pid <= 0 || ::clock_getcpuclockid(pid, &clock) != 0 || ::clock_gettime(clock, &used) != 0)
    return -1;
  return static_cast<std::int64_t>(used.tv_sec) * 1'000'000'000 + used.tv_nsec;
}

}  // namespace vesk
