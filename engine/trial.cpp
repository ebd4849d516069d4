#include "engine/trial.h"

#include <fcntl.h>
#include <poll.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <vector>

#include "engine/file_ops.h"
#include "engine/job_control.h"
#include "engine/job_record.h"
#include "engine/outcome.h"
#include "engine/random_source.h"
#include "engine/unique_fd.h"

namespace vesk {
namespace {

// How long the worker pauses between attempts to delete an answer that will
// not go away, so that retrying costs no CPU to speak of.
constexpr std::chrono::milliseconds kDeleteRetryPause{20};

struct OutcomeRow {
  Role part;
  Failure failure;
  std::int32_t outcome;
};

constexpr OutcomeRow kOutcomes[] = {
    {Role::kGenerator, Failure::kOverTimeLimit, ocGenTimeLimit},
    {Role::kProgram1, Failure::kOverTimeLimit, ocProg1TimeLimit},
    {Role::kProgram1, Failure::kNoOutput, ocProg1NoOutput},
    {Role::kProgram2, Failure::kOverTimeLimit, ocProg2TimeLimit},
    {Role::kProgram2, Failure::kNoOutput, ocProg2NoOutput},
    {Role::kComparison, Failure::kDifference, ocDifference},
    {Role::kChecker, Failure::kDifference, ocDifference},
    {Role::kChecker, Failure::kOverTimeLimit, ocCheckerFailed},
    {Role::kChecker, Failure::kBadExit, ocCheckerFailed},
};

// The first line of the file at path, without its line end, cut at
// kCheckerLineBound bytes; empty when it cannot be read.
std::string FirstLine(const std::string& path) {
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return {};
  std::string text(kCheckerLineBound, '\0');
  std::size_t got = 0;
  while (got < text.size()) {
    const ssize_t n = ::read(fd.get(), text.data() + got, text.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  text.resize(got);
  if (const auto end = text.find('\n'); end != std::string::npos) text.resize(end);
  if (!text.empty() && text.back() == '\r') text.pop_back();
  return text;
}

// Blocks until the child's exit descriptor, the lane's wake or the job's stop
// is readable, for at most timeoutMs (-1: no limit). False when the time ran
// out. Any error other than an interrupt ends the wait too; the caller judges
// from state.
bool WaitForExitOrWake(int exitFd, int wakeFd, int stopFd, int timeoutMs) {
  pollfd fds[3] = {{exitFd, POLLIN, 0}, {wakeFd, POLLIN, 0}, {stopFd, POLLIN, 0}};
  int ready;
  while ((ready = ::poll(fds, std::size(fds), timeoutMs)) < 0 && errno == EINTR) {
  }
  return ready != 0;
}

class Trial {
  // RunProgram's default: the child writes where the setup says.
  static constexpr int kSetupOutput = -100;

 public:
  Trial(const TrialSetup& setup, JobControl& control, WatchedChild& watched, TrialHost& host)
      : setup_(setup), control_(control), watched_(watched), host_(host) {}

  TrialResult Run() {
    if (!RunProgram("Running Generator", {setup_.generator}, Role::kGenerator,
                    result_.generator) ||
        !RunProgram("Running Program 1", {setup_.program1}, Role::kProgram1, result_.program1) ||
        !TakeAnswer(Role::kProgram1, result_.answer1) ||
        !RunProgram("Running Program 2", {setup_.program2}, Role::kProgram2, result_.program2) ||
        !TakeAnswer(Role::kProgram2, result_.answer2))
      return result_;

    const bool judged = setup_.checker.empty() ? Compare() : Check();
    if (!judged && result_.stopped) return result_;
    const bool differ = result_.failure == Failure::kNone && result_.verdict != kSame;

    if (differ && setup_.keepAnswers) {
      result_.answersKept = true;
    } else if (!host_.ShowStatus("Deleting Temp Files") || !DeleteUntilGone(result_.answer1) ||
               !DeleteUntilGone(result_.answer2)) {
      Stopped();
      return result_;
    }
    if (differ) {
      Fail(setup_.checker.empty() ? Role::kComparison : Role::kChecker, Failure::kDifference);
    }
    return result_;
  }

 private:
  std::string At(const std::string& name) const { return ResolvePath(setup_.directory, name); }

  // The job was stopped: the trial ends without a verdict.
  bool Stopped() {
    result_.stopped = true;
    return false;
  }

  bool Fail(Role part, Failure failure) {
    result_.failedPart = part;
    result_.failure = failure;
    return false;
  }

  // The comparison of the two answers; false when the job was stopped.
  bool Compare() {
    if (!host_.ShowStatus("Comparing Difference") || !control_.PassGate()) return Stopped();
    result_.verdict = CompareOutputs(At(result_.answer1), At(result_.answer2), setup_.comparison,
                                     &control_.StopFlag());
    // Only a stop cancels a comparison: no verdict, not a difference.
    if (result_.verdict == kCancelled) return Stopped();
    return true;
  }

  // The checker's judgement of program 2's answer. Its standard output goes
  // to a file of its own in the trial's folder, of which the first line is
  // kept. False when the job was stopped or the checker failed.
  bool Check() {
    const std::string capture = ScratchName(
        kAnswerNameBound, [&](const std::string& name) { return IsRegularFile(At(name)); });
    UniqueFd output(
        ::open(At(capture).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    const bool finished = RunProgram(
        "Running Checker", {setup_.checker, setup_.inputName, result_.answer2, result_.answer1},
        Role::kChecker, result_.checker, output ? output.get() : kNullDevice);
    output.reset();
    result_.checkerLine = FirstLine(At(capture));
    std::remove(At(capture).c_str());
    if (!finished) return false;

    const ProgramRun& run = result_.checker;
    const bool exited = run.startError == 0 && run.exit.exited;
    if (exited && run.exit.exitStatus == 0) {
      result_.verdict = kSame;
    } else if (exited && (run.exit.exitStatus == 1 || run.exit.exitStatus == 2)) {
      result_.verdict = kDifferent;
    } else {
      return Fail(Role::kChecker, Failure::kBadExit);
    }
    return true;
  }

  // Shows the step and runs the program with the arguments given (argv[0]
  // is its path); false when the trial ended (the program went over its
  // limit) or the job was stopped. output: the child's standard output, when
  // not the setup's.
  bool RunProgram(const char* status, std::vector<std::string> argv, Role part, ProgramRun& run,
                  int output = kSetupOutput) {
    if (!host_.ShowStatus(status) || !control_.PassGate()) return Stopped();
    SpawnOptions options;
    options.argv = std::move(argv);
    options.workingDirectory = setup_.directory;
    options.input = setup_.input;
    options.output = output == kSetupOutput ? setup_.output : output;
    options.error = setup_.error;
    ChildHandle child = RunHidden(options);
    run.ran = true;
    // A program the system refused to start has, in effect, crashed at once.
    if (!child.Started()) {
      run.startError = child.StartError();
      return true;
    }

    watched_.Arm(child);
    // The host's watchdog is armed only for a child still running after one
    // tick period. Within that period a tick could only have found the child
    // exited, which the wait on its exit sees at once, since no child can use
    // a whole second of CPU time in 50 ms; most children of a stress test end
    // sooner, and so cost the host's thread nothing.
    const int tickMs = static_cast<int>(kWatchdogTick.count());
    if (!control_.Stopped() &&
        !WaitForExitOrWake(child.ExitFd(), watched_.WakeFd(), control_.StopFd(), tickMs)) {
      host_.ArmWatchdog();
      WaitForExitOrWake(child.ExitFd(), watched_.WakeFd(), control_.StopFd(), -1);
    }
    watched_.Disarm();
    // While held, the child keeps its state; it is judged only on release.
    const bool stopped = !control_.PassGate();
    const bool exited = !stopped && child.HasExited();
    watched_.Forget();
    if (const auto& exit = child.KillAndReap()) run.exit = *exit;
    if (stopped) return Stopped();
    if (!exited) {
      run.overLimit = true;
      return Fail(part, Failure::kOverTimeLimit);
    }
    return true;
  }

  // Renames the program's answer aside, or fails the trial when there is
  // none; false when the trial ended or the job was stopped.
  bool TakeAnswer(Role part, std::string& renamedTo) {
    if (!control_.PassGate()) return Stopped();
    if (!IsRegularFile(At(setup_.outputName))) return Fail(part, Failure::kNoOutput);
    renamedTo = ScratchName(kAnswerNameBound,
                            [&](const std::string& name) { return IsRegularFile(At(name)); });
    if (!control_.PassGate()) return Stopped();
    // A failed rename leaves nothing under the new name; the comparison then
    // cannot open it and the trial counts as a disagreement.
    std::rename(At(setup_.outputName).c_str(), At(renamedTo).c_str());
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
};

}  // namespace

std::int32_t OutcomeFor(Role part, Failure failure) {
  for (const OutcomeRow& row : kOutcomes) {
    if (row.part == part && row.failure == failure) return row.outcome;
  }
  return ocNone;
}

std::string AbnormalEnd(const std::string& who, const ProgramRun& run, bool sayOverLimit) {
  if (!run.ran) return {};
  if (run.startError != 0) return who + " could not be started: " + std::strerror(run.startError);
  if (run.overLimit) return sayOverLimit ? who + " went over its time limit" : std::string();
  if (run.exit.exited) {
    if (run.exit.exitStatus == 0) return {};
    return who + " exited with status " + std::to_string(run.exit.exitStatus);
  }
  return who + " was ended by signal " + std::to_string(run.exit.signal) + " (" +
         ::strsignal(run.exit.signal) + ")";
}

TrialResult RunTrial(const TrialSetup& setup, JobControl& control, WatchedChild& watched,
                     TrialHost& host) {
  return Trial(setup, control, watched, host).Run();
}

}  // namespace vesk
