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

// Makes target the tool's descriptor source (or /dev/null), as the spawn
// file actions of RunHidden do.
bool Place(int source, int target) {
  if (source == kNullDevice) {
    const int fd = ::open("/dev/null", O_RDWR);
    if (fd < 0) return false;
    if (fd == target) return true;
    const bool placed = ::dup2(fd, target) >= 0;
    ::close(fd);
    return placed;
  }
  return source == target || ::dup2(source, target) >= 0;
}

// The child between clone and exec. Only system calls: it shares the tool's
// memory, and the thread that cloned it is suspended until the exec.
int ChildMain(void* arg) {
  ChildPlan& plan = *static_cast<ChildPlan*>(arg);
  const SpawnOptions& options = *plan.options;
  const auto fail = [&plan] {
    plan.error = errno;
    ::_exit(127);
    return 127;
  };
  // Joining first: every page the program touches after its exec is charged
  // to the limited group.
  if (options.joinCgroupFd >= 0) {
    static constexpr char kSelf[] = "0";
    if (::write(options.joinCgroupFd, kSelf, sizeof kSelf - 1) < 0) return fail();
  }
  if (options.addressSpaceBytes > 0) {
    const rlimit bound{options.addressSpaceBytes, options.addressSpaceBytes};
    if (::setrlimit(RLIMIT_AS, &bound) != 0) return fail();
  }
  if (::setpgid(0, 0) != 0) return fail();
  // Dispositions first, then the mask: no handler of the tool's may run on
  // the shared memory once signals get through.
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sig != SIGKILL && sig != SIGSTOP) ::sigaction(sig, &standard, nullptr);
  }
  if (!options.workingDirectory.empty() && ::chdir(options.workingDirectory.c_str()) != 0)
    return fail();
  if (!Place(options.input, STDIN_FILENO) || !Place(options.output, STDOUT_FILENO) ||
      !Place(options.error, STDERR_FILENO))
    return fail();
  ::syscall(SYS_close_range, 3U, ~0U, 0U);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  ::execve(plan.argv[0], plan.argv, environ);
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
