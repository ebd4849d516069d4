#include "cli/progress.h"

#include <unistd.h>

#include <string>
#include <string_view>

namespace vesk::cli {
namespace {

// Carriage return, the text, then "erase to the end of the line", so a
// shorter line leaves nothing of a longer one behind.
constexpr std::string_view kLineStart = "\r";
constexpr std::string_view kEraseToEnd = "\x1b[K";

// One write per line, so the line is never split by another writer; a
// terminal that has gone away (EIO after a hang-up) is not worth an error.
void WriteAll(int fd, const std::string& text) {
  [[maybe_unused]] auto written = ::write(fd, text.data(), text.size());
}

}  // namespace

Progress::Progress(int fd, bool quiet) : fd_(!quiet && ::isatty(fd) ? fd : -1), noteFd_(fd) {}

void Progress::ShowTrial(std::int32_t trial) {
  trial_ = trial;
  waiting_ = false;
  changed_ = true;
  Refresh();
}

void Progress::ShowStep(const std::string& step) {
  step_ = step;
  waiting_ = false;  // a new step: the program of the last one has ended
  changed_ = true;
  Refresh();
}

void Progress::ShowWaiting(bool waiting, std::chrono::seconds after) {
  if (waiting == waiting_) return;
  waiting_ = waiting;
  waitingFor_ = after;
  changed_ = true;
  Refresh();
}

void Progress::Refresh() {
  if (fd_ < 0 || !changed_) return;
  const Clock::time_point now = Clock::now();
  if (lastDraw_ && now - *lastDraw_ < kMinRedrawInterval) return;
  std::string line(kLineStart);
  line += "trial " + std::to_string(trial_);
  if (!step_.empty()) line += ": " + step_;
  if (waiting_)
    line += " (waiting: no CPU time used for " + std::to_string(waitingFor_.count()) + " s)";
  line += kEraseToEnd;
  WriteAll(fd_, line);
  lastDraw_ = now;
  changed_ = false;
  drawn_ = true;
}

void Progress::Note(const std::string& line) {
  // One write: the line erased, the note, and the progress line's place.
  std::string text;
  if (drawn_) text = std::string(kLineStart) + std::string(kEraseToEnd);
  text += "note: " + line + "\n";
  WriteAll(noteFd_, text);
  drawn_ = false;
  changed_ = true;
  lastDraw_.reset();
  Refresh();
}

void Progress::Clear() {
  if (fd_ < 0 || !drawn_) return;
  WriteAll(fd_, std::string(kLineStart) + std::string(kEraseToEnd));
  drawn_ = false;
}

}  // namespace vesk::cli
