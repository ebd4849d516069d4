// The progress line of a job on a terminal: the trial number and the current
// step, redrawn in place.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace vesk::cli {

// The shortest time between two redraws: at most ten a second, so a fast job
// does not spend its time writing to the terminal.
inline constexpr std::chrono::milliseconds kMinRedrawInterval{100};

// Draws on a terminal descriptor, or nowhere. Not thread-safe: every call
// comes from the host's thread.
class Progress {
 public:
  // Draws on fd (normally standard error) if it is a terminal and quiet is
  // false; otherwise every call does nothing.
  Progress(int fd, bool quiet);

  void ShowTrial(std::int32_t trial);
  void ShowStep(const std::string& step);
  // Whether the running program has used no CPU time for after, the job's
  // waiting notice (the line then says it is waiting); a new trial or step
  // clears it.
  void ShowWaiting(bool waiting, std::chrono::seconds after);
  // Draws what has changed since the last redraw, if the interval allows; call
  // it regularly (each watchdog tick) so the last change is never left undrawn.
  void Refresh();
  // Writes "note: " and line on a line of its own, above the progress line
  // (drawn again at the next Refresh): on the descriptor whether or not it
  // is a terminal, and however quiet.
  void Note(const std::string& line);
  // Erases the line, leaving the cursor at its start.
  void Clear();

 private:
  using Clock = std::chrono::steady_clock;

  int fd_;  // -1: no display
  int noteFd_;
  std::int32_t trial_ = 0;
  std::string step_;
  bool waiting_ = false;
  std::chrono::seconds waitingFor_{0};
  bool changed_ = false;
  bool drawn_ = false;
  std::optional<Clock::time_point> lastDraw_;
};

}  // namespace vesk::cli
