#include "engine/process/group_guard.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "engine/process/bare_child.h"

namespace vesk {
namespace {

// The guard runs in a copy of the tool made by a bare clone, beside
// threads that are not there: it touches nothing but the kernel.
using bare::KernelSigaction;
using bare::Sys;

constexpr int kMostGroups = 256;

// Reads records from the tool (a group's leader to watch; its negation to
// forget it) until the tool's end of the pipe closes, then ends what it
// still watches.
[[noreturn]] VESK_CHILD_CODE void GuardMain(int readFd) {
  // Interrupts meant for the tool's terminal (Ctrl-C reaches its whole
  // process group) must not end the guard before the tool's own end.
  KernelSigaction ignore{};
  ignore.handler = SIG_IGN;
  for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGTSTP, SIGTTIN, SIGTTOU})
    Sys(SYS_rt_sigaction, sig, reinterpret_cast<long>(&ignore), 0, sizeof ignore.mask);
  const std::uint64_t none = 0;
  Sys(SYS_rt_sigprocmask, SIG_SETMASK, reinterpret_cast<long>(&none), 0, sizeof none);
  // It holds nothing of the tool's open but its end of the pipe.
  if (readFd > 0) Sys(SYS_close_range, 0, readFd - 1, 0);
  Sys(SYS_close_range, readFd + 1, ~0U, 0);
  Sys(SYS_chdir, reinterpret_cast<long>("/"));

  int watched[kMostGroups];
  int count = 0;
  for (;;) {
    int record = 0;
    const long got = Sys(SYS_read, readFd, reinterpret_cast<long>(&record), sizeof record);
    if (got < 0 && errno == EINTR) continue;
    if (got != static_cast<long>(sizeof record)) break;
    if (record > 0) {
      if (count < kMostGroups) watched[count++] = record;
    } else {
      for (int i = 0; i < count; ++i) {
        if (watched[i] == -record) {
          watched[i] = watched[--count];
          break;
        }
      }
    }
  }
  for (int i = 0; i < count; ++i) Sys(SYS_kill, -watched[i], SIGKILL);
  for (;;) Sys(SYS_exit_group, 0);
}

}  // namespace

GroupGuard::GroupGuard() {
  // Packets, not a pipe: a record arrives whole, and a write to a guard that
  // is gone fails (MSG_NOSIGNAL) instead of raising SIGPIPE in the tool.
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) != 0) return;
  UniqueFd readEnd(fds[0]);
  UniqueFd writeEnd(fds[1]);
  // A bare clone, not fork(): no handler registered for fork runs in a
  // copy that only calls the kernel and exits. Signals are blocked across
  // it, so that none reaches a handler of the tool's in the copy.
  sigset_t all, previous;
  sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &previous);
  const long pid = ::syscall(SYS_clone, SIGCHLD, 0, 0, 0, 0);
  if (pid == 0) GuardMain(readEnd.get());
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  if (pid < 0) return;
  pid_ = static_cast<pid_t>(pid);
  pipe_ = std::move(writeEnd);
}

GroupGuard::~GroupGuard() {
  if (pid_ < 0) return;
  pipe_.reset();
  // The sweep of stray descendants leaves the tool's own process group,
  // the guard's, alone; should anything have reaped it all the same, there
  // is nothing to wait for.
  while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
  }
}

void GroupGuard::Forget(pid_t group) {
  if (group > 0) Tell(-group);
}

void GroupGuard::Tell(int record) {
  if (!pipe_) return;
  while (::send(pipe_.get(), &record, sizeof record, MSG_NOSIGNAL) < 0 && errno == EINTR) {
  }
}

}  // namespace vesk
