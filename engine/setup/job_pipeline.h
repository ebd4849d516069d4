// The path of every job, whichever front end runs it: options become a
// prepared job (PrepareJob), the front end hosts it, and a finished job
// becomes its report (FinishJob).
//
//   Preparation prepared = PrepareJob(options, workingDirectory);
//   if (!prepared.job) show(prepared.refusal);
//   Host host(workingDirectory);               // a window, or the terminal's loop
//   prepared.job->FillRecord(host.TheJob().record);
//   ... "Go!!", the host's loop until the job ends ...
//   show(FinishJob(*prepared.job, host.TheJob(), wording));
//
// Nothing here throws to the front end: every failure comes back as a
// report. A prepared job that is dropped without FinishJob (an exception in
// the front end) removes what it made on disk; the host must go first, so
// that no child still runs from the scratch directory.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/unique_fd.h"
#include "engine/job/replay_cases.h"
#include "engine/setup/interpreter_cost.h"
#include "engine/setup/job_files.h"
#include "engine/setup/job_options.h"
#include "engine/setup/job_report.h"
#include "engine/setup/program_sources.h"
#include "engine/shrink/shrink_state.h"

namespace vesk {

class Job;
struct JobRecord;
struct Preparation;

// What differs between front ends in a report's words.
struct ReportWording {
  // Follows "Program1 wrote N bytes to standard output: for programs that
  // use standard input and output, " and names this front end's choice.
  std::string stdioHint;
  // Whether the report lists each program's costs ("stats: ..." lines).
  bool costLines = false;
  // Whether, with the answers kept, the report says where they first differ
  // and which program ended abnormally; a front end that shows the answers
  // side by side says it there instead.
  bool detailLines = true;
  // Follows "the generator printed nothing: for a generator that writes
  // INPUT itself, " and names how to turn standard streams off here.
  std::string stdioOffHint = "turn off standard streams";
};

// A job ready to run: its scratch directory with the programs' copies (and
// compiled sources), the lanes' folders and the saved cases to replay. It
// holds the locks of the working directory and of the input and output
// files' folders from PrepareJob until FinishJob (or until it is dropped),
// so that no second job writes in a folder this one writes in.
class PreparedJob {
 public:
  PreparedJob(JobOptions options, std::string workingDirectory);
  ~PreparedJob();
  PreparedJob(const PreparedJob&) = delete;
  PreparedJob& operator=(const PreparedJob&) = delete;

  const JobOptions& Options() const { return options_; }
  const std::string& WorkingDirectory() const { return workingDirectory_; }

  // The interpreter of the job's scripts, when it costs so much to start
  // (StartCostsMuch) that the front end should say so (StartCostNote) once,
  // before the trials; nothing otherwise.
  const std::optional<InterpreterCost>& CostlyInterpreter() const { return costlyInterpreter_; }

  // Fills the record of the job a host is about to start. The host may then
  // change how the children's standard streams are wired (Streams).
  void FillRecord(JobRecord& record) const;

 private:
  friend Preparation PrepareJob(const JobOptions& options, const std::string& workingDirectory,
                                int stopFd, const SetupProgress& progress);
  friend JobReport FinishJob(PreparedJob& prepared, Job& job, const ReportWording& wording);

  // Removes the lanes' folders, the copies and the scratch directory.
  void RemoveFiles();

  JobOptions options_;
  std::string workingDirectory_;
  ScratchCopies copies_;
  SourcesResult sources_;
  std::optional<InterpreterCost> costlyInterpreter_;
  ShrinkSettings shrink_;
  std::int32_t lanes_ = 1;
  std::vector<std::string> laneDirs_;
  std::vector<ReplayCase> replayCases_;
  bool filesRemoved_ = true;  // nothing made yet
  // The working directory and the input and output files' folders (each
  // once, however many names reach it), opened and locked (flock,
  // exclusive): two jobs writing in one folder would write one input and one
  // output file, and take each other's answers. The lock is on the folder
  // itself, so it leaves no file behind, and goes with the descriptor, even
  // when the process dies.
  std::vector<UniqueFd> folderLocks_;
  // Of the copies, once made (JobReport::Figures::programsDigest).
  std::string programsDigest_;
  // When the record was filled, just before the trials start: the start of
  // the report's trial time.
  mutable std::chrono::steady_clock::time_point trialsStart_{};
};

// Either a prepared job, or the report that says why there is none.
struct Preparation {
  std::unique_ptr<PreparedJob> job;
  JobReport refusal;
};

// Checks the options (every problem at once), locks the working directory
// (refused with "Error:Another job is running in this folder (/path)" while
// another prepared job holds it) and the input and output files' folders
// ("Error:Another job is writing in the output file's folder (/path)"; one
// that does not exist: "Error:The output file's folder (/path) cannot be
// opened: No such file or directory"), checks the programs and file names,
// makes the scratch directory and copies, compiles sources, measures once
// what the scripts' interpreter costs to start, makes the lanes' folders and
// finds the saved cases to replay. On any failure nothing it made is left.
// Relative names resolve against workingDirectory (empty: the process's
// current directory).
//
// When stopFd (if not -1) becomes readable, the compilers and the
// interpreter's measurement are ended, and the report is "Aborted" (also when
// it became readable during the last steps), with nothing left on disk.
// progress, when given, is told each step that may take a while as it
// starts, on the thread that runs PrepareJob: "Copying the programs...",
// "Compiling program 2 (sol.cpp)..." (the programs still compiling, again as
// each ends), "Measuring how long python3 takes to start...", "Reading the
// saved cases...". PrepareJob may run on a thread of its own, the front end's
// own thread waiting for it and signalling stopFd.
Preparation PrepareJob(const JobOptions& options, const std::string& workingDirectory,
                       int stopFd = -1, const SetupProgress& progress = {});

// Once the host's loop has ended: stops and joins the job's workers (so
// every child is reaped), reads what the job came to, tears down the lanes
// (the failing input comes home), saves the failing case when asked, and
// removes the scratch directory, then lets the working directory go for
// another job. The job's record stays readable.
JobReport FinishJob(PreparedJob& prepared, Job& job, const ReportWording& wording);

}  // namespace vesk
