// The tool between an interactor and a program, when their conversation is
// to be kept: each direction's bytes are read from one side's pipe and
// written to the other's, and recorded on the way as a transcript, each line
// marked by the side that sent it. The worker's poll drives it
// (interaction.cpp).
#pragma once

#include <poll.h>
#include <signal.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/unique_fd.h"

namespace vesk {

// A transcript keeps at most this many bytes; a line then says it was cut.
inline constexpr std::size_t kTranscriptBound = std::size_t{1} << 20;

// How a transcript marks the lines each side sent.
inline constexpr std::string_view kInteractorMark = "interactor> ";
inline constexpr std::string_view kProgramMark = "program> ";

// The lines each side sent, in the order their ends reached the tool, each
// marked by its side; cut at kTranscriptBound.
class Transcript {
 public:
  void Add(int side, const char* data, std::size_t size);
  // What is left of a line without its end.
  std::string Finish();

 private:
  void Line(int side, const char* note);

  std::string text_;
  std::string partial_[2];
  bool cut_ = false;
};

// One direction of a relay: what `from` gives is passed on to `to`. Side 0
// is the interactor's, side 1 the program's. Both ends are nonblocking.
struct RelayDirection {
  int side = 0;
  UniqueFd from;
  UniqueFd to;
  std::string pending;
  bool readerGone = false;  // the reader closed its end (or ended)

  // Poll entries for this direction's descriptors, when they are wanted.
  void Want(std::vector<pollfd>& fds, int& fromAt, int& toAt) const;

  // Moves what the poll found ready, at the entries Want gave.
  void Move(const std::vector<pollfd>& fds, int fromAt, int toAt, Transcript& transcript);

  // Reads what is there without waiting (also after both ended).
  void Read(Transcript& transcript);

  // The reader is gone: its partner learns it as it would without the tool
  // between them, from a pipe with no reader.
  void ReaderGone();

  void Write();
};

// SIGPIPE, for the relay's own writes, blocked on this thread for as long as
// it lives; one raised meanwhile is taken before it is unblocked.
class SigpipeBlocked {
 public:
  SigpipeBlocked();
  ~SigpipeBlocked();
  SigpipeBlocked(const SigpipeBlocked&) = delete;
  SigpipeBlocked& operator=(const SigpipeBlocked&) = delete;

 private:
  sigset_t previous_;
};

}  // namespace vesk
