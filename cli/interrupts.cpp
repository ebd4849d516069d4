/*
 * Turns the blocked signals into calls on a separate thread. BlockInterruptSignals must run before
 * the watcher exists, since a signal still unblocked would take its default action instead of
 * reaching the signalfd. The watcher's thread then polls that descriptor beside stop_, which the
 * destructor signals before joining.
 */
#include "cli/interrupts.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/signalfd.h>

#include <cerrno>
#include <system_error>
#include <utility>

namespace vesk::cli {
namespace {

sigset_t InterruptSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  return set;
}

UniqueFd MustOpen(int fd, const char* what) {
  if (fd < 0) throw std::system_error(errno, std::generic_category(), what);
  return UniqueFd(fd);
}

}  // namespace

void BlockInterruptSignals() {
  const sigset_t set = InterruptSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

bool InterruptPending() {
  sigset_t pending;
  sigemptyset(&pending);
  if (::sigpending(&pending) != 0) return false;
  return sigismember(&pending, SIGINT) == 1 || sigismember(&pending, SIGTERM) == 1 ||
         sigismember(&pending, SIGHUP) == 1;
}

InterruptWatcher::InterruptWatcher(std::function<void(int)> onInterrupt)
    : onInterrupt_(std::move(onInterrupt)) {
  const sigset_t set = InterruptSignals();
  signalFd_ = MustOpen(::signalfd(-1, &set, SFD_CLOEXEC), "signalfd");
  // Started last, because Watch uses signalFd_ from its first poll.
  thread_ = std::thread([this] { Watch(); });
}

InterruptWatcher::~InterruptWatcher() {
  stop_.Signal();
  thread_.join();
}

void InterruptWatcher::Watch() {
  for (;;) {
    pollfd fds[2] = {{stop_.Fd(), POLLIN, 0}, {signalFd_.get(), POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // Stop is tested first, so a signal arriving together with it stays unread and
    // InterruptPending can still see it.
    if (fds[0].revents != 0) return;
    signalfd_siginfo info;
    if (::read(signalFd_.get(), &info, sizeof info) == static_cast<ssize_t>(sizeof info))
      onInterrupt_(static_cast<int>(info.ssi_signo));
  }
}

}  // namespace vesk::cli
