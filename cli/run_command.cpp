#include "cli/run_command.h"

#include <unistd.h>

#include <chrono>
#include <climits>
#include <exception>
#include <iostream>
#include <optional>
#include <string>

#include "cli/interrupts.h"
#include "cli/progress.h"
#include "engine/base/event_fd.h"
#include "engine/job/headless_host.h"
#include "engine/job/input_streak.h"
#include "engine/job/shrink_stage.h"
#include "engine/process/child_process.h"
#include "engine/setup/cost_report.h"
#include "engine/setup/interpreter_cost.h"
#include "engine/setup/job_pipeline.h"
#include "engine/setup/report_file.h"

namespace vesk::cli {
namespace {

// Relative names resolve against the process's own directory, as typed.
const std::string kHere;

// The progress line while a failing input is shrunk.
std::string ShrinkingLine(const ShrinkProgress& shrinking) {
  return "shrinking: " + std::to_string(shrinking.bytesBefore) + " -> " +
         std::to_string(shrinking.bytesNow) + " bytes, " + std::to_string(shrinking.tokensBefore) +
         " -> " + std::to_string(shrinking.tokensNow) + " tokens, " +
         std::to_string(shrinking.candidates) + " candidates tried";
}

// Hosts the job on this thread until it ends, with progress on standard
// error and an interrupt as "Halt".
void HostJob(const RunOptions& options, HeadlessHost& host) {
  JobRecord& record = host.TheJob().record;
  // In a terminal, a program under test must not read keystrokes (or stop
  // on SIGTTIN, or wait for ever on a script's open pipe), nor write into
  // the standard output where scripts read the result: the children read
  // /dev/null and write to standard error.
  record.streams = {kNullDevice, STDERR_FILENO, STDERR_FILENO};
  Progress progress(STDERR_FILENO, options.quiet);
  host.awaitDisplayUpdates = false;
  // Said once, as soon as the host's thread learns it.
  bool repeatedInputSaid = false;
  const auto sayRepeatedInput = [&] {
    if (repeatedInputSaid || !record.repeatedInput) return;
    repeatedInputSaid = true;
    progress.Note(std::string(kRepeatedInputNote));
  };
  host.onCount = [&](std::int32_t trial) {
    sayRepeatedInput();
    progress.ShowTrial(trial);
  };
  host.onStatus = [&](const std::string& step) {
    progress.ShowStep(step == kShrinkingStatus ? ShrinkingLine(record.shrinking) : step);
  };
  host.onTick = [&] {
    sayRepeatedInput();
    progress.ShowWaiting(host.TheJob().ChildWaiting(), record.waitingNotice);
    progress.Refresh();
  };
  {
    const InterruptWatcher interrupts([&host, &record](int) {
      record.interrupted = true;
      host.Halt();
    });
    host.Go();
    host.Run();
  }
  // A cancel signals the programs and the tool at once: the tool's signal
  // may still wait, unread, when a program's death has ended the job.
  if (InterruptPending()) record.interrupted = true;
  progress.Clear();
}

// Errors on standard error; otherwise the trials, the notes and the outcome
// on out.
int Print(const JobReport& report, std::ostream& out) {
  if (report.kind == JobReport::Kind::kRefused) {
    std::cerr << report.headline << std::endl;
  } else {
    out << "trials: " << report.trials << '\n';
    for (const std::string& line : report.notes) out << line << '\n';
    out << report.headline << std::endl;
  }
  return report.exitStatus;
}

JobReport RunJob(const RunOptions& options) {
  Preparation prepared;
  {
    // An interrupt while sources compile ends the compilers.
    EventFd stop;
    const InterruptWatcher interrupts([&stop](int) { stop.Signal(); });
    prepared = PrepareJob(options.job, kHere, stop.Fd());
  }
  if (!prepared.job) return prepared.refusal;
  // Said once, before the trials that pay for it.
  if (const std::optional<InterpreterCost>& cost = prepared.job->CostlyInterpreter())
    std::cerr << "note: " << StartCostNote(*cost, "see --python") << std::endl;
  HeadlessHost host(kHere);
  prepared.job->FillRecord(host.TheJob().record);
  HostJob(options, host);
  JobReport report =
      FinishJob(*prepared.job, host.TheJob(), {"use --stdio", options.stats, true, "turn off --stdio"});
  // For people at a terminal: what each program cost.
  if (report.kind == JobReport::Kind::kEnded && !options.quiet && ::isatty(STDERR_FILENO))
    std::cerr << CostTable(host.TheJob().record.costs.Snapshot());
  return report;
}

std::string CurrentDirectory() {
  char path[PATH_MAX];
  return ::getcwd(path, sizeof path) != nullptr ? std::string(path) : std::string();
}

// The report file, once the job has ended however it ended. A report that
// cannot be written is said on standard error; a job that would have
// succeeded then fails, since whoever asked for the report counts on it.
int WriteReport(const RunOptions& options, const JobReport& report, int status,
                std::chrono::steady_clock::time_point started) {
  try {
    const ReportContext context{
        VESK_VERSION, CurrentDirectory(),
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(),
        NewJobId()};
    const std::string json = ReportJson(options.job, report, context);
    std::string error;
    if (options.reportFile == kReportToStandardOutput) {
      if (std::cout << json << std::flush) return status;
      error = "standard output";
    } else if (WriteReportFile(options.reportFile, json, error)) {
      return status;
    }
    std::cerr << "Error:The report could not be written: " << error << std::endl;
  } catch (const std::exception& e) {
    std::cerr << "Error:The report could not be written: " << e.what() << std::endl;
  }
  return status == kExitNoDifference ? kExitCannotRun : status;
}

}  // namespace

int RunCommand(const RunOptions& options) {
  const auto started = std::chrono::steady_clock::now();
  // Before anything is made, and with no report: the name refused is left
  // as it is.
  if (!options.reportFile.empty()) {
    std::string problem;
    try {
      problem = ReportFileProblem(options.reportFile, options.job, kHere);
    } catch (const std::exception& e) {
      problem = "Error:" + std::string(e.what());
    }
    if (!problem.empty()) {
      std::cerr << problem << std::endl;
      return kExitCannotRun;
    }
  }
  JobReport report;
  try {
    report = RunJob(options);
  } catch (const std::exception& e) {
    // A descriptor or a thread that could not be made. The host, if there
    // was one, has stopped and reaped every child before the prepared job
    // removed its files.
    report = RefusedJob("Error:" + std::string(e.what()));
  }
  // With the report on standard output, it is all that is there, for a
  // script to read whole; what the job printed goes to standard error.
  const int status =
      Print(report, options.reportFile == kReportToStandardOutput ? std::cerr : std::cout);
  if (options.reportFile.empty()) return status;
  return WriteReport(options, report, status, started);
}

}  // namespace vesk::cli
