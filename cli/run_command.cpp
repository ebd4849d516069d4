#include "cli/run_command.h"

#include <unistd.h>

#include <exception>
#include <iostream>
#include <string>
#include <thread>

#include "cli/exit_status.h"
#include "cli/interrupts.h"
#include "cli/progress.h"
#include "engine/child_process.h"
#include "engine/headless_host.h"
#include "engine/job_files.h"
#include "engine/lane_files.h"
#include "engine/outcome.h"

namespace vesk::cli {
namespace {

// Relative names resolve against the process's own directory, as typed.
const std::string kHere;

struct JobResult {
  std::int32_t trials = 0;
  std::string message;
  int exitStatus = kExitCannotRun;
};

std::int32_t LanesWanted(std::int32_t lanes) {
  if (lanes > 0) return lanes;
  const unsigned cores = std::thread::hardware_concurrency();
  return cores > 0 ? static_cast<std::int32_t>(cores) : 1;
}

// Hosts the job on this thread until it ends. Every child has been ended and
// reaped by the time it returns.
JobResult HostJob(const RunOptions& options, HeadlessHost& host) {
  JobRecord& record = host.TheJob().Record;
  // In a terminal, a program under test must not read keystrokes (or stop
  // on SIGTTIN, or wait for ever on a script's open pipe), nor write into
  // the standard output where scripts read the result: the children read
  // /dev/null and write to standard error.
  record.Streams = {kNullDevice, STDERR_FILENO, STDERR_FILENO};
  record.MaxTrials = options.maxTrials;

  Progress progress(STDERR_FILENO, options.quiet);
  host.onCount = [&](std::int32_t trial) { progress.ShowTrial(trial); };
  host.onStatus = [&](const std::string& step) { progress.ShowStep(step); };
  host.onTick = [&] { progress.Refresh(); };

  std::int32_t outcome;
  {
    const InterruptWatcher interrupts([&host](int) { host.Halt(); });
    host.Go();
    outcome = host.Run();
  }
  progress.Clear();

  JobResult result;
  // With one lane, the number of the last trial started, as the windows show
  // it; with more, the trials that came to their verdict.
  result.trials = record.Lanes > 1 ? record.FinishedTrials.load() : record.TrialCount.load();
  if (record.TrialBoundReached) {
    result.message = "No difference in " + std::to_string(result.trials) + " trials";
    result.exitStatus = kExitNoDifference;
  } else {
    result.message = OutcomeMessage(outcome);
    result.exitStatus = ExitStatusForOutcome(outcome);
  }
  return result;
}

}  // namespace

int RunCommand(const RunOptions& options) {
  const std::int32_t lanes = LanesWanted(options.lanes);
  if (!LaneNamesAllowed(lanes, options.settings.InputName, options.settings.OutputName)) {
    std::cerr << "Error:With more than one lane, the input and output names must be plain "
                 "file names"
              << std::endl;
    return kExitCannotRun;
  }
  ScratchCopies copies;
  const SetupResult setup = PrepareScratch(options.settings, kHere, copies);
  if (setup.error != SetupError::kNone) {
    std::cerr << setup.message << std::endl;
    return kExitCannotRun;
  }

  JobResult result;
  HeadlessHost host(kHere);
  JobRecord& record = host.TheJob().Record;
  FillRecord(record, options.settings, copies);
  record.Lanes = lanes;
  if (!MakeLaneDirs(copies.Dir, lanes, kHere, record.LaneDirs)) {
    TearDownLaneDirs(record, kHere);
    RemoveScratch(copies, kHere);
    std::cerr << kCannotCreateScratchMessage << std::endl;
    return kExitCannotRun;
  }
  try {
    result = HostJob(options, host);
  } catch (const std::exception& e) {
    // A descriptor or a thread that could not be made (std::system_error).
    // Every lane is stopped and every child reaped before the copies go.
    host.TheJob().StopAndJoin();
    TearDownLaneDirs(record, kHere);
    RemoveScratch(copies, kHere);
    std::cerr << "Error:" << e.what() << std::endl;
    return kExitCannotRun;
  }
  TearDownLaneDirs(record, kHere);
  RemoveScratch(copies, kHere);

  std::cout << "trials: " << result.trials << '\n' << result.message << std::endl;
  return result.exitStatus;
}

}  // namespace vesk::cli
