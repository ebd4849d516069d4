#include "engine/trial/trial.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "engine/base/file_ops.h"
#include "engine/base/unique_fd.h"
#include "engine/base/whole_files.h"
#include "engine/process/spawn_options.h"
#include "engine/trial/drawn_arguments.h"
#include "engine/trial/interaction.h"
#include "engine/trial/job_control.h"
#include "engine/trial/outcome.h"
#include "engine/trial/program_run.h"
#include "engine/trial/trial_files.h"

namespace vesk {
namespace {

// How long the worker pauses between attempts to delete an answer that will
// not go away, so that retrying costs no CPU to speak of.
constexpr std::chrono::milliseconds kDeleteRetryPause{20};

// The first line of the file at path, without its line end, cut at
// kCheckerLineBound bytes; empty when it cannot be read.
std::string FirstLine(const std::string& path) {
  std::string text = ReadFirstBytes(path, kCheckerLineBound);
  if (const auto end = text.find('\n'); end != std::string::npos) text.resize(end);
  if (!text.empty() && text.back() == '\r') text.pop_back();
  return text;
}

class Trial {
 public:
  Trial(const TrialSetup& setup, JobControl& control, WatchedChild& watched, TrialHost& host)
      : setup_(setup), control_(control), watched_(watched), host_(host) {}

  TrialResult Run() {
    RunSteps();
    // However the trial ended (a program failed, the job was stopped), no
    // answer renamed aside outlives it unless it was kept; one that passed
    // deleted its answers already.
    if (!result_.Passed() && !result_.answersKept) DeleteAnswers();
    return result_;
  }

 private:
  void RunSteps() {
    const ProgramSlot& slot = setup_.programs[Role::kGenerator];
    std::vector<std::string> generator = slot.interpreter;
    generator.push_back(slot.copy);
    if (!setup_.inputGiven) {
      result_.generatorArguments =
          setup_.drawSeed ? DrawnArguments(slot.arguments, *setup_.drawSeed) : slot.arguments;
      if (setup_.seed) {
        result_.seed = setup_.seed;
        result_.generatorArguments.push_back(std::to_string(*setup_.seed));
      }
      generator.insert(generator.end(), result_.generatorArguments.begin(),
                       result_.generatorArguments.end());
    }
    if (!setup_.inputGiven && !Generate(std::move(generator))) return;
    if (!ValidateInput()) return;
    if (setup_.programs.Has(Role::kInteractor)) {
      RunConversations(setup_, control_, watched_, host_, result_,
                       [this] { return CheckResults(); });
      return;
    }
    if (!RunProgram(running_, "Running Program 1", setup_.programs.Command(Role::kProgram1),
                    Role::kProgram1, result_.program1) ||
        !TakeAnswer(Role::kProgram1, result_.answer1) ||
        !RunProgram(running_, "Running Program 2", setup_.programs.Command(Role::kProgram2),
                    Role::kProgram2, result_.program2) ||
        !TakeAnswer(Role::kProgram2, result_.answer2))
      return;

    const bool checked = setup_.programs.Has(Role::kChecker);
    const bool judged = checked ? Check() : Compare();
    if (!judged && (result_.stopped || result_.failure == Failure::kToolFault)) return;
    const bool differ =
        result_.failure == Failure::kNone && result_.verdict != CompareResult::kSame;
    // Answers cut short by a full disk differ through no fault of a program.
    const Role judge = checked ? Role::kChecker : Role::kComparison;
    if (differ && !files_.DiskHasRoom(judge, setup_.outputName, "an answer may be cut short"))
      return;

    if (differ && setup_.keepAnswers) {
      result_.answersKept = true;
    } else if (!host_.ShowStatus("Deleting Temp Files") || !DeleteUntilGone(result_.answer1) ||
               !DeleteUntilGone(result_.answer2)) {
      result_.MarkStopped();
      return;
    }
    if (differ) result_.MarkFailed(judge, Failure::kDifference);
  }

  std::string At(const std::string& name) const { return files_.At(name); }

  // The comparison of the two answers; false when the job was stopped.
  bool Compare() {
    if (!host_.ShowStatus("Comparing Difference") || !control_.PassGate())
      return result_.MarkStopped();
    result_.verdict = CompareOutputs(At(result_.answer1), At(result_.answer2), setup_.comparison,
                                     &control_.StopFlag());
    // Only a stop cancels a comparison: no verdict, not a difference.
    if (result_.verdict == CompareResult::kCancelled) return result_.MarkStopped();
    // An answer the tool cannot read says nothing of the programs.
    if (result_.verdict == CompareResult::kUnreadable) {
      std::string what = "an answer could not be read";
      const std::pair<const std::string*, const char*> answers[] = {
          {&result_.answer1, "program 1's answer"}, {&result_.answer2, "program 2's answer"}};
      for (const auto& [name, whose] : answers) {
        if (const int error = ReadError(At(*name)); error != 0) {
          what = std::string(whose) + " (" + setup_.outputName + ", set aside as " + *name +
                 ") cannot be read: " + std::strerror(error);
          break;
        }
      }
      result_.fileFault = std::move(what);
      return result_.MarkFailed(Role::kComparison, Failure::kToolFault);
    }
    return true;
  }

  // Removes both answers of the trial, as far as they go, when the trial
  // ends without keeping them.
  void DeleteAnswers() {
    for (const std::string* name : {&result_.answer1, &result_.answer2}) {
      if (!name->empty()) std::remove(At(*name).c_str());
    }
  }

  // The generator's step: it is to write this trial's input. In files mode
  // whatever the input file held before (an input of the user's, or of the
  // last trial) is first set aside, so that no program ever runs on an
  // input the generator did not write in this trial; it is put back when
  // the generator wrote none, and removed when it did. False when the trial
  // ended (the generator failed, left no input, or the tool failed on the
  // file) or the job was stopped.
  bool Generate(std::vector<std::string> argv) {
    if (setup_.stdio)
      return RunProgram(running_, "Running Generator", std::move(argv), Role::kGenerator,
                        result_.generator);
    std::string before;
    if (!SetInputAside(before)) return false;
    const bool finished = RunProgram(running_, "Running Generator", std::move(argv),
                                     Role::kGenerator, result_.generator);
    const bool wrote = IsRegularFile(At(setup_.inputName));
    if (!before.empty()) {
      if (wrote || result_.failure == Failure::kToolFault) {
        std::remove(At(before).c_str());
      } else if (::rename(At(before).c_str(), At(setup_.inputName).c_str()) != 0) {
        const int error = errno;
        result_.fileFault = setup_.inputName + " was set aside as " + before +
                            " and could not be put back: " + std::strerror(error);
        return result_.MarkFailed(Role::kGenerator, Failure::kToolFault);
      }
    }
    if (!finished) return false;
    if (wrote) return true;
    result_.inputMissing = true;
    if (!files_.FolderIsThere(Role::kGenerator, "the generator") ||
        !files_.DiskHasRoom(Role::kGenerator, setup_.inputName,
                            "the generator could not write the input"))
      return false;
    return result_.MarkFailed(Role::kGenerator, Failure::kNoOutput);
  }

  // Moves the input file (a file, or a link: the name, not what it leads
  // to) to a fresh name beside it, named in before; nothing to do when there
  // is none. A folder in the way is left: the generator cannot write there.
  bool SetInputAside(std::string& before) {
    const std::string path = At(setup_.inputName);
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !(S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)))
      return true;
    std::string aside = files_.FreshNameBeside(setup_.inputName);
    if (::rename(path.c_str(), At(aside).c_str()) != 0) {
      const int error = errno;
      result_.fileFault =
          setup_.inputName + " could not be set aside as " + aside + ": " + std::strerror(error);
      return result_.MarkFailed(Role::kGenerator, Failure::kToolFault);
    }
    before = std::move(aside);
    return true;
  }

  // Why the file at path cannot be read to its end: an errno, or 0 when it
  // can.
  static int ReadError(const std::string& path) {
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return errno;
    char buffer[1 << 16];
    for (;;) {
      const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
      if (got == 0) return 0;
      if (got < 0 && errno != EINTR) return errno;
    }
  }

  // Runs a program that judges (the checker, the validator) with its
  // standard output and standard error going to files of their own in the
  // trial's folder. The first line of its output is kept in line, or of its
  // standard error when it printed nothing (as judges that write their
  // verdict there do). Otherwise what it wrote to standard error is passed
  // on, only when it did not accept (exit status 0), so that its word on
  // every sound trial stays out of the way. False when the job was stopped
  // or the program failed in a way RunProgram judges (a limit, no start).
  bool RunJudge(const char* status, std::vector<std::string> argv, Role part, ProgramRun& run,
                std::string& line) {
    auto [capture, output] = files_.CaptureFile();
    auto [errorCapture, error] = files_.CaptureFile();
    const bool finished =
        RunProgram(running_, status, std::move(argv), part, run,
                   output ? output.get() : kNullDevice, error ? error.get() : setup_.error);
    output.reset();
    line = FirstLine(At(capture));
    const bool saidOnError = line.empty();
    if (saidOnError) line = FirstLine(At(errorCapture));
    std::remove(At(capture).c_str());
    const bool accepted = finished && Exited(run) && run.exit.exitStatus == 0;
    if (error && !saidOnError && !accepted) {
      struct stat st;
      if (::fstat(error.get(), &st) == 0 && st.st_size > 0)
        PassOnWritten(error.get(), st.st_size, setup_.error);
    }
    error.reset();
    std::remove(At(errorCapture).c_str());
    return finished;
  }

  static bool Exited(const ProgramRun& run) { return run.startError == 0 && run.exit.exited; }

  // The checker's judgement of program 2's answer (see RunJudge). False
  // when the job was stopped or the checker failed.
  bool Check() {
    std::vector<std::string> argv = setup_.programs.Command(Role::kChecker);
    argv.insert(argv.end(), {setup_.inputName, result_.answer2, result_.answer1});
    if (!RunJudge("Running Checker", std::move(argv), Role::kChecker, result_.checker,
                  result_.checkerLine))
      return false;
    const ProgramRun& run = result_.checker;
    const bool exited = Exited(run);
    if (exited && run.exit.exitStatus == 0) {
      result_.verdict = CompareResult::kSame;
    } else if (exited && (run.exit.exitStatus == 1 || run.exit.exitStatus == 2)) {
      result_.verdict = CompareResult::kDifferent;
    } else {
      return result_.MarkFailed(Role::kChecker, Failure::kBadExit);
    }
    return true;
  }

  // With an interactor that accepted both conversations: the checker's
  // judgement of its result files, in the answers' places; true when there
  // is no checker or it accepts.
  bool CheckResults() {
    if (!setup_.programs.Has(Role::kChecker)) return true;
    if (!Check()) return false;
    if (result_.verdict == CompareResult::kSame) return true;
    return result_.MarkFailed(Role::kChecker, Failure::kDifference);
  }

  // The validator's judgement of the input, whether the generator wrote it
  // or it was given (see RunJudge); true when there is none or it accepts.
  // One that exited with another status rejected the input; one ended by a
  // signal gave no verdict. The input file is left as it is either way:
  // the job keeps it as its failing case.
  bool ValidateInput() {
    if (!setup_.programs.Has(Role::kValidator)) return true;
    if (!RunJudge("Running Validator", setup_.programs.Command(Role::kValidator), Role::kValidator,
                  result_.validator, result_.validatorLine))
      return false;
    const ProgramRun& run = result_.validator;
    if (!Exited(run)) return result_.MarkFailed(Role::kValidator, Failure::kBadExit);
    if (run.exit.exitStatus != 0) return result_.MarkFailed(Role::kValidator, Failure::kRejected);
    return true;
  }
  // Renames the program's answer aside, or fails the trial when there is
  // none; false when the trial ended or the job was stopped.
  bool TakeAnswer(Role part, std::string& renamedTo) {
    if (!control_.PassGate()) return result_.MarkStopped();
    if (!IsRegularFile(At(setup_.outputName))) {
      const char* who = part == Role::kProgram1 ? "program 1" : "program 2";
      if (!files_.FolderIsThere(part, who) ||
          !files_.DiskHasRoom(part, setup_.outputName, "the program could not write its answer"))
        return false;
      return result_.MarkFailed(part, Failure::kNoOutput);
    }
    std::string aside = files_.FreshNameBeside(setup_.outputName);
    if (!control_.PassGate()) return result_.MarkStopped();
    // A failed rename would leave nothing under the new name, and an answer
    // that cannot be opened compares as different: a false difference.
    if (std::rename(At(setup_.outputName).c_str(), At(aside).c_str()) != 0) {
      const int error = errno;
      return files_.FileFault(part, setup_.outputName + " could not be renamed aside to " + aside,
                              error);
    }
    renamedTo = std::move(aside);
    return true;
  }

  bool DeleteUntilGone(const std::string& name) {
    const std::string path = At(name);
    while (IsRegularFile(path)) {
      if (!control_.PassGate()) return false;
      if (std::remove(path.c_str()) != 0 && !control_.PauseFor(kDeleteRetryPause)) return false;
    }
    return true;
  }

  const TrialSetup& setup_;
  JobControl& control_;
  WatchedChild& watched_;
  TrialHost& host_;
  TrialResult result_;
  TrialFiles files_{setup_, result_};
  const RunningTrial running_{setup_, control_, watched_, host_, files_, result_};
};

}  // namespace

TrialResult RunTrial(const TrialSetup& setup, JobControl& control, WatchedChild& watched,
                     TrialHost& host) {
  return Trial(setup, control, watched, host).Run();
}

}  // namespace vesk
