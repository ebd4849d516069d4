#include "cli/run_command.h"

#include <poll.h>
#include <unistd.h>

#include <exception>
#include <iostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "cli/cost_report.h"
#include "cli/exit_status.h"
#include "cli/interrupts.h"
#include "cli/progress.h"
#include "engine/child_process.h"
#include "engine/event_fd.h"
#include "engine/file_ops.h"
#include "engine/first_difference.h"
#include "engine/headless_host.h"
#include "engine/job_files.h"
#include "engine/job_notes.h"
#include "engine/lane_files.h"
#include "engine/outcome.h"
#include "engine/program_sources.h"
#include "engine/saved_cases.h"
#include "engine/shrink_stage.h"
#include "engine/shrink_state.h"

namespace vesk::cli {
namespace {

// Relative names resolve against the process's own directory, as typed.
const std::string kHere;

struct JobResult {
  std::int32_t trials = 0;
  std::vector<std::string> details;  // lines between the count and the message
  std::string message;
  int exitStatus = kExitCannotRun;
};

// What is worth saying about the trial that ended the job, besides its
// outcome: the checker's verdict or failure (whenever there is a checker);
// with --details, where the kept answers first differ and which program
// ended abnormally.
std::vector<std::string> DetailsOf(const JobRecord& record, std::int32_t outcome, bool details) {
  std::vector<std::string> lines;
  const TrialResult& trial = record.FailingTrial;
  const bool checked = trial.checker.ran;
  if (checked && outcome == ocDifference) lines.push_back("checker: " + trial.checkerLine);
  if (checked && outcome == ocCheckerFailed) {
    lines.push_back(AbnormalEnd("checker", trial.checker, true));
    if (!trial.checkerLine.empty()) lines.push_back("checker: " + trial.checkerLine);
  }
  if (!details) return lines;
  if (outcome == ocDifference && !checked && !record.KeptAnswers[0].empty() &&
      !record.KeptAnswers[1].empty()) {
    const FirstDifference difference =
        Locate(ResolvePath(kHere, record.KeptAnswers[0]), ResolvePath(kHere, record.KeptAnswers[1]),
               JobComparison(record));
    if (difference.kind == FirstDifference::Kind::kDiffer ||
        difference.kind == FirstDifference::Kind::kEnds)
      lines.push_back(DescribeFirstDifference(difference, "program 1", "program 2"));
  }
  const std::pair<const char*, const ProgramRun*> programs[] = {{"the generator", &trial.generator},
                                                                {"program 1", &trial.program1},
                                                                {"program 2", &trial.program2}};
  for (const auto& [who, run] : programs) {
    if (std::string line = AbnormalEnd(who, *run, false); !line.empty())
      lines.push_back(std::move(line));
  }
  return lines;
}

// The progress line while a failing input is shrunk.
std::string ShrinkingLine(const ShrinkProgress& shrinking) {
  return "shrinking: " + std::to_string(shrinking.BytesBefore) + " -> " +
         std::to_string(shrinking.BytesNow) + " bytes, " + std::to_string(shrinking.TokensBefore) +
         " -> " + std::to_string(shrinking.TokensNow) + " tokens, " +
         std::to_string(shrinking.Candidates) + " candidates tried";
}

// Compiles the sources among the programs (an interrupt stops the
// compilers). On failure the scratch directory is gone and the exit status
// is set.
bool SetUpSources(const RunOptions& options, const ScratchCopies& copies, SourcesResult& sources,
                  int& exitStatus) {
  SourceOptions sourceOptions;
  sourceOptions.cxxFlags = SplitFlags(options.cxxFlags);
  sourceOptions.cFlags = SplitFlags(options.cFlags);
  try {
    EventFd stop;
    const InterruptWatcher interrupts([&stop](int) { stop.Signal(); });
    sourceOptions.stopFd = stop.Fd();
    sources = PrepareSources(options.settings, copies, kHere, sourceOptions);
    // An interrupt that came as the last compiler ended still counts.
    pollfd interrupted = {stop.Fd(), POLLIN, 0};
    if (sources.status == SourcesResult::Status::kOk && ::poll(&interrupted, 1, 0) > 0)
      sources.status = SourcesResult::Status::kStopped;
  } catch (const std::exception& e) {
    RemoveScratch(copies, kHere);
    std::cerr << "Error:" << e.what() << std::endl;
    exitStatus = kExitCannotRun;
    return false;
  }
  if (sources.status == SourcesResult::Status::kOk) return true;
  RemoveScratch(copies, kHere);
  if (sources.status == SourcesResult::Status::kStopped) {
    std::cout << "trials: 0\n" << OutcomeMessage(ocAborted) << std::endl;
    exitStatus = kExitInterrupted;
  } else {
    std::cerr << sources.message << std::flush;
    exitStatus = kExitCannotRun;
  }
  return false;
}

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
  if (options.epsilon) record.Comparison = {CompareMode::kNumbers, *options.epsilon};
  record.KeepAnswers = options.details;
  record.Stdio = options.stdio;
  record.MemoryLimitMiB = options.memoryMiB;
  record.WallLimitSecs = options.wallSecs;
  record.SeedArg = options.seedArg;
  record.Seed = options.seed;  // drawn when the job starts, if not given

  Progress progress(STDERR_FILENO, options.quiet);
  host.onCount = [&](std::int32_t trial) { progress.ShowTrial(trial); };
  host.onStatus = [&](const std::string& step) {
    progress.ShowStep(step == kShrinkingStatus ? ShrinkingLine(record.Shrinking) : step);
  };
  host.onTick = [&] {
    progress.ShowWaiting(host.TheJob().ChildWaiting());
    progress.Refresh();
  };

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
    // The workers are joined: the record's results are final.
    result.details = DetailsOf(record, outcome, options.details);
    // Files mode: a program that left no file but printed to its standard
    // output most likely reads and writes standard streams.
    if (const std::string note = PrintedInsteadNote(record.FailingTrial, outcome); !note.empty())
      result.details.push_back(note +
                               ": for programs that use standard input and output, use --stdio");
    if (std::string shrunk = ShrunkNote(record); !shrunk.empty())
      result.details.push_back(std::move(shrunk));
  }
  if (options.stats) {
    for (std::string& line : CostLines(record.Costs.Snapshot()))
      result.details.push_back(std::move(line));
  }
  // The failing trial's seed comes last, just before the outcome, so that
  // the trial can be run again alone.
  if (std::string seed = SeedNote(record); !seed.empty()) result.details.push_back(std::move(seed));
  // For people at a terminal: what each program cost.
  if (!options.quiet && ::isatty(STDERR_FILENO)) std::cerr << CostTable(record.Costs.Snapshot());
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
  ShrinkSettings shrink;
  shrink.Enabled = options.shrink;
  shrink.TimeSecs = options.shrinkSecs;
  if (std::string error; !UseValidator(shrink, options.validator, error)) {
    std::cerr << error << std::endl;
    return kExitCannotRun;
  }
  ScratchCopies copies;
  const SetupResult setup = PrepareScratch(options.settings, kHere, copies);
  if (setup.error != SetupError::kNone) {
    std::cerr << setup.message << std::endl;
    return kExitCannotRun;
  }
  SourcesResult sources;
  if (int status = kExitCannotRun; !SetUpSources(options, copies, sources, status)) return status;

  JobResult result;
  HeadlessHost host(kHere);
  JobRecord& record = host.TheJob().Record;
  FillRecord(record, options.settings, copies);
  FillCommands(record, sources);
  record.Lanes = lanes;
  record.Shrink = shrink;
  if (!options.replay.empty()) record.ReplayInputs = SavedCaseInputs(options.replay);
  // What the programs print passes through the scratch directory, so that
  // one that printed its answer instead of writing the file can be told so.
  if (!options.stdio) record.CaptureDir = copies.Dir;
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

  const JobSettings& names = options.settings;
  if (const std::string error =
          CannotStartMessage(record.FailingTrial, names.Generator, names.Prog1, names.Prog2);
      record.Outcome == ocCannotStart && !error.empty()) {
    std::cerr << error << std::endl;
    return kExitCannotRun;
  }
  // With --save-cases, a job that ended on a failure keeps its case.
  if (!options.saveCases.empty()) {
    if (std::string line = SaveFailingCase(options.saveCases, record, options.settings, kHere);
        !line.empty())
      result.details.push_back(std::move(line));
  }
  std::cout << "trials: " << result.trials << '\n';
  for (const std::string& line : result.details) std::cout << line << '\n';
  std::cout << result.message << std::endl;
  return result.exitStatus;
}

}  // namespace vesk::cli
