// What the interpreter of a job's scripts costs before a script's first line
// runs: measured once a job, since every run of a script pays it again out of
// the same CPU-time limit as the script itself.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk {

struct InterpreterCost {
  std::string interpreter;  // as the user named it ("python3")
  std::int64_t cpuMillis = 0;
  std::int32_t timeLimitSecs = 1;
  // Whether the job chose it (--python): the front end's hint of how to
  // choose another applies. A language's own runner (java, node) has none.
  bool chosen = true;
};

// The CPU time, in milliseconds, of one run of interpreter (an absolute path)
// on an empty program ("-c ''", or the probe given: a language's start
// arguments), as the system accounts it at reaping, the
// same way a trial's programs are accounted. It runs in workingDirectory with
// no input, its output thrown away, under the time limit (ended when it goes
// over, or after a few seconds of real time more than the limit). Nothing
// when it could not be started, or when stopFd (if not -1) became readable
// first.
std::optional<std::int64_t> MeasureStartCost(const std::string& interpreter,
                                             const std::string& workingDirectory,
                                             std::int32_t timeLimitSecs, int stopFd = -1,
                                             const std::vector<std::string>& probe = {"-c", ""});

// Whether starting costs more than a tenth of the time limit: enough to
// turn a script that fits into one over its limit.
bool StartCostsMuch(const InterpreterCost& cost);

// The interpreter's start cost when it costs much (StartCostsMuch) twice
// running: one start on a busy machine can be accounted several times its
// usual CPU time, and a note that comes and goes with the load misleads. The
// second start is made only when the first costs much; the smaller counts.
// Nothing when it costs little, or could not be measured.
std::optional<InterpreterCost> CostlyStart(const std::string& name, const std::string& interpreter,
                                           const std::string& workingDirectory,
                                           std::int32_t timeLimitSecs, int stopFd = -1,
                                           const std::vector<std::string>& probe = {"-c", ""});

// "python3 takes 0.55 s of CPU time just to start, more than a tenth of the
// time limit (1 s); HINT", the hint being the front end's way to choose
// another interpreter (none when empty, or when the job did not choose it).
std::string StartCostNote(const InterpreterCost& cost, std::string_view hint);

}  // namespace vesk
