/*
 * Runs an interpreter on a tiny program to find out whether its start alone takes too much of the
 * time limit. CostlyStart drives this: it has MeasureStartCost run and reap one child at a time,
 * and gives a result only after two costly starts. StartCostNote then puts such a result into
 * words.
 */
#include "engine/setup/interpreter_cost.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <vector>

#include "engine/process/child_process.h"

namespace vesk {

std::optional<std::int64_t> MeasureStartCost(const std::string& interpreter,
                                             const std::string& workingDirectory,
                                             std::int32_t timeLimitSecs, int stopFd,
                                             const std::vector<std::string>& probe) {
  SpawnOptions spawn;
  spawn.argv = {interpreter};
  spawn.argv.insert(spawn.argv.end(), probe.begin(), probe.end());
  spawn.workingDirectory = workingDirectory;
  spawn.input = kNullDevice;
  spawn.output = kNullDevice;
  spawn.error = kNullDevice;
  spawn.cpuLimitMillis = timeLimitSecs * 1000;
  ChildHandle child = StartChild(spawn);
  if (!child.Started() || child.StartError() != 0) return std::nullopt;
  // An interpreter that waits for something instead of using CPU time is
  // given up on after a while; what it used until then is its cost.
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(timeLimitSecs + 3);
  while (!child.HasExited()) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= giveUp) {
      // Read before the kill, since a reaped process has no running CPU time left to ask for.
      const std::int64_t used = child.CpuMillis();
      child.KillAndReap();
      return used;
    }
    std::vector<pollfd> fds;
    if (child.ExitFd() >= 0) fds.push_back({child.ExitFd(), POLLIN, 0});
    // Added last, so that fds.back() is the stop descriptor whether or not an exit descriptor
    // precedes it.
    if (stopFd >= 0) fds.push_back({stopFd, POLLIN, 0});
    // Without an exit descriptor the child is looked at again soon.
    const int wait = child.ExitFd() >= 0
                         ? static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                giveUp - now)
                                                .count()) +
                               1
                         : 20;
    // The cast rounds down, so wait has one millisecond added: with 0.4 ms left it would otherwise
    // be 0 and the loop would spin until giveUp. An interrupted poll just goes round again.
    const int ready = ::poll(fds.data(), fds.size(), wait);
    if (ready < 0 && errno != EINTR) return std::nullopt;
    if (stopFd >= 0 && ready > 0 && (fds.back().revents & POLLIN) != 0) return std::nullopt;
  }
  const std::optional<ChildExit>& exit = child.KillAndReap();
  if (!exit) return std::nullopt;
  return exit->cpuMillis;
}

bool StartCostsMuch(const InterpreterCost& cost) {
  // With a limit of 1 s, 100 ms does not count as much (1000 > 1000 fails) but 101 ms does.
  return cost.cpuMillis * 10 > static_cast<std::int64_t>(cost.timeLimitSecs) * 1000;
}

std::optional<InterpreterCost> CostlyStart(const std::string& name, const std::string& interpreter,
                                           const std::string& workingDirectory,
                                           std::int32_t timeLimitSecs, int stopFd,
                                           const std::vector<std::string>& probe) {
  InterpreterCost cost{name, 0, timeLimitSecs};
  for (int start = 0; start < 2; ++start) {
    const std::optional<std::int64_t> millis =
        MeasureStartCost(interpreter, workingDirectory, timeLimitSecs, stopFd, probe);
    if (!millis) return std::nullopt;
    // The first start replaces the initial 0, which std::min would otherwise keep. With a limit of
    // 1 s, starts of 300 and 90 ms leave 90 and give nothing; 300 and 250 ms give 250.
    cost.cpuMillis = start == 0 ? *millis : std::min(cost.cpuMillis, *millis);
    if (!StartCostsMuch(cost)) return std::nullopt;
  }
  return cost;
}

std::string StartCostNote(const InterpreterCost& cost, std::string_view hint) {
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.2f", static_cast<double>(cost.cpuMillis) / 1000.0);
  std::string note = cost.interpreter + " takes " + seconds +
                     " s of CPU time just to start, more than a tenth of the time limit (" +
                     std::to_string(cost.timeLimitSecs) + " s)";
  if (!hint.empty() && cost.chosen) note += "; " + std::string(hint);
  return note;
}

}  // namespace vesk
