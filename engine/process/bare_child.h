// What code may use that runs in a child between its clone and its exec
// (or its exit), beside threads of the tool's that are not there and
// sharing, after a vfork, the tool's memory: the kernel called directly,
// never a library wrapper (or a sanitizer's interceptor of one), which may
// take a lock or touch the thread's state.
#pragma once

#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>

// A sanitizer's bookkeeping there would be taken for the cloning thread's.
#if defined(__clang__)
#define VESK_CHILD_CODE __attribute__((disable_sanitizer_instrumentation))
#else
#define VESK_CHILD_CODE \
  __attribute__((no_sanitize_thread, no_sanitize_address, no_sanitize_undefined))
#endif

namespace vesk::bare {

VESK_CHILD_CODE inline long Sys(long number, long a = 0, long b = 0, long c = 0, long d = 0,
                                long e = 0, long f = 0) {
  return ::syscall(number, a, b, c, d, e, f);
}

// The kernel's sigaction, as rt_sigaction takes it.
struct KernelSigaction {
  void (*handler)(int);
  unsigned long flags;
  void (*restorer)();
  std::uint64_t mask;
};

}  // namespace vesk::bare
