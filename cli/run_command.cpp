#include "cli/run_command.h"

#include <unistd.h>

#include <exception>
#include <iostream>
#include <string>

#include "cli/child_stdio.h"
#include "cli/exit_status.h"
#include "cli/interrupts.h"
#include "cli/progress.h"
#include "engine/headless_host.h"
#include "engine/job_files.h"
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

// Hosts the job on this thread until it ends. Every child has been ended and
// reaped by the time it returns.
JobResult HostJob(const RunOptions& options, const ScratchCopies& copies) {
  HeadlessHost host(kHere);
  FillRecord(host.TheJob().Record, options.settings, copies);

  Progress progress(STDERR_FILENO, options.quiet);
  bool trialBoundReached = false;
  // The trial number is shown as the trial starts, before its generator runs,
  // so stopping here after maxTrials means exactly maxTrials trials agreed.
  host.onCount = [&](std::int32_t trial) {
    if (options.maxTrials > 0 && trial > options.maxTrials) {
      trialBoundReached = true;
      host.TheJob().Halt();
      host.terminateform();
      return;
    }
    progress.ShowTrial(trial);
  };
  host.onStatus = [&](const std::string& step) { progress.ShowStep(step); };
  host.onTick = [&] { progress.Refresh(); };

  const ChildStdio childStdio;
  std::int32_t outcome;
  {
    const InterruptWatcher interrupts([&host](int) { host.Halt(); });
    host.Go();
    outcome = host.Run();
  }
  progress.Clear();

  JobResult result;
  result.trials = host.TheJob().Record.TrialCount;
  if (trialBoundReached && outcome == ocAborted) {
    result.trials = options.maxTrials;
    result.message = "No difference in " + std::to_string(options.maxTrials) + " trials";
    result.exitStatus = kExitNoDifference;
  } else {
    result.message = OutcomeMessage(outcome);
    result.exitStatus = ExitStatusForOutcome(outcome);
  }
  return result;
}

}  // namespace

int RunCommand(const RunOptions& options) {
  ScratchCopies copies;
  const SetupResult setup = PrepareScratch(options.settings, kHere, copies);
  if (setup.error != SetupError::kNone) {
    std::cerr << setup.message << std::endl;
    return kExitCannotRun;
  }

  JobResult result;
  try {
    result = HostJob(options, copies);
  } catch (const std::exception& e) {
    // A descriptor or a thread that could not be made (std::system_error).
    // Unwinding has already stopped the job and reaped every child, so the
    // copies can go as after any other end.
    RemoveScratch(copies, kHere);
    std::cerr << "Error:" << e.what() << std::endl;
    return kExitCannotRun;
  }
  RemoveScratch(copies, kHere);

  std::cout << "trials: " << result.trials << '\n' << result.message << std::endl;
  return result.exitStatus;
}

}  // namespace vesk::cli
