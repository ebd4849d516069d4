// What a job comes to, for a front end to show: its closing lines and the
// exit status of the terminal's `vesk run`.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/compare/compare_outputs.h"
#include "engine/trial/outcome.h"
#include "engine/trial/program_costs.h"

namespace vesk {

// The exit statuses of a job.
inline constexpr int kExitNoDifference = 0;   // the trial bound reached, every trial agreed
inline constexpr int kExitDifference = 1;     // the two answers differ
inline constexpr int kExitChildFailed = 2;    // a child over its limit, no output, a checker failed
inline constexpr int kExitCannotRun = 3;      // bad options, a missing program, no scratch
inline constexpr int kExitInterrupted = 130;  // halted ("Aborted")

// The exit status for a job's outcome code. Aborted reads as interrupted; a
// code that no job should end with (Outcome::kNone, unknown values) is never taken
// for success.
int ExitStatusForOutcome(Outcome outcome);

struct JobReport {
  enum class Kind {
    kRefused,  // the job could not start (or start its trials): headline says why
    kEnded,    // trials ran (perhaps none, when halted first)
  };
  Kind kind = Kind::kRefused;
  int exitStatus = kExitCannotRun;
  // With one lane the number of the last trial started, as the windows count;
  // with more, the trials that came to their verdict.
  std::int32_t trials = 0;
  // The lines about the trial that ended the job, in this order: the
  // checker's verdict, where the kept answers first differ, the programs
  // that ended abnormally, an answer printed instead of written, the
  // shrinking, the saved case, the costs (when asked for), the seed.
  std::vector<std::string> notes;
  // The outcome's message, "No difference in N trials", or for a refused job
  // one or more "Error:" lines (a compiler's messages among them).
  std::string headline;

  // After a difference with the answers kept: the input and both answers as
  // the tool reaches them, and the comparison that found it. With an
  // interactor, the two conversations' transcripts in the answers' places,
  // compared exactly.
  struct KeptCase {
    std::string input;
    std::string answers[2];
    CompareOptions comparison;
  };
  std::optional<KeptCase> kept;

  // What a report file (report_file.h) says beyond the lines above; as made
  // for a job refused before its trials.
  struct Figures {
    Outcome outcome = Outcome::kNone;
    // The trials numbered 1 to this were started (the trial bound, or the
    // last one taken when the job ended); `trials` came to their verdict.
    std::int32_t trialsStarted = 0;
    // Trial 1's seed and how far apart the seeds of two trials in a row are
    // (TrialSeed), when the generator gets seeds.
    std::optional<std::uint64_t> firstSeed;
    std::uint64_t seedStep = 1;
    // The seed of the trial that ended the job on a failure.
    std::optional<std::uint64_t> failingSeed;
    // That trial's generator command as it ran (GeneratorCommandAsRun);
    // empty when the generator was given no arguments of its own.
    std::string generatorCommand;
    // The saved case's folder, when one was saved.
    std::string caseSaved;
    CostSnapshot costs;
    // Seconds from the first trial's start to the end of FinishJob.
    double trialSeconds = 0;
    // A digest of the programs the job ran (their copies' contents, role by
    // role), so that reports of one run can be told from another's; empty
    // for a job refused before its copies were made.
    std::string programsDigest;
  };
  Figures figures;
};

// A job refused with message, before any trial.
JobReport RefusedJob(std::string message);

}  // namespace vesk
