/*
 * Carries bytes between two processes over nonblocking pipes while recording them by line. For
 * each poll round, Want adds a direction's descriptors and Move must get the same vector and
 * indices back. Read fills both the transcript and pending, and Write drains pending.
 */
#include "engine/trial/transcript_relay.h"

#include <time.h>
#include <unistd.h>

#include <cerrno>

namespace vesk {
namespace {

// How much one direction of a relay holds before it stops reading.
constexpr std::size_t kRelayBuffer = std::size_t{1} << 16;

}  // namespace

void Transcript::Add(int side, const char* data, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == '\n') {
      // A line longer than the bound loses its tail but still ends here; it can no longer fit, so
      // it cuts the transcript.
      Line(side, "");
    } else if (partial_[side].size() < kTranscriptBound) {
      partial_[side].push_back(data[i]);
    }
  }
}

std::string Transcript::Finish() {
  for (int side = 0; side < 2; ++side) {
    if (!partial_[side].empty()) Line(side, " (no line end)");
  }
  // Moves the text out, so the transcript is spent after this call.
  return std::move(text_);
}

void Transcript::Line(int side, const char* note) {
  std::string& line = partial_[side];
  if (!cut_) {
    const std::string_view mark = side == 0 ? kInteractorMark : kProgramMark;
    if (text_.size() + mark.size() + line.size() + 1 > kTranscriptBound) {
      text_ += "... (cut at " + std::to_string(kTranscriptBound) + " bytes)\n";
      // Later lines are dropped even if they would fit, so what was kept has no gaps before the
      // notice.
      cut_ = true;
    } else {
      text_.append(mark).append(line).append(note).push_back('\n');
    }
  }
  line.clear();
}

void RelayDirection::Want(std::vector<pollfd>& fds, int& fromAt, int& toAt) const {
  fromAt = toAt = -1;
  // A full buffer stops the polling of from, so a slow reader holds its writer back through the
  // pipe.
  if (from && pending.size() < kRelayBuffer) {
    fromAt = static_cast<int>(fds.size());
    fds.push_back({from.get(), POLLIN, 0});
  }
  if (to) {
    toAt = static_cast<int>(fds.size());
    // With no events asked for, poll still reports POLLERR and POLLHUP, and an idle writable pipe
    // does not wake it.
    fds.push_back({to.get(), static_cast<short>(pending.empty() ? 0 : POLLOUT), 0});
  }
}

void RelayDirection::Move(const std::vector<pollfd>& fds, int fromAt, int toAt,
                          Transcript& transcript) {
  if (fromAt >= 0 && (fds[fromAt].revents & (POLLIN | POLLHUP | POLLERR))) Read(transcript);
  // A reader that is gone is said at once, and said again at every poll
  // while its end stays open, whether or not anything waits to be written.
  if (toAt >= 0 && (fds[toAt].revents & (POLLERR | POLLHUP))) {
    ReaderGone();
  } else if (toAt >= 0 && (fds[toAt].revents & POLLOUT)) {
    Write();
  }
  // The writer ended and everything it sent was passed on: the reader
  // sees the end.
  if (!from && pending.empty()) to.reset();
}

void RelayDirection::Read(Transcript& transcript) {
  char buffer[kRelayBuffer];
  while (from && pending.size() < kRelayBuffer) {
    // With 60000 bytes pending, at most 5536 are asked for, so pending never passes kRelayBuffer
    // here.
    const ssize_t got = ::read(from.get(), buffer, kRelayBuffer - pending.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && errno == EAGAIN) return;
    if (got <= 0) {
      // Pending bytes stay for Write; Move closes to only once they are gone.
      from.reset();
      return;
    }
    transcript.Add(side, buffer, static_cast<std::size_t>(got));
    if (to) pending.append(buffer, static_cast<std::size_t>(got));
  }
}

void RelayDirection::ReaderGone() {
  readerGone = true;
  to.reset();
  from.reset();
  pending.clear();
}

void RelayDirection::Write() {
  while (to && !pending.empty()) {
    const ssize_t wrote = ::write(to.get(), pending.data(), pending.size());
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote < 0 && errno == EAGAIN) return;
    // EPIPE arrives here as an error only while SIGPIPE is blocked or ignored.
    if (wrote <= 0) return ReaderGone();
    pending.erase(0, static_cast<std::size_t>(wrote));
  }
}

SigpipeBlocked::SigpipeBlocked() {
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  ::pthread_sigmask(SIG_BLOCK, &pipe, &previous_);
}

SigpipeBlocked::~SigpipeBlocked() {
  sigset_t pipe, pending;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  // A zero timeout makes sigtimedwait take a pending signal without waiting.
  const timespec now{};
  while (::sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1 &&
         ::sigtimedwait(&pipe, nullptr, &now) == SIGPIPE) {}
  ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

}  // namespace vesk
