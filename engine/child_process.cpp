#include "engine/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>

#include <cerrno>
#include <chrono>
#include <thread>

extern char** environ;

namespace vesk {
namespace {

// Another thread may briefly hold a descriptor to a program copy it was
// writing while its own spawn is in flight; execve then fails with ETXTBSY.
// The window is microseconds wide, so a few short retries close it.
constexpr int kTextBusyRetries = 20;
constexpr auto kTextBusyPause = std::chrono::milliseconds(5);

int OpenPidfd(pid_t pid) {
#ifdef SYS_pidfd_open
  // glibc 2.36's <sys/pidfd.h> cannot be included from C++, hence the syscall.
  return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
  (void)pid;
  errno = ENOSYS;
  return -1;
#endif
}

// Everything a child must not inherit from the tool: a blocked signal mask
// (front ends block SIGINT and friends to handle them on one thread) and
// ignored signals.
void ResetSignals(posix_spawnattr_t& attr) {
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sig != SIGKILL && sig != SIGSTOP) sigaddset(&defaults, sig);
  }
  posix_spawnattr_setsigdefault(&attr, &defaults);
}

}  // namespace

ChildHandle RunHidden(const std::string& path, const std::string& workingDirectory) {
  ChildHandle child;

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!workingDirectory.empty())
    posix_spawn_file_actions_addchdir_np(&actions, workingDirectory.c_str());
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK |
                                      POSIX_SPAWN_SETSIGDEF);
  posix_spawnattr_setpgroup(&attr, 0);
  ResetSignals(attr);

  char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
  pid_t pid = -1;
  int error = 0;
  for (int attempt = 0;; ++attempt) {
    error = posix_spawn(&pid, path.c_str(), &actions, &attr, argv, environ);
    if (error != ETXTBSY || attempt == kTextBusyRetries) break;
    std::this_thread::sleep_for(kTextBusyPause);
  }
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);

  if (error != 0) {
    child.startError_ = error;
    return child;
  }
  child.pid_ = pid;
  child.pidfd_.reset(OpenPidfd(pid));
  return child;
}

ChildHandle::ChildHandle(ChildHandle&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      pidfd_(std::move(other.pidfd_)),
      startError_(other.startError_) {}

ChildHandle& ChildHandle::operator=(ChildHandle&& other) noexcept {
  if (this != &other) {
    Release();
    pid_ = std::exchange(other.pid_, -1);
    pidfd_ = std::move(other.pidfd_);
    startError_ = other.startError_;
  }
  return *this;
}

ChildHandle::~ChildHandle() { Release(); }

void ChildHandle::Release() {
  if (pid_ <= 0) return;
  // Until the leader is reaped its pid still names the group, so the kill
  // cannot reach an unrelated process.
  EndGroup();
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
  pidfd_.reset();
}

bool ChildHandle::HasExited() const {
  if (pid_ <= 0) return true;
  if (pidfd_) {
    pollfd p{pidfd_.get(), POLLIN, 0};
    while (::poll(&p, 1, 0) < 0) {
      if (errno != EINTR) return false;
    }
    return (p.revents & POLLIN) != 0;
  }
  siginfo_t info{};
  if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) < 0)
    return false;
  return info.si_pid == pid_;
}

std::int64_t ChildHandle::CpuMillis() const {
  if (pid_ <= 0) return 0;
  clockid_t clock;
  if (::clock_getcpuclockid(pid_, &clock) != 0) return 0;
  timespec used{};
  if (::clock_gettime(clock, &used) != 0) return 0;
  return static_cast<std::int64_t>(used.tv_sec) * 1000 + used.tv_nsec / 1'000'000;
}

void ChildHandle::EndGroup() const {
  if (pid_ > 0) ::kill(-pid_, SIGKILL);
}

}  // namespace vesk
