#include "engine/process/limited_spawn.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>

#include "engine/base/unique_fd.h"
#include "engine/process/bare_child.h"
#include "engine/process/pipe_ends.h"

extern char** environ;

namespace vesk {
namespace {

struct ChildPlan {
  const SpawnOptions* options;
  char* const* argv;
  // Close-on-exec: the child writes its errno here when a step fails, and
  // the exec closes it when none does.
  int reportFd;
  pid_t tool;  // the tool's pid, the child's parent
};

using bare::KernelSigaction;
using bare::Sys;

// Makes target the tool's descriptor source (or /dev/null), as the spawn
// file actions of StartChild do.
VESK_CHILD_CODE bool Place(int source, int target) {
  if (source == kNullDevice) {
    const long fd = Sys(SYS_openat, AT_FDCWD, reinterpret_cast<long>("/dev/null"), O_RDWR);
    if (fd < 0) return false;
    if (fd == target) return true;
    const bool placed = Sys(SYS_dup3, fd, target, 0) >= 0;
    Sys(SYS_close, fd);
    return placed;
  }
  return source == target || Sys(SYS_dup3, source, target, 0) >= 0;
}

// The child between vfork and exec. The thread that vforked it is suspended
// until the exec (or the child's exit).
// Leaves the child after a failed step, with its errno for the tool.
[[noreturn]] VESK_CHILD_CODE void Fail(const ChildPlan& plan) {
  const int error = errno;
  Sys(SYS_write, plan.reportFd, reinterpret_cast<long>(&error), sizeof error);
  for (;;) Sys(SYS_exit_group, 127);
}

[[noreturn]] VESK_CHILD_CODE void ChildMain(const ChildPlan& plan) {
  const SpawnOptions& options = *plan.options;
  // The child dies with the thread that started it (PR_SET_PDEATHSIG
  // follows the thread, not the process), and so with the tool, whatever
  // ends the tool (kill -9 included): nothing else would end a program that
  // runs for ever, once the tool's watchdog is gone. Should the tool have
  // ended before the signal was set, the child has a new parent already and
  // must not run at all.
  if (Sys(SYS_prctl, PR_SET_PDEATHSIG, SIGKILL) != 0) Fail(plan);
  if (Sys(SYS_getppid) != plan.tool) {
    for (;;) Sys(SYS_exit_group, 127);
  }
  // Joining first: every page the program touches and all the CPU time it
  // uses after its exec are charged to the lane's groups.
  for (const int join : options.joinCgroupFds) {
    static constexpr char kSelf[] = "0";
    if (join >= 0 && Sys(SYS_write, join, reinterpret_cast<long>(kSelf), 1) < 0) Fail(plan);
  }
  if (options.addressSpaceBytes > 0) {
    const rlimit bound{options.addressSpaceBytes, options.addressSpaceBytes};
    if (Sys(SYS_prlimit64, 0, RLIMIT_AS, reinterpret_cast<long>(&bound), 0) != 0) Fail(plan);
  }
  if (options.cpuLimitMillis > 0) {
    // A backstop only: the watchdog ends a child at its limit long before.
    // RLIMIT_CPU counts whole seconds: those that cover the limit, and one.
    const rlim_t soft = (static_cast<rlim_t>(options.cpuLimitMillis) + 999) / 1000 + 1;
    const rlimit bound{soft, soft + 1};
    if (Sys(SYS_prlimit64, 0, RLIMIT_CPU, reinterpret_cast<long>(&bound), 0) != 0) Fail(plan);
  }
  if (options.fileSizeBytes > 0) {
    // Soft and hard alike: the program may not lift it for itself.
    const rlimit bound{options.fileSizeBytes, options.fileSizeBytes};
    if (Sys(SYS_prlimit64, 0, RLIMIT_FSIZE, reinterpret_cast<long>(&bound), 0) != 0) Fail(plan);
  }
  if (Sys(SYS_setpgid, 0, 0) != 0) Fail(plan);
  if (options.guardFd >= 0) {
    // Its group is its pid. A guard that is gone takes nothing: no signal
    // for that (MSG_NOSIGNAL), and the program runs as without one.
    const int group = static_cast<int>(Sys(SYS_getpid));
    Sys(SYS_sendto, options.guardFd, reinterpret_cast<long>(&group), sizeof group, MSG_NOSIGNAL, 0,
        0);
  }
  // Dispositions first, then the mask: no handler of the tool's may run on
  // the shared memory once signals get through.
  KernelSigaction standard{};  // SIG_DFL
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sig != SIGKILL && sig != SIGSTOP)
      Sys(SYS_rt_sigaction, sig, reinterpret_cast<long>(&standard), 0, sizeof standard.mask);
  }
  if (!options.workingDirectory.empty() &&
      Sys(SYS_chdir, reinterpret_cast<long>(options.workingDirectory.c_str())) != 0)
    Fail(plan);
  if (!Place(options.input, STDIN_FILENO) || !Place(options.output, STDOUT_FILENO) ||
      !Place(options.error, STDERR_FILENO))
    Fail(plan);
  // Everything but the report, which the exec closes.
  if (plan.reportFd > 3) Sys(SYS_close_range, 3, plan.reportFd - 1, 0);
  Sys(SYS_close_range, plan.reportFd + 1, ~0U, 0);
  const std::uint64_t none = 0;
  Sys(SYS_rt_sigprocmask, SIG_SETMASK, reinterpret_cast<long>(&none), 0, sizeof none);
  char* const* environment = options.environment != nullptr ? options.environment : environ;
  Sys(SYS_execve, reinterpret_cast<long>(plan.argv[0]), reinterpret_cast<long>(plan.argv),
      reinterpret_cast<long>(environment));
  Fail(plan);
}

}  // namespace

pid_t SpawnLimited(const SpawnOptions& options, char* const* argv, int& error) {
  // The report must not be one of the descriptors the child places.
  Pipe report;
  if (!MakePipe(report)) {
    error = errno;
    return -1;
  }
  if (report.write.get() <= STDERR_FILENO)
    report.write.reset(::fcntl(report.write.get(), F_DUPFD_CLOEXEC, 3));
  if (!report.write) {
    error = errno;
    return -1;
  }
  const ChildPlan plan{&options, argv, report.write.get(), ::getpid()};

  // Nothing may reach a handler of the tool's in the child before it has
  // reset them: every signal is blocked across the vfork.
  sigset_t all, previous;
  sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &previous);
  const pid_t pid = ::vfork();
  if (pid == 0) ChildMain(plan);
  const int forkError = errno;
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  report.write.reset();
  if (pid < 0) {
    error = forkError;
    return -1;
  }

  int childError = 0;
  ssize_t got;
  while ((got = ::read(report.read.get(), &childError, sizeof childError)) < 0 &&
         errno == EINTR) {
  }
  if (got == static_cast<ssize_t>(sizeof childError)) {
    // The child failed before its exec and has exited: reap it here.
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    error = childError;
    return -1;
  }
  error = 0;
  return pid;
}

}  // namespace vesk
