#include "ui/Interrupts.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <iterator>
#include <mutex>
#include <system_error>

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Made once and kept for the life of the process: a handler running on
// another thread as the last Interrupts goes must never write into a
// descriptor that has been closed, or reused for something else.
int gReadFd = -1;
int gWriteFd = -1;

// Guards the use count and the saved dispositions (UI thread only in
// practice, but construction is cheap to make safe).
std::mutex gMutex;
int gUsers = 0;
struct sigaction gPrevious[std::size(kSignals)];
bool gCaught[std::size(kSignals)] = {};

extern "C" void OnInterrupt(int signal) {
  const int savedErrno = errno;
  const unsigned char number = static_cast<unsigned char>(signal);
  // Non-blocking: with the pipe full, enough interrupts are waiting already.
  [[maybe_unused]] const ssize_t written = ::write(gWriteFd, &number, 1);
  errno = savedErrno;
}

void MakePipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
    throw std::system_error(errno, std::generic_category(), "pipe2");
  gReadFd = fds[0];
  gWriteFd = fds[1];
}

void CatchSignals() {
  struct sigaction action = {};
  action.sa_handler = OnInterrupt;
  // Restarted calls, so that no thread sees EINTR where it did not before.
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (const int sig : kSignals) sigaddset(&action.sa_mask, sig);
  for (std::size_t i = 0; i < std::size(kSignals); ++i) {
    gCaught[i] = false;
    if (::sigaction(kSignals[i], nullptr, &gPrevious[i]) != 0) continue;
    if (gPrevious[i].sa_handler == SIG_IGN) continue;
    gCaught[i] = ::sigaction(kSignals[i], &action, nullptr) == 0;
  }
}

void RestoreSignals() {
  for (std::size_t i = 0; i < std::size(kSignals); ++i) {
    if (gCaught[i]) ::sigaction(kSignals[i], &gPrevious[i], nullptr);
    gCaught[i] = false;
  }
}

}  // namespace

Interrupts::Interrupts(QObject* parent) : QObject(parent) {
  {
    std::lock_guard lock(gMutex);
    if (gReadFd < 0) MakePipe();
    if (gUsers++ == 0) CatchSignals();
  }
  notifier_ = new QSocketNotifier(gReadFd, QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &Interrupts::readPipe);
}

Interrupts::~Interrupts() {
  std::lock_guard lock(gMutex);
  if (--gUsers == 0) RestoreSignals();
}

void Interrupts::readPipe() {
  unsigned char numbers[16];
  for (;;) {
    const ssize_t got = ::read(gReadFd, numbers, sizeof numbers);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return;
    for (ssize_t i = 0; i < got; ++i) emit interrupted(numbers[i]);
  }
}
