// The trial loop.
//
// Each lane of a job has one worker thread; the host's thread (a window's UI
// thread, or a terminal's loop) runs everything else. A worker takes the
// number of the next trial, shows it, and runs the trial (trial.cpp):
//   1. the generator, which writes the input file;
//   2. program 1, whose output file is then renamed aside to a fresh
//      seven-digit name;
//   3. the same for program 2;
//   4. the comparison of the two renamed answers, then their deletion.
// Each child is started, the lane waits for its exit, and the host's watchdog
// is armed for a child still running after one tick; the watchdog wakes the
// lane when the child goes over its CPU-time limit. The trial reports what
// happened; the worker goes on while trials pass, and otherwise ends the job
// with the outcome the trial's failure maps to (OutcomeFor).
//
// Every display update is handed to the host's thread and, with one lane
// and a host that asks for it, waited for. Every wait can be ended by a
// stop, and every step first passes the hold gate, so
// "Pause" holds every lane at once and "Halt" ends them from any wait. The
// first of a lane's own end and a halt decides the outcome; it stops every
// other lane. Once the host has been asked to close, a worker touches neither
// the host nor the record.
#include "engine/trial_loop.h"

#include <memory>

#include "engine/file_ops.h"
#include "engine/job.h"
#include "engine/job_host.h"
#include "engine/kept_answers.h"
#include "engine/lane.h"
#include "engine/lane_files.h"
#include "engine/replay_cases.h"
#include "engine/shrink_stage.h"

namespace vesk {

TCompare::TCompare(JobHost& window, Job& job, Lane& lane)
    : Window(&window), job_(job), lane_(lane) {
  const JobRecord& record = job.Record;
  setup_.directory = lane.directory;
  setup_.outputName = record.OutputName;
  setup_.comparison = JobComparison(record);
  setup_.timeLimitSecs = record.TimeLimitSecs;
  setup_.wallLimitSecs = record.WallLimitSecs;
  setup_.group = lane.group;
  setup_.input = record.Streams.input;
  setup_.output = record.Streams.output;
  setup_.error = record.Streams.error;
  // The copies' paths resolve against the host's working directory; a lane
  // of its own runs elsewhere, so it needs them whole.
  const auto program = [&](const std::string& path) {
    if (record.Lanes <= 1) return path;
    return AbsolutePath(ResolvePath(window.WorkingDirectory(), path));
  };
  const auto command = [&](const std::vector<std::string>& interpreter, const std::string& path) {
    std::vector<std::string> argv = interpreter;
    argv.push_back(program(path));
    return argv;
  };
  setup_.generator = command(record.GenCommand, record.GenExe);
  setup_.program1 = command(record.Prog1Command, record.Prog1Exe);
  setup_.program2 = command(record.Prog2Command, record.Prog2Exe);
  setup_.stdio = record.Stdio;
  if (!record.CaptureDir.empty()) {
    setup_.stdoutCapture =
        ResolvePath(window.WorkingDirectory(), StdoutCaptureName(record.CaptureDir, lane.index));
  }
  // Beyond the classic job: a checker, and answers kept on a difference.
  if (!record.CheckerExe.empty()) setup_.checker = command(record.CheckerCommand, record.CheckerExe);
  setup_.inputName = record.InputName;
  setup_.keepAnswers = record.KeepAnswers;
  thread_ = std::thread([this] {
    RunTrials();
    job_.LaneDone();
  });
}

TCompare::~TCompare() {
  job_.Stop();
  if (thread_.joinable()) thread_.join();
}

void TCompare::RunTrials() {
  JobRecord& record = job_.Record;
  JobControl& control = job_.Control;
  if (lane_.index == 0) record.WorkerHandle = std::this_thread::get_id();

  for (;;) {
    if (!control.PassGate()) return;
    std::int32_t trial = 0;
    if (!ClaimTrial(trial)) return LeaveAfterLastTrial();
    if (!ShowCount(trial)) return;

    // Trial k's seed is the same whichever lane runs it, so that one trial
    // can be run again alone.
    if (record.SeedArg) setup_.seed = TrialSeed(record.Seed.value_or(0), trial);
    // Saved cases come first (each with its input given), then random trials.
    TrialSetup replay;
    const bool replaying =
        !record.ReplayInputs.empty() && TakeReplay(record, control, setup_, replay);
    if (!replaying && !record.ReplayInputs.empty() && !WaitForReplays(record, control)) return;
    const TrialResult result = RunTrial(replaying ? replay : setup_, control, lane_.child, *this);
    if (replaying) FinishReplay(record, control);
    if (result.stopped) return;
    record.Costs.Add(result);
    ++record.FinishedTrials;
    if (!result.Passed()) {
      const std::int32_t outcome = OutcomeFor(result.failedPart, result.failure);
      return EndJob(outcome, outcome == ocDifference ? "Terminating" : nullptr, &result);
    }
  }
}

bool TCompare::ClaimTrial(std::int32_t& number) {
  std::atomic<std::int32_t>& count = job_.Record.TrialCount;
  const std::int32_t bound = job_.Record.MaxTrials;
  std::int32_t current = count.load();
  do {
    if (bound > 0 && current >= bound) return false;
  } while (!count.compare_exchange_weak(current, current + 1));
  number = current + 1;
  return true;
}

void TCompare::LeaveAfterLastTrial() {
  if (!job_.LeaveLane()) return;
  // Every lane has run its last trial and none failed.
  if (job_.Control.Stopped() || !job_.Control.ClaimEnd()) return;
  job_.Record.TrialBoundReached = true;
  Synchronize([host = Window] { host->terminateform(); });
}

bool TCompare::ShowCount(std::int32_t trial) {
  return Show([host = Window, trial] { host->ShowCount(trial); });
}

bool TCompare::ShowStatus(const char* status) {
  return Show([host = Window, text = std::string(status)] { host->ShowStatus(text); });
}

// One lane waits until each display update has run, unless its host draws
// the latest by itself (AwaitsDisplayUpdates). Several lanes only post
// theirs: waiting in turn for one host thread would make the lanes take
// turns instead of running side by side.
bool TCompare::Show(std::function<void()> call) {
  if (job_.Record.Lanes <= 1 && Window->AwaitsDisplayUpdates())
    return Synchronize(std::move(call));
  if (job_.Control.Stopped()) return false;
  Window->PostDisplayUpdate(std::move(call));
  return true;
}

void TCompare::ArmWatchdog() { Window->ArmWatchdog(); }

ShrinkLane TCompare::ShrinkLaneOf() {
  // The search's sizes are shown without waiting for the host's thread, as
  // several lanes show their steps.
  ShrinkLane lane{
      job_.Record,
      job_.Control,
      lane_.child,
      setup_,
      Window->WorkingDirectory(),
      [this] { ArmWatchdog(); },
      [host = Window] { host->PostToHostThread([host] { host->ShowStatus(kShrinkingStatus); }); },
      {}};
  // The other lanes try candidates too, once their workers have left them.
  if (job_.LaneCount() > 1 && job_.WaitForOtherLanes()) {
    for (std::int32_t index = 0; index < job_.LaneCount(); ++index) {
      Lane& other = job_.LaneAt(index);
      if (index == lane_.index) continue;
      TrialSetup setup = setup_;
      setup.directory = other.directory;
      // Its own groups: two candidates at once must not share one count.
      setup.group = other.group;
      if (!setup_.stdoutCapture.empty()) {
        setup.stdoutCapture = ResolvePath(Window->WorkingDirectory(),
                                          StdoutCaptureName(job_.Record.CaptureDir, index));
      }
      lane.others.push_back({&other.child, std::move(setup)});
    }
  }
  return lane;
}

bool TCompare::Synchronize(std::function<void()> call) {
  struct Handover {
    bool done = false;
    bool cancelled = false;
  };
  JobControl& control = job_.Control;
  auto handover = std::make_shared<Handover>();
  Window->PostToHostThread([handover, &control, call = std::move(call)] {
    bool cancelled = false;
    control.Notify([&] { cancelled = handover->cancelled; });
    if (cancelled) return;
    call();
    control.Notify([&] { handover->done = true; });
  });
  if (control.WaitUntil([&] { return handover->done; })) return true;
  // Stopped: if the call has not begun, it never will.
  control.Notify([&] { handover->cancelled = true; });
  return false;
}

void TCompare::EndJob(std::int32_t outcome, const char* lastStatus, const TrialResult* trial) {
  if (job_.Control.Stopped() || !job_.Control.ClaimEnd()) {
    if (trial != nullptr) DropKeptAnswers(*trial, setup_.directory);
    return;
  }
  job_.Record.FailingLane = lane_.index;
  job_.Record.Outcome = outcome;
  TrialResult shrunk;
  if (trial != nullptr && ShrinkApplies(job_.Record, outcome)) {
    job_.EndRunningChildren();
    shrunk = ShrinkFailingInput(ShrinkLaneOf(), *trial);
    // The shrunk input comes from the failing trial's: the seed still names
    // the trial that found it.
    shrunk.seed = trial->seed;
    trial = &shrunk;
  }
  if (trial != nullptr)
    RecordFailingTrial(job_.Record, *trial, setup_.directory, Window->WorkingDirectory());
  // The other lanes' trials are of no use now: end them at once.
  job_.EndRunningChildren();
  if (lastStatus != nullptr && !ShowStatus(lastStatus)) return;
  Synchronize([host = Window] { host->terminateform(); });
}

}  // namespace vesk
