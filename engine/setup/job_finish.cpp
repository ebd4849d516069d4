#include "engine/setup/job_pipeline.h"

#include <chrono>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/file_ops.h"
#include "engine/job/input_streak.h"
#include "engine/job/job.h"
#include "engine/job/job_record.h"
#include "engine/job/lane_files.h"
#include "engine/setup/cancelled_trial.h"
#include "engine/setup/cost_report.h"
#include "engine/setup/job_notes.h"
#include "engine/setup/saved_cases.h"
#include "engine/trial/outcome.h"

namespace vesk {
namespace {

// The figures of a report file that come from the record.
void FillFigures(const JobRecord& record, JobReport& report) {
  JobReport::Figures& figures = report.figures;
  figures.outcome = record.trialBoundReached ? Outcome::kNone : record.outcome.load();
  figures.trialsStarted = record.trialCount.load();
  if (record.seedArg && record.seed) {
    figures.firstSeed = *record.seed;
    figures.seedStep = record.seedStep;
  }
  // As "seed:" names it: only for a job that ended on a trial of its own.
  if (report.kind == JobReport::Kind::kEnded && IsFailingOutcome(figures.outcome) &&
      record.failingTrial.seed)
    figures.failingSeed = *record.failingTrial.seed;
  if (report.kind == JobReport::Kind::kEnded && IsFailingOutcome(figures.outcome))
    figures.generatorCommand = GeneratorCommandAsRun(record);
  figures.costs = record.costs.Snapshot();
}

void AddIfAny(std::vector<std::string>& notes, std::string line) {
  if (!line.empty()) notes.push_back(std::move(line));
}

// What finishing a job came to, once its lanes are joined and torn down: the
// facts its report is worded from.
struct JobEnd {
  // Why the job came to no verdict, as its report's headline ("Error:...");
  // empty when it ended.
  std::string noVerdict;
  // Where its failing case was saved, or why not (SaveFailingCase); empty
  // when it saved none.
  std::string caseNote;
};

// For a job that came to no verdict: a lane that could not be started or go
// on, or a trial whose program the tool could not start or whose file it
// failed on; empty for one that ended (on a trial, a trial bound or a halt).
std::string NoVerdict(const JobRecord& record, const JobOptions& options) {
  if (!record.startError.empty()) return "Error:" + record.startError;
  if (!record.laneError.empty()) return "Error:The job could not go on: " + record.laneError;
  if (record.trialBoundReached) return {};
  const Outcome outcome = record.outcome;
  if (outcome != Outcome::kCannotStart && outcome != Outcome::kToolFailed) return {};
  return CannotStartMessage(record.failingTrial, options.generator, options.program1,
                            options.program2);
}

// The report of a finished job, from its record and what finishing it did:
// the headline, the notes in their order, the exit status and the figures.
JobReport WordReport(const JobEnd& end, const JobRecord& record, const JobOptions& options,
                     const std::string& here, const ReportWording& wording) {
  if (!end.noVerdict.empty()) {
    JobReport refused = RefusedJob(end.noVerdict);
    FillFigures(record, refused);
    return refused;
  }
  JobReport report;
  const Outcome outcome = record.outcome;
  report.kind = JobReport::Kind::kEnded;
  report.trials = record.lanes > 1 ? record.finishedTrials.load() : record.trialCount.load();
  if (record.trialBoundReached) {
    report.headline = "No difference in " + std::to_string(report.trials) + " trials";
    report.exitStatus = kExitNoDifference;
  } else {
    report.headline = std::string(OutcomeMessage(outcome));
    report.exitStatus = ExitStatusForOutcome(outcome);
    AddTrialNotes(record, here, options.keepAnswers && wording.detailLines, report.notes);
    // Files mode: a program that left no file but printed to its standard
    // output most likely reads and writes standard streams.
    const std::string printed = PrintedInsteadNote(record.failingTrial, outcome);
    if (!printed.empty())
      report.notes.push_back(printed +
                             (outcome == Outcome::kGenNoOutput
                                  ? ": for a generator that prints its input, "
                                  : ": for programs that use standard input and output, ") +
                             wording.stdioHint);
    // A generator that left no input: how it ended, when that was
    // abnormally; with standard streams, one that printed nothing most
    // likely writes the input file itself.
    if (outcome == Outcome::kGenNoOutput) {
      std::string line = AbnormalEnd("the generator", record.failingTrial.generator, false);
      if (line.empty() && options.stdio)
        line = "the generator printed nothing: for a generator that writes " +
               options.inputName + " itself, " + wording.stdioOffHint;
      else if (line.empty() && printed.empty())
        line = "the generator did not write " + options.inputName;
      AddIfAny(report.notes, std::move(line));
    }
    AddIfAny(report.notes, ReplayedNote(record, options.replayDir));
    AddIfAny(report.notes, ShrunkNote(record));
    // With an interactor the two conversations are what differs, line
    // by line, more than the result files.
    const std::string(&transcripts)[2] = record.keptTranscripts;
    if (!transcripts[0].empty() && !transcripts[1].empty()) {
      report.kept = JobReport::KeptCase{ResolvePath(here, options.inputName),
                                        {ResolvePath(here, transcripts[0]),
                                         ResolvePath(here, transcripts[1])},
                                        CompareOptions{}};
    } else if (!record.keptAnswers[0].empty() && !record.keptAnswers[1].empty()) {
      report.kept = JobReport::KeptCase{ResolvePath(here, options.inputName),
                                        {ResolvePath(here, record.keptAnswers[0]),
                                         ResolvePath(here, record.keptAnswers[1])},
                                        record.comparison};
    }
  }
  if (record.repeatedInput) report.notes.emplace_back(kRepeatedInputNote);
  if (end.caseNote.rfind(kCaseSavedNote, 0) == 0)
    report.figures.caseSaved = end.caseNote.substr(kCaseSavedNote.size());
  AddIfAny(report.notes, end.caseNote);
  if (wording.costLines) {
    for (std::string& line : CostLines(record.costs.Snapshot()))
      report.notes.push_back(std::move(line));
  }
  // The failing trial's generator command and seed come last, just before
  // the outcome, so that the trial can be run again alone.
  AddIfAny(report.notes, GeneratorCommandNote(record));
  AddIfAny(report.notes, SeedNote(record));
  FillFigures(record, report);
  return report;
}

}  // namespace

JobReport FinishJob(PreparedJob& prepared, Job& job, const ReportWording& wording) {
  JobReport report;
  try {
    job.StopAndJoin();
    // A cancel that killed a program before the tool's halt claimed the end
    // is still the cancel: the trial's failure is none of the program's.
    if (FailureWasTheCancel(job.record)) job.record.outcome = Outcome::kAborted;
    const JobRecord& record = job.record;
    const JobOptions& options = prepared.Options();
    const std::string& here = prepared.WorkingDirectory();
    JobEnd end;
    end.noVerdict = NoVerdict(record, options);
    // The failing lane's input comes home before its case is saved.
    TearDownLaneDirs(record, here);
    prepared.laneDirs_.clear();
    if (end.noVerdict.empty() && !options.saveCasesDir.empty())
      end.caseNote = SaveFailingCase(options.saveCasesDir, record, options, here);
    report = WordReport(end, record, options, here, wording);
    report.figures.programsDigest = prepared.programsDigest_;
  } catch (const std::exception& e) {
    report = RefusedJob("Error:" + std::string(e.what()));
  }
  prepared.RemoveFiles();
  if (prepared.trialsStart_ != std::chrono::steady_clock::time_point{})
    report.figures.trialSeconds = std::chrono::duration<double>(
        std::chrono::steady_clock::now() - prepared.trialsStart_).count();
  prepared.folderLocks_.clear();
  return report;
}

}  // namespace vesk
