#include "engine/trial.h"

#include <poll.h>

#include <cerrno>
#include <cstdio>
#include <iterator>

#include "engine/file_ops.h"
#include "engine/job_control.h"
#include "engine/job_record.h"
#include "engine/outcome.h"
#include "engine/random_source.h"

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
};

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
 public:
  Trial(const TrialSetup& setup, JobControl& control, WatchedChild& watched, TrialHost& host)
      : setup_(setup), control_(control), watched_(watched), host_(host) {}

  TrialResult Run() {
    if (!RunProgram("Running Generator", setup_.generator, Role::kGenerator,
                    result_.generator) ||
        !RunProgram("Running Program 1", setup_.program1, Role::kProgram1, result_.program1) ||
        !TakeAnswer(Role::kProgram1, result_.answer1) ||
        !RunProgram("Running Program 2", setup_.program2, Role::kProgram2, result_.program2) ||
        !TakeAnswer(Role::kProgram2, result_.answer2))
      return result_;

    if (!host_.ShowStatus("Comparing Difference") || !control_.PassGate()) {
      Stopped();
      return result_;
    }
    result_.verdict = CompareOutputs(At(result_.answer1), At(result_.answer2),
                                     setup_.ignoreSpaces, &control_.StopFlag());
    // Only a stop cancels a comparison: no verdict, not a difference.
    if (result_.verdict == kCancelled) {
      Stopped();
      return result_;
    }

    if (!host_.ShowStatus("Deleting Temp Files") || !DeleteUntilGone(result_.answer1) ||
        !DeleteUntilGone(result_.answer2)) {
      Stopped();
      return result_;
    }
    if (result_.verdict != kSame) Fail(Role::kComparison, Failure::kDifference);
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

  // Shows the step and runs the program; false when the trial ended (the
  // program went over its limit) or the job was stopped.
  bool RunProgram(const char* status, const std::string& path, Role part, ProgramRun& run) {
    if (!host_.ShowStatus(status) || !control_.PassGate()) return Stopped();
    SpawnOptions options;
    options.argv = {path};
    options.workingDirectory = setup_.directory;
    options.input = setup_.input;
    options.output = setup_.output;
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

TrialResult RunTrial(const TrialSetup& setup, JobControl& control, WatchedChild& watched,
                     TrialHost& host) {
  return Trial(setup, control, watched, host).Run();
}

}  // namespace vesk
