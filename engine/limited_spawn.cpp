#include "engine/limited_spawn.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <memory>

extern char** environ;

namespace vesk {
namespace {

// The child runs on a stack of its own until its exec; it calls only system
// calls, so a small one does.
constexpr std::size_t kChildStackBytes = 64 * 1024;

struct ChildPlan {
  const SpawnOptions* options;
  char* const* argv;
  int error;  // written by the child when a step fails; read after the vfork wait
};

// The child calls the kernel directly, never a library wrapper: it shares
// the tool's memory and thread-local state, which a wrapper (or a
// sanitizer's interceptor of one) may touch.
long Sys(long number, long a = 0, long b = 0, long c = 0, long d = 0) {
  return ::syscall(number, a, b, c, d);
}

// The kernel's sigaction, as rt_sigaction takes it.
struct KernelSigaction {
  void (*handler)(int);
  unsigned long flags;
  void (*restorer)();
  std::uint64_t mask;
};

// Makes target the tool's descriptor source (or /dev/null), as the spawn
// file actions of RunHidden do.
bool Place(int source, int target) {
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

// The child between clone and exec. The thread that cloned it is suspended
// until the exec (or the child's exit).
int ChildMain(void* arg) {
  ChildPlan& plan = *static_cast<ChildPlan*>(arg);
  const SpawnOptions& options = *plan.options;
  const auto fail = [&plan] {
    plan.error = errno;
    Sys(SYS_exit_group, 127);
    return 127;
  };
  // Joining first: every page the program touches after its exec is charged
  // to the limited group.
  if (options.joinCgroupFd >= 0) {
    static constexpr char kSelf[] = "0";
    if (Sys(SYS_write, options.joinCgroupFd, reinterpret_cast<long>(kSelf), 1) < 0) return fail();
  }
  if (options.addressSpaceBytes > 0) {
    const rlimit bound{options.addressSpaceBytes, options.addressSpaceBytes};
    if (Sys(SYS_prlimit64, 0, RLIMIT_AS, reinterpret_cast<long>(&bound), 0) != 0) return fail();
  }
  if (Sys(SYS_setpgid, 0, 0) != 0) return fail();
  // Dispositions first, then the mask: no handler of the tool's may run on
  // the shared memory once signals get through.
  KernelSigaction standard{};  // SIG_DFL
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sig != SIGKILL && sig != SIGSTOP)
      Sys(SYS_rt_sigaction, sig, reinterpret_cast<long>(&standard), 0, sizeof standard.mask);
  }
  if (!options.workingDirectory.empty() &&
      Sys(SYS_chdir, reinterpret_cast<long>(options.workingDirectory.c_str())) != 0)
    return fail();
  if (!Place(options.input, STDIN_FILENO) || !Place(options.output, STDOUT_FILENO) ||
      !Place(options.error, STDERR_FILENO))
    return fail();
  Sys(SYS_close_range, 3, ~0U, 0);
  const std::uint64_t none = 0;
  Sys(SYS_rt_sigprocmask, SIG_SETMASK, reinterpret_cast<long>(&none), 0, sizeof none);
  Sys(SYS_execve, reinterpret_cast<long>(plan.argv[0]), reinterpret_cast<long>(plan.argv),
      reinterpret_cast<long>(environ));
  return fail();
}

}  // namespace

pid_t SpawnLimited(const SpawnOptions& options, char* const* argv, int& error) {
  thread_local std::unique_ptr<std::byte[]> stack;
  if (!stack) stack = std::make_unique<std::byte[]>(kChildStackBytes);

  ChildPlan plan{&options, argv, 0};
  // Nothing may reach a handler of the tool's in the child before it has
  // reset them: every signal is blocked across the clone.
  sigset_t all, previous;
  sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &previous);
  const pid_t pid =
      ::clone(ChildMain, stack.get() + kChildStackBytes, CLONE_VM | CLONE_VFORK | SIGCHLD, &plan);
  const int cloneError = errno;
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);

  if (pid < 0) {
    error = cloneError;
    return -1;
  }
  if (plan.error != 0) {
    // The child failed before its exec and has exited: reap it here.
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    error = plan.error;
    return -1;
  }
  error = 0;
  return pid;
}

}  // namespace vesk
