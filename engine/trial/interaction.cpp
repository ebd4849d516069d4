// A conversation runs two children at once on the worker's thread, which
// waits on both exits, the lane's wake and the job's stop in one poll, and
// wakes every watchdog tick to read both sides' CPU clocks (and their
// groups'): the limits, and a stall, are found there. With a transcript
// wanted the same poll also carries the bytes between the two, through
// nonblocking pipe ends of the tool's own (transcript_relay.h).
#include "engine/trial/interaction.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

#include "engine/base/file_ops.h"
#include "engine/base/random_source.h"
#include "engine/base/unique_fd.h"
#include "engine/base/whole_files.h"
#include "engine/process/cpu_clock.h"
#include "engine/process/lane_groups.h"
#include "engine/process/pipe_ends.h"
#include "engine/process/process_tree.h"
#include "engine/process/watched_child.h"
#include "engine/trial/job_control.h"
#include "engine/trial/sanitizer_report.h"
#include "engine/trial/transcript_relay.h"

namespace vesk {
namespace {

using Clock = std::chrono::steady_clock;

// How often, at most, the process trees of a side that no group counts are
// looked at for its descendants' CPU time: each look reads every process's
// stat, so not at every check.
constexpr std::chrono::milliseconds kDescendantsLook{250};

// Why the watching of a conversation ended.
enum class End { kBothEnded, kStopped, kProgramCpu, kInteractorCpu, kWall, kStalled };

class Conversation {
 public:
  Conversation(const TrialSetup& setup, JobControl& control, WatchedChild& watched, TrialHost& host,
               TrialResult& result, Role part)
      : setup_(setup),
        control_(control),
        watched_(watched),
        host_(host),
        result_(result),
        part_(part),
        second_(part == Role::kProgram2),
        run_(second_ ? result.program2 : result.program1),
        judge_(second_ ? result.interactor2 : result.interactor1),
        resultName_(second_ ? result.answer2 : result.answer1) {}

  // False when the trial ended here (a failure, or a stop).
  bool Run() {
    if (!host_.ShowStatus(second_ ? "Running Program 2" : "Running Program 1") ||
        !control_.PassGate())
      return result_.MarkStopped();
    // The result file's name is taken at once, so that the other
    // conversation's cannot be the same.
    resultName_ = ScratchName(kAnswerNameBound,
                              [&](const std::string& name) { return IsRegularFile(At(name)); });
    if (!WriteNewFile(At(resultName_), {})) resultName_.clear();
    const bool relay = setup_.keepAnswers;

    // toProgram: the interactor's output; fromProgram: the program's. With
    // a relay each has a second pipe from the tool to the reader.
    Pipe toProgram, fromProgram, toProgramRelayed, fromProgramRelayed;
    if (!MakePipe(toProgram) || !MakePipe(fromProgram) ||
        (relay && (!MakePipe(toProgramRelayed) || !MakePipe(fromProgramRelayed)))) {
      judge_.ran = true;
      judge_.startError = errno;
      return result_.MarkFailed(Role::kInteractor, Failure::kCannotStart);
    }
    Pipe& programReads = relay ? toProgramRelayed : toProgram;
    Pipe& interactorReads = relay ? fromProgramRelayed : fromProgram;

    // The program starts first, and the tool lets go of its ends of the
    // program's pipes before the interactor starts: from the interactor's
    // first write on, the program alone reads what it says. A program that
    // closes its standard input then always makes the interactor's next
    // write break the pipe; with the tool's copy still open for a moment
    // after the program started, a reply or several (however the two were
    // scheduled) went into the pipe unread, and the interactor went on as if
    // the program had read them: it might accept.
    SpawnOptions programOptions;
    programOptions.argv = setup_.programs.Command(part_);
    programOptions.workingDirectory = setup_.directory;
    programOptions.input = programReads.read.get();
    programOptions.output = fromProgram.write.get();
    programOptions.error = setup_.error;
    programOptions.environment = setup_.programs[part_].environment.Block();
    // Its conversation is a pipe, never bounded; any file it writes is.
    BoundChild(setup_.limits, /*boundsFiles=*/true, programOptions);
    if (setup_.group != nullptr) setup_.group->Prepare(programOptions);
    // As for any sanitized program (program_run.cpp): its sanitizers'
    // shadow memory would not fit in a bound of the address space.
    const std::string& sanitizerLog = setup_.programs[part_].sanitizerLog;
    if (!sanitizerLog.empty()) programOptions.addressSpaceBytes = 0;
    startedAt_ = Clock::now();
    ChildHandle program = StartChild(programOptions);
    const pid_t programPid = program.Pid();
    programReads.read.reset();
    fromProgram.write.reset();

    SpawnOptions interactorOptions;
    interactorOptions.argv = setup_.programs.Command(Role::kInteractor);
    interactorOptions.argv.insert(interactorOptions.argv.end(), {setup_.inputName, resultName_});
    interactorOptions.workingDirectory = setup_.directory;
    interactorOptions.input = interactorReads.read.get();
    interactorOptions.output = toProgram.write.get();
    // What it says on standard error is kept aside, and passed on only when
    // it does not accept: an interactor's word on every accepted
    // conversation ("ok 12 guesses") would bury the terminal, as a checker's
    // would. An unnamed file in the trial's folder: nothing of it can stay.
    interactorError_.reset(::open(setup_.directory.empty() ? "." : setup_.directory.c_str(),
                                  O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
    interactorOptions.error = interactorError_ ? interactorError_.get() : setup_.error;
    BoundChild(setup_.limits, /*boundsFiles=*/false, interactorOptions);
    interactorOptions.environment = setup_.programs[Role::kInteractor].environment.Block();
    if (setup_.interactorGroup != nullptr) setup_.interactorGroup->Prepare(interactorOptions);
    // Started even when the program could not be: an interactor that
    // cannot start is told before a program that cannot.
    ChildHandle interactor = StartChild(interactorOptions);
    judge_.ran = true;
    if (!interactor.Started()) {
      judge_.startError = interactor.StartError();
      program.KillAndReap();
      RemoveResult();
      return result_.MarkFailed(Role::kInteractor, Failure::kCannotStart);
    }
    run_.ran = true;
    if (!program.Started()) {
      run_.startError = program.StartError();
      interactor.KillAndReap();
      // As for a program that cannot start otherwise: nothing of the
      // trial's stays.
      RemoveResult();
      if (second_) std::remove(At(result_.answer1).c_str());
      std::remove(At(setup_.inputName).c_str());
      return result_.MarkFailed(part_, Failure::kCannotStart);
    }

    // Only the two children hold the ends they use now, so that each sees
    // the other's end as the end of its input.
    RelayDirection directions[2];
    if (relay) {
      directions[0] = {0, std::move(toProgram.read), std::move(toProgramRelayed.write), {}};
      directions[1] = {1, std::move(fromProgram.read), std::move(fromProgramRelayed.write), {}};
      for (RelayDirection& d : directions) {
        SetNonBlocking(d.from.get());
        SetNonBlocking(d.to.get());
      }
    }
    // Wired straight, the tool keeps the interactor's end of the pipe to the
    // program, never writing to it, until the interactor ends: it then tells
    // whether the program still read it (NoReader), and goes, so that the
    // program sees the end of its input.
    if (!relay) interactorOutput_ = std::move(toProgram.write);
    toProgram = {};
    fromProgram = {};
    toProgramRelayed = {};
    fromProgramRelayed = {};

    End end;
    Transcript transcript;
    {
      const SigpipeBlocked sigpipe;
      end = Watch(program, interactor, relay ? directions : nullptr, transcript);
      interactorOutput_.reset();
      watched_.Disarm();
      if (end != End::kStopped && !control_.PassGate()) end = End::kStopped;
      const bool programExited = end != End::kStopped && program.HasExited();
      const bool interactorExited = end != End::kStopped && interactor.HasExited();
      watched_.Forget();
      if (const auto& exit = program.KillAndReap()) run_.exit = *exit;
      if (!sanitizerLog.empty()) TakeSanitizerReport(sanitizerLog, programPid, run_);
      if (setup_.group != nullptr) setup_.group->Account(run_.exit);
      if (const auto& exit = interactor.KillAndReap()) judge_.exit = *exit;
      if (setup_.interactorGroup != nullptr) setup_.interactorGroup->Account(judge_.exit);
      // Without a group, what the ticks saw of its descendants counts too.
      judge_.exit.cpuMillis = std::max(judge_.exit.cpuMillis, interactorMillis_);
      // What was on its way when they ended belongs to the conversation.
      if (relay) {
        for (RelayDirection& d : directions) {
          d.to.reset();
          d.Read(transcript);
        }
      }
      programExited_ = programExited;
      interactorExited_ = interactorExited;
    }
    if (relay) transcript_ = transcript.Finish();
    if (end == End::kStopped) {
      RemoveResult();
      return result_.MarkStopped();
    }
    const bool passed = Judge(end);
    const bool accepted = interactorExited_ && judge_.exit.exited && judge_.exit.exitStatus == 0;
    if (interactorError_ && !accepted) {
      struct stat st;
      if (::fstat(interactorError_.get(), &st) == 0 && st.st_size > 0)
        PassOnWritten(interactorError_.get(), st.st_size, setup_.error);
    }
    interactorError_.reset();
    return passed;
  }

  const std::string& TranscriptText() const { return transcript_; }

 private:
  std::string At(const std::string& name) const { return ResolvePath(setup_.directory, name); }

  void RemoveResult() {
    if (!resultName_.empty()) std::remove(At(resultName_).c_str());
    resultName_.clear();
  }

  // Waits until both have ended, the job is stopped, or one of them must be
  // ended; relays when directions is not null.
  End Watch(ChildHandle& program, ChildHandle& interactor, RelayDirection* directions,
            Transcript& transcript) {
    watched_.Arm(program, setup_.group);
    const int tickMs = static_cast<int>(kWatchdogTick.count());
    const int checkMs = static_cast<int>(
        std::clamp<std::int64_t>(setup_.limits.idle.count() / 4, 1, kWatchdogTick.count()));
    // A busy descendant of a side no group counts is seen within a quarter
    // of the idle limit, so it never passes for a stall.
    const auto lookEvery = std::chrono::milliseconds(std::clamp<std::int64_t>(
        setup_.limits.idle.count() / 4, checkMs, kDescendantsLook.count()));
    const LaneGroup* const interactorGroup = setup_.interactorGroup;
    const bool grouped[2] = {setup_.group != nullptr && setup_.group->CountsCpu(),
                             interactorGroup != nullptr && interactorGroup->CountsCpu()};
    auto lastCheck = startedAt_;
    auto lastActive = startedAt_;
    auto lastLook = startedAt_;
    std::int64_t programCpu = -2, groupCpu = -2, interactorCpu = -2, interactorGroupCpu = -2;
    // The CPU time of each side's descendants at the last look at the
    // process trees (program, interactor); -1 before the first.
    std::int64_t descendantsCpu[2] = {-1, -1};
    bool hostArmed = false, wakeSeen = false, interactorEndSeen = false;
    std::vector<pollfd> fds;
    for (;;) {
      const bool programDone = program.HasExited();
      const bool interactorDone = interactor.HasExited();
      if (interactorDone && !interactorEndSeen) {
        // Whether its output still had a reader when it ended: a write of
        // its own after the program had stopped reading is what SIGPIPE
        // ended it for.
        interactorEndSeen = true;
        programStoppedReading_ =
            directions != nullptr
                ? directions[0].readerGone || (directions[0].to && NoReader(directions[0].to.get()))
                : interactorOutput_ && NoReader(interactorOutput_.get());
        interactorOutput_.reset();
      }
      if (programDone && interactorDone) return End::kBothEnded;

      fds.clear();
      fds.push_back({control_.StopFd(), POLLIN, 0});
      const int wakeAt = wakeSeen ? -1 : static_cast<int>(fds.size());
      if (!wakeSeen) fds.push_back({watched_.WakeFd(), POLLIN, 0});
      if (!programDone) fds.push_back({program.ExitFd(), POLLIN, 0});
      if (!interactorDone) fds.push_back({interactor.ExitFd(), POLLIN, 0});
      int at[2][2] = {{-1, -1}, {-1, -1}};
      if (directions != nullptr) {
        for (int d = 0; d < 2; ++d) directions[d].Want(fds, at[d][0], at[d][1]);
      }
      const auto now = Clock::now();
      const int untilCheck = static_cast<int>(std::max<std::int64_t>(
          0, checkMs -
                 std::chrono::duration_cast<std::chrono::milliseconds>(now - lastCheck).count()));
      int ready;
      while ((ready = ::poll(fds.data(), fds.size(), untilCheck)) < 0 && errno == EINTR) {}
      if ((fds[0].revents & POLLIN) || control_.Stopped()) return End::kStopped;
      if (wakeAt >= 0 && (fds[wakeAt].revents & POLLIN)) wakeSeen = true;
      if (directions != nullptr) {
        for (int d = 0; d < 2; ++d) directions[d].Move(fds, at[d][0], at[d][1], transcript);
      }

      const auto checkedAt = Clock::now();
      if (checkedAt - lastCheck < std::chrono::milliseconds(checkMs)) continue;
      lastCheck = checkedAt;
      // The watchdog's tick shows the program as waiting and ends it for a
      // halt, as for any program that runs on.
      if (!hostArmed && checkedAt - startedAt_ >= std::chrono::milliseconds(tickMs)) {
        host_.ArmWatchdog();
        hostArmed = true;
      }
      const std::int64_t programNow = programDone ? programCpu : CpuNanos(program.Pid());
      const std::int64_t groupNow =
          grouped[0] && !programDone ? setup_.group->CpuMillisSoFar() : groupCpu;
      const std::int64_t interactorNow =
          interactorDone ? interactorCpu : CpuNanos(interactor.Pid());
      const std::int64_t interactorGroupNow =
          grouped[1] && !interactorDone ? interactorGroup->CpuMillisSoFar() : interactorGroupCpu;
      if (programNow != programCpu || groupNow != groupCpu || interactorNow != interactorCpu ||
          interactorGroupNow != interactorGroupCpu)
        lastActive = checkedAt;
      programCpu = programNow;
      groupCpu = groupNow;
      interactorCpu = interactorNow;
      interactorGroupCpu = interactorGroupNow;

      // The process trees: now and then for the CPU time of what a side
      // without a group started (a script's busy child), and before a stall
      // is called, for anything in either tree that is runnable.
      const bool lookDue = ((!grouped[0] && !programDone) || (!grouped[1] && !interactorDone)) &&
                           checkedAt - lastLook >= lookEvery;
      bool looked = false, runnable = false;
      if (lookDue || checkedAt - lastActive >= setup_.limits.idle) {
        looked = true;
        lastLook = checkedAt;
        const std::vector<TreeUse> trees =
            ReadTreeUse({programDone ? 0 : program.Pid(), interactorDone ? 0 : interactor.Pid()});
        for (int side = 0; side < 2; ++side) {
          const std::int64_t used = trees[side].descendantsNanos;
          if (grouped[side] || used < 0) continue;
          // The first look only sets where the count starts.
          if (descendantsCpu[side] >= 0 && used != descendantsCpu[side]) lastActive = checkedAt;
          descendantsCpu[side] = used;
        }
        runnable = trees[0].runnable || trees[1].runnable;
      }

      if (!programDone && std::max(programCpu / 1'000'000, groupCpu) > setup_.limits.cpuMillis)
        return End::kProgramCpu;
      // The interactor's: everything it started, by its group or by the
      // last look at its tree.
      const std::int64_t treeCpu =
          grouped[1] || descendantsCpu[1] < 0
              ? -1
              : (std::max<std::int64_t>(interactorCpu, 0) + descendantsCpu[1]) / 1'000'000;
      interactorMillis_ = std::max({interactorCpu / 1'000'000, interactorGroupCpu, treeCpu});
      if (!interactorDone && interactorMillis_ > setup_.limits.cpuMillis)
        return End::kInteractorCpu;
      if (setup_.limits.wallSecs > 0 &&
          checkedAt - startedAt_ > std::chrono::seconds(setup_.limits.wallSecs)) {
        programRanOut_ = !programDone;
        return End::kWall;
      }
      if (looked && !runnable && checkedAt - lastActive >= setup_.limits.idle) {
        programStalled_ = !programDone;
        return End::kStalled;
      }
    }
  }

  bool Judge(End end) {
    // The program's limits, as for any program of a trial.
    if (setup_.group != nullptr && setup_.group->WentOver(run_.exit, programExited_)) {
      run_.overMemory = true;
      return result_.MarkFailed(part_, Failure::kOverMemoryLimit);
    }
    if (setup_.limits.outputMiB > 0 && !run_.exit.exited && run_.exit.signal == SIGXFSZ) {
      run_.overOutput = true;
      return result_.MarkFailed(part_, Failure::kOverOutputLimit);
    }
    if (end == End::kProgramCpu || run_.exit.cpuMillis > setup_.limits.cpuMillis) {
      run_.overLimit = true;
      return result_.MarkFailed(part_, Failure::kOverTimeLimit);
    }
    if (end == End::kWall && programRanOut_) {
      run_.overWall = true;
      return result_.MarkFailed(part_, Failure::kOverWallTime);
    }
    if (end == End::kStalled) {
      (programStalled_ ? run_ : judge_).idle = true;
      return result_.MarkFailed(programStalled_ ? part_ : Role::kInteractor, Failure::kIdle);
    }
    // The interactor's own.
    if (end == End::kInteractorCpu || judge_.exit.cpuMillis > setup_.limits.cpuMillis) {
      judge_.overLimit = true;
      return result_.MarkFailed(Role::kInteractor, Failure::kOverTimeLimit);
    }
    if (end == End::kWall) {
      judge_.overWall = true;
      return result_.MarkFailed(Role::kInteractor, Failure::kOverWallTime);
    }
    // A sanitizer's report is the program's fault whatever the interactor
    // then made of the conversation: a program that died of it leaves the
    // interactor rejecting it, or failing itself.
    if (run_.endedBySanitizer) return result_.MarkFailed(part_, Failure::kRuntimeError);
    const ChildExit& verdict = judge_.exit;
    // Ended by SIGPIPE (or a shell that ran it without exec saying so, with
    // 128 + SIGPIPE) once the program had stopped reading its output: the
    // program left, or closed its standard input, before the conversation
    // was over, which is the program's failing, not the interactor's.
    const bool brokenPipe = (!verdict.exited && verdict.signal == SIGPIPE) ||
                            (verdict.exited && verdict.exitStatus == 128 + SIGPIPE);
    const bool rejected =
        (verdict.exited && (verdict.exitStatus == 1 || verdict.exitStatus == 2)) ||
        (brokenPipe && programStoppedReading_);
    if (rejected) return result_.MarkFailed(part_, Failure::kRejected);
    if (!interactorExited_ || !verdict.exited || verdict.exitStatus != 0)
      return result_.MarkFailed(Role::kInteractor, Failure::kBadExit);
    if (setup_.runtimeErrors && !(run_.exit.exited && run_.exit.exitStatus == 0))
      return result_.MarkFailed(part_, Failure::kRuntimeError);
    return true;
  }

  const TrialSetup& setup_;
  JobControl& control_;
  WatchedChild& watched_;
  TrialHost& host_;
  TrialResult& result_;
  const Role part_;
  const bool second_;
  ProgramRun& run_;
  ProgramRun& judge_;
  std::string& resultName_;
  Clock::time_point startedAt_;
  std::string transcript_;
  bool programExited_ = false, interactorExited_ = false;
  // The program no longer read what the interactor wrote when it ended.
  bool programStoppedReading_ = false;
  bool programRanOut_ = false, programStalled_ = false;
  // Wired straight: the interactor's end of the pipe to the program, held
  // until the interactor ends.
  UniqueFd interactorOutput_;
  // What the interactor writes on standard error, until it is judged.
  UniqueFd interactorError_;
  // The interactor's CPU time as the checks last saw it, in ms: with what it
  // started, by its group or its tree.
  std::int64_t interactorMillis_ = 0;
};

}  // namespace

void RunConversations(const TrialSetup& setup, JobControl& control, WatchedChild& watched,
                      TrialHost& host, TrialResult& result,
                      const std::function<bool()>& judgeResults) {
  // Without its hidden data the interactor could only fail, which would
  // blame it for the generator.
  if (result.inputMissing) {
    result.failedPart = Role::kGenerator;
    result.failure = Failure::kNoOutput;
    return;
  }
  Conversation first(setup, control, watched, host, result, Role::kProgram1);
  const bool firstAccepted = first.Run();
  Conversation second(setup, control, watched, host, result, Role::kProgram2);
  const bool secondAccepted = firstAccepted && second.Run();
  if (secondAccepted) judgeResults();
  const auto at = [&](const std::string& name) { return ResolvePath(setup.directory, name); };
  // Rejected by the interactor, or by the checker that read its results.
  const bool rejected = !result.stopped && (result.failure == Failure::kRejected ||
                                            result.failure == Failure::kDifference);
  if (rejected && setup.keepAnswers) {
    // The result files and the transcripts of the trial that ends the job.
    const std::pair<const Conversation*, std::string*> transcripts[] = {
        {&first, &result.transcript1}, {firstAccepted ? &second : nullptr, &result.transcript2}};
    for (const auto& [conversation, name] : transcripts) {
      if (conversation == nullptr) continue;
      *name = ScratchName(kAnswerNameBound,
                          [&](const std::string& taken) { return IsRegularFile(at(taken)); });
      if (!WriteNewFile(at(*name), conversation->TranscriptText())) name->clear();
    }
    result.answersKept = true;
    return;
  }
  for (std::string* name : {&result.answer1, &result.answer2}) {
    if (!name->empty()) std::remove(at(*name).c_str());
  }
}

}  // namespace vesk
