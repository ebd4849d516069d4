#include "engine/process/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "engine/process/cpu_clock.h"
#include "engine/process/limited_spawn.h"
#include "engine/process/stray_descendants.h"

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

std::int64_t Micros(const timeval& t) {
  return static_cast<std::int64_t>(t.tv_sec) * 1'000'000 + t.tv_usec;
}

// The reaped child's own peak resident memory, when it can be told apart
// from the tool's: the child ran on the tool's memory until its exec, and
// the system's account keeps the larger of that and the program's own. The
// tool's own peak now is at least what it was at that exec, so a larger
// figure is the program's; a figure not larger may be the tool's, and 0 says
// that the program's own was no more than that.
std::int64_t OwnPeakKiB(const rusage& child) {
  rusage self{};
  if (::getrusage(RUSAGE_SELF, &self) != 0) return 0;
  return child.ru_maxrss > self.ru_maxrss ? child.ru_maxrss : 0;
}

}  // namespace

ChildHandle StartChild(const SpawnOptions& options) {
  AdoptOrphanedDescendants();
  ChildHandle child;

  std::vector<char*> argv;
  for (const std::string& arg : options.argv) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  // Every child is started by the tool's own vfork, never posix_spawn, which
  // cannot bind a child to die with the tool nor give it its limits.
  int error = 0;
  const pid_t pid = SpawnKnownChild([&] {
    pid_t started = -1;
    for (int attempt = 0;; ++attempt) {
      started = SpawnLimited(options, argv.data(), error);
      if (error != ETXTBSY || attempt == kTextBusyRetries) break;
      std::this_thread::sleep_for(kTextBusyPause);
    }
    return error == 0 ? started : -1;
  });

  if (pid <= 0) {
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
      startError_(other.startError_),
      exit_(std::move(other.exit_)) {}

ChildHandle& ChildHandle::operator=(ChildHandle&& other) noexcept {
  if (this != &other) {
    KillAndReap();
    pid_ = std::exchange(other.pid_, -1);
    pidfd_ = std::move(other.pidfd_);
    startError_ = other.startError_;
    exit_ = std::move(other.exit_);
  }
  return *this;
}

ChildHandle::~ChildHandle() { KillAndReap(); }

const std::optional<ChildExit>& ChildHandle::KillAndReap() {
  if (pid_ <= 0) return exit_;
  // Until the leader is reaped its pid still names the group, so the kill
  // cannot reach an unrelated process.
  EndGroup();
  int status = 0;
  rusage usage{};
  pid_t reaped;
  while ((reaped = ::wait4(pid_, &status, 0, &usage)) < 0 && errno == EINTR) {
  }
  ChildExit exit;
  if (reaped == pid_) {
    exit.exited = WIFEXITED(status);
    exit.exitStatus = exit.exited ? WEXITSTATUS(status) : 0;
    exit.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    // Summed before the rounding down: two parts rounded down each could
    // come to a millisecond less than the child's clock read before it.
    exit.cpuMillis = (Micros(usage.ru_utime) + Micros(usage.ru_stime)) / 1000;
    exit.maxRssKiB = OwnPeakKiB(usage);
  }
  exit_ = exit;
  ForgetKnownChild(pid_);
  pid_ = -1;
  pidfd_.reset();
  EndStrayDescendants();
  return exit_;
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
  if (pid_ <= 0) return exit_ ? exit_->cpuMillis : 0;
  const std::int64_t nanos = CpuNanos(pid_);
  return nanos < 0 ? 0 : nanos / 1'000'000;
}

void ChildHandle::EndGroup() const {
  if (pid_ > 0) ::kill(-pid_, SIGKILL);
}

}  // namespace vesk
