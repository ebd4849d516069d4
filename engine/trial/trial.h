// One trial as a unit: run it, and learn what happened.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/compare/compare_outputs.h"
#include "engine/process/child_environment.h"
#include "engine/process/child_limits.h"
#include "engine/process/child_process.h"
#include "engine/trial/job_programs.h"
#include "engine/trial/outcome.h"
#include "engine/trial/role.h"

namespace vesk {

class JobControl;
class LaneGroup;
class WatchedChild;

// How a part of a trial failed. kBadExit: the checker gave no verdict (a
// status other than 0, 1 or 2, a signal, or it could not be started), or
// the validator none (a signal, or it could not be started).
// kNoOutput: a program left no answer (or, with stdio, printed nothing; for
// the generator, printed no input). kRuntimeError: a program ended by a
// signal or with a status other than 0, in a job that judges that.
// kRejected: the interactor judged the program's conversation wrong (exit
// status 1 or 2), or the validator the input (a status other than 0).
// kCannotStart: the system refused to start the program (spawn's errno,
// the tool's own lack of descriptors for it included: for the interactor,
// the pipes of its conversation), ProgramRun::startError says why.
// kIdle: neither the program nor the interactor used CPU time for the idle
// limit: the conversation stalled. kToolFault: the tool itself failed on a
// file of the trial (it could not move, remove, open or read it, the folder
// went away, the disk is full): never a verdict on a program;
// TrialResult::fileFault says which file and why.
// kOverOutputLimit: a program or the generator wrote more than the output
// limit into a file (Limits::outputMiB).
enum class Failure {
  kNone,
  kOverTimeLimit,
  kNoOutput,
  kDifference,
  kBadExit,
  kCannotStart,
  kOverMemoryLimit,
  kOverWallTime,
  kRuntimeError,
  kRejected,
  kIdle,
  kToolFault,
  kOverOutputLimit,
};

// What one program did in a trial.
struct ProgramRun {
  bool ran = false;    // its step was reached and a start attempted
  int startError = 0;  // errno when the system refused to start it
  // errno when the tool could not remove the file the program is to write
  // (its output file) before starting it; the program then did not start.
  int clearError = 0;
  bool overLimit = false;   // over its CPU-time limit (still running, or as reaped)
  bool overMemory = false;  // over the memory limit (ended by the system, mostly)
  bool overWall = false;    // still running when its real time ran out
  bool idle = false;        // ended by the tool when its conversation stalled
  bool overOutput = false;  // wrote more than the output limit into a file
  ChildExit exit;           // how it ended (killed by the tool, when over a limit)
  // Bytes it wrote to its standard output, when the trial captured it (files
  // mode with a capture file); -1 when not known.
  std::int64_t stdoutBytes = -1;
  // A sanitized program ended with the sanitizers' status
  // (kSanitizerExitStatus), and the first lines of its report that say what
  // it found, when it left one (UndefinedBehaviorSanitizer's, with
  // AddressSanitizer's runtime beside it, goes to its standard error).
  bool endedBySanitizer = false;
  std::vector<std::string> sanitizerReport;
};

struct TrialResult {
  ProgramRun generator;
  ProgramRun program1;
  ProgramRun program2;
  ProgramRun checker;    // ran only when the job has a checker
  ProgramRun validator;  // ran only when the job has a validator
  // The interactor's runs, with program 1 and with program 2 (ran only
  // when the job has one).
  ProgramRun interactor1;
  ProgramRun interactor2;
  // The renamed answers, as names in the trial's folder (deleted once
  // compared); empty when not reached. With an interactor, the result
  // files it wrote for each program instead.
  std::string answer1;
  std::string answer2;
  // With an interactor and answers kept: the transcripts of the two
  // conversations, as names in the trial's folder; empty when not recorded.
  std::string transcript1;
  std::string transcript2;
  // The answers differed and the setup asked to keep them: answer1 and
  // answer2 are still on disk, for whoever ends the job.
  bool answersKept = false;
  // The comparison's (or the checker's) verdict, once reached; none before.
  std::optional<CompareResult> verdict;
  // The first line the checker printed (at most kCheckerLineBound bytes,
  // without its line end); empty without a checker.
  std::string checkerLine;
  // The same of the validator, once it ran; empty without one.
  std::string validatorLine;
  // The generator left no input file (files mode); the trial ended there.
  bool inputMissing = false;
  // The output file a program was to write, when it could not be removed
  // before the program started (see ProgramRun::clearError).
  std::string uncleared;
  // What the tool could not do with a file of the trial, and why (the
  // answer of a program renamed aside, what it printed with stdio, the input
  // set aside or opened, an answer that cannot be read, a folder gone, a
  // full disk): the tool's failure (Failure::kToolFault), never a verdict.
  std::string fileFault;
  // The seed the generator was given, when the job passes seeds.
  std::optional<std::uint64_t> seed;
  // The arguments the generator ran with, drawn words drawn and the seed
  // last when passed; empty when it was given none or did not run.
  std::vector<std::string> generatorArguments;
  // The job was stopped before the trial came to its end; nothing else here
  // is to be judged.
  bool stopped = false;
  // The first part that failed, which ended the trial; kNone when none did.
  Role failedPart = Role::kNone;
  Failure failure = Failure::kNone;

  bool Passed() const { return !stopped && failure == Failure::kNone; }

  // The trial ends without a verdict: the job was stopped. Both return
  // false, for the step that ends the trial to return.
  bool MarkStopped() {
    stopped = true;
    return false;
  }
  // The trial ends on the part that failed, and how.
  bool MarkFailed(Role part, Failure how) {
    failedPart = part;
    failure = how;
    return false;
  }
};

inline constexpr std::size_t kCheckerLineBound = 400;

// What a trial needs from the worker that runs it.
class TrialHost {
 public:
  virtual ~TrialHost() = default;
  // Shows the step about to run; false when the job was stopped first.
  virtual bool ShowStatus(const char* status) = 0;
  // Starts the watchdog's tick for a child still running after one period.
  virtual void ArmWatchdog() = 0;
};

// Where and how a trial runs.
struct TrialSetup {
  // The folder the trial runs in, as the tool reaches it; empty for the
  // tool's own current directory. Children run there.
  std::string directory;
  // The job's programs, their copies as the trial's children reach them
  // (from directory): each command line (ProgramSlot::Command) is a program,
  // or an interpreter followed by its script, and its environment. A job
  // always has the generator and programs 1 and 2; the judges are below.
  JobPrograms programs;
  // A folder of the tool's own where the lane keeps its temporaries (a file
  // written whole before it is renamed into place): the lane's folder, or the
  // job's scratch directory with one lane; never a folder of the user's, where
  // any name could be a file of theirs. The trial itself does not use it.
  std::string scratchDirectory;
  std::string outputName;  // relative to directory
  std::string inputName;   // relative to directory; passed to the checker
  CompareOptions comparison;
  // programs[Role::kChecker], when the job has one, judges program 2's
  // answer instead of the comparison. It runs as
  //   checker... <input> <program 2's answer> <program 1's answer>
  // under the same CPU-time limit; exit status 0 accepts, 1 (wrong answer)
  // and 2 (presentation error) are a difference, anything else a failure.
  // On a difference, leave both renamed answers on disk (answersKept).
  bool keepAnswers = false;
  // The limits of every child (child_limits.h). The output limit bounds
  // what the generator and the two programs write into a file, each: what
  // they print with stdio, the file they write (the input, or the output),
  // the capture of their output, or any other. One is over it when the
  // system ended it for a write past it (SIGXFSZ), or when what it printed
  // or its file holds more. With stdio what it printed is then removed (for
  // the generator, the last trial's input file too), so that no file the
  // tool made from its output is left that large; a file it wrote itself is
  // left as it is. Judged after the memory limit and before the others.
  Limits limits;
  // The lane's groups, when the job has them: every child starts in them,
  // its CPU time and peak memory are theirs (of everything it started), and
  // it is judged by the memory limit, when there is one, once reaped. Not
  // owned. Without them a child is counted on its own (ChildExit).
  LaneGroup* group = nullptr;
  // With an interactor: the lane's groups that count the interactor's CPU
  // time (of everything it started) apart from the program's; not owned.
  // Null, or groups that count nothing, where none could be made.
  LaneGroup* interactorGroup = nullptr;
  // Given to the generator as its last argument (in decimal), when set.
  std::optional<std::uint64_t> seed;
  // The trial's seed the generator's drawn arguments are drawn from
  // (DrawnArguments), when it has any; the same as seed when that is passed.
  std::optional<std::uint64_t> drawSeed;
  int input = 0, output = 1, error = 2;  // the children's standard streams
  // Standard streams mode: the generator's standard output becomes the input
  // file; each program reads the input file on its standard input and its
  // standard output becomes the output file. The checker runs as without.
  // A program that printed nothing has no output (kNoOutput), whatever it
  // wrote into the output file; so has a generator that printed nothing,
  // which ends the trial as the generator's failure (its input file is
  // removed: it is not this trial's).
  bool stdio = false;
  // Programs 1 and 2 fail (kRuntimeError) when ended by a signal or with an
  // exit status other than 0, as judges fail them; otherwise how they ended
  // does not count, only their answers. Judged after the limits, before the
  // answer is looked for.
  bool runtimeErrors = false;
  // Files mode: when not empty, each program's standard output goes to this
  // file first, so that the trial learns how much it wrote; it is passed on
  // to `output` once the program has ended.
  std::string stdoutCapture;
  // The input file is in place before the trial (a saved case, a smaller
  // candidate of a failing input): the generator does not run.
  bool inputGiven = false;
  // programs[Role::kValidator], when the job has one, judges the input
  // before the programs run, whether the generator wrote it or it was
  // given. It runs in directory with the input file on
  // its standard input (and under its name there), under the same limits;
  // what it prints is kept as the checker's is (validatorLine). Exit status
  // 0 accepts; any other status ends the trial as Role::kValidator's
  // kRejected, a signal or no start as its kBadExit, a limit as that
  // limit's failure. The input file stays as it is.
  // programs[Role::kInteractor], when the job has one: each program
  // converses with it instead of reading the input and writing an answer
  // (interaction.h). It judges each conversation; no comparison runs, and
  // the checker, when there is one, judges the interactor's two result
  // files in the answers' places once it accepted both. A conversation
  // stalls (Failure::kIdle) after limits.idle.
};

// Runs one trial: the generator (unless the input is given), the validator
// (when the job has one), program 1 and its answer renamed aside (in the
// output file's folder, so that the rename never has to cross file systems),
// program 2 and its answer, the comparison (or the checker), the deletion of
// both answers (kept instead on a difference, when the setup asks).
// It stops at the first part that fails and says which, and however it ends
// no renamed answer is left on disk but those it kept (answersKept). Before
// each step it passes the control's hold gate; a stop ends it at once (with
// every child it started ended and reaped). The worker's thread.
TrialResult RunTrial(const TrialSetup& setup, JobControl& control, WatchedChild& watched,
                     TrialHost& host);

}  // namespace vesk
