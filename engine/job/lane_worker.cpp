// The trial loop of one lane: take the next trial, show it, run it (trial.cpp),
// and on the first failure claim the job's end, shrink the failing input and
// ask the host to end the job. HACKING.md describes the threads and the
// hand-overs between a lane and its host.
#include "engine/job/lane_worker.h"

#include <exception>
#include <filesystem>
#include <memory>

#include "engine/base/file_ops.h"
#include "engine/job/job.h"
#include "engine/job/job_host.h"
#include "engine/job/kept_answers.h"
#include "engine/job/lane.h"
#include "engine/job/lane_files.h"
#include "engine/job/replay_cases.h"
#include "engine/job/shrink_stage.h"

namespace vesk {
namespace {

// Whether a relative name leads to a file inside the folder it resolves
// from, whichever that is: not absolute, and no ".." on the way.
bool StaysInside(const std::string& name) {
  if (name.empty() || name.front() == '/') return false;
  for (const auto& part : std::filesystem::path(name)) {
    if (part == "..") return false;
  }
  return true;
}

}  // namespace

TrialSetup LaneTrialSetup(const JobRecord& record, const Lane& lane,
                          const std::string& workingDirectory) {
  TrialSetup setup;
  setup.directory = lane.directory;
  setup.scratchDirectory =
      record.lanes > 1 ? lane.directory : ResolvePath(workingDirectory, record.scratchDir);
  setup.outputName = record.outputName;
  setup.inputName = record.inputName;
  setup.comparison = record.comparison;
  setup.limits = record.limits;
  setup.group = lane.group;
  setup.interactorGroup = lane.interactorGroup;
  setup.input = record.streams.input;
  setup.output = record.streams.output;
  setup.error = record.streams.error;
  // Every program the job has, the checker, interactor and validator
  // included: every input the lane runs is validated, generated, replayed or
  // a candidate of the shrinking (whose lanes take this setup). The copies'
  // paths resolve against the host's working directory; a lane of its own
  // runs elsewhere, so it needs them whole.
  for (const Role role : record.programs.Present()) {
    ProgramSlot& slot = setup.programs[role] = record.programs[role];
    if (record.lanes > 1) slot.copy = AbsolutePath(ResolvePath(workingDirectory, slot.copy));
  }
  setup.stdio = record.stdio;
  setup.runtimeErrors = record.runtimeErrors;
  if (!record.captureDir.empty()) {
    setup.stdoutCapture =
        ResolvePath(workingDirectory, StdoutCaptureName(record.captureDir, lane.index));
  }
  setup.keepAnswers = record.keepAnswers;
  return setup;
}

LaneWorker::LaneWorker(JobHost& host, Job& job, Lane& lane)
    : job_(job),
      lane_(lane),
      host_(&host),
      setup_(LaneTrialSetup(job.record, lane, host.WorkingDirectory())) {
  thread_ = std::thread([this] {
    // An exception must not leave the thread, which would end the process
    // with the children running and the scratch directory left.
    try {
      RunTrials();
    } catch (const std::exception& e) {
      FailJob(e.what());
    }
    job_.LaneDone();
  });
}

LaneWorker::~LaneWorker() {
  job_.Stop();
  if (thread_.joinable()) thread_.join();
}

void LaneWorker::RunTrials() {
  JobRecord& record = job_.record;
  JobControl& control = job_.control;
  if (lane_.index == 0) record.firstWorkerThread = std::this_thread::get_id();

  for (;;) {
    if (!control.PassGate()) return;
    std::int32_t trial = 0;
    if (!ClaimTrial(trial)) return LeaveAfterLastTrial();
    if (!ShowCount(trial)) return;

    // Trial k's seed is the same whichever lane runs it, so that one trial
    // can be run again alone.
    // The generator's drawn arguments are drawn from the same seed.
    if (record.seed) setup_.drawSeed = TrialSeed(*record.seed, trial, record.seedStep);
    if (record.seedArg) setup_.seed = TrialSeed(record.seed.value_or(0), trial, record.seedStep);
    // Saved cases come first (each with its input given), then random trials.
    TrialSetup replay;
    replaying_ = -1;
    const bool replaying =
        !record.replayCases.empty() && TakeReplay(record, control, setup_, replay, replaying_);
    if (!replaying) replaying_ = -1;
    if (!replaying && !record.replayCases.empty() && !WaitForReplays(record, control)) return;
    TrialResult result = RunTrial(replaying ? replay : setup_, control, lane_.child, *this);
    if (replaying) {
      FinishReplay(record, control);
      // The case's input came from the trial of this seed, not from the
      // seed this trial's number would give.
      result.seed = record.replayCases[replaying_].seed;
    }
    if (result.stopped) return;
    record.costs.Add(result);
    ++record.finishedTrials;
    // A generator that writes one input over and over is said once; the
    // job goes on.
    if (!replaying && result.Passed() &&
        record.inputStreak.SameAgain(ResolvePath(setup_.directory, setup_.inputName)))
      record.repeatedInput = true;
    if (!result.Passed()) {
      const Outcome outcome = OutcomeFor(result.failedPart, result.failure);
      return EndJob(outcome, outcome == Outcome::kDifference ? "Terminating" : nullptr, &result);
    }
  }
}

bool LaneWorker::ClaimTrial(std::int32_t& number) {
  std::atomic<std::int32_t>& count = job_.record.trialCount;
  const std::int32_t bound = job_.record.maxTrials;
  std::int32_t current = count.load();
  do {
    if (bound > 0 && current >= bound) return false;
  } while (!count.compare_exchange_weak(current, current + 1));
  number = current + 1;
  return true;
}

void LaneWorker::LeaveAfterLastTrial() {
  if (!job_.LeaveLane()) return;
  // Every lane has run its last trial and none failed.
  if (job_.control.Stopped() || !job_.control.ClaimEnd()) return;
  endClaimed_ = true;
  job_.record.trialBoundReached = true;
  Synchronize([host = host_] { host->EndJob(); });
}

bool LaneWorker::ShowCount(std::int32_t trial) {
  return Show([host = host_, trial] { host->ShowCount(trial); });
}

bool LaneWorker::ShowStatus(const char* status) {
  return Show([host = host_, text = std::string(status)] { host->ShowStatus(text); });
}

// One lane waits until each display update has run, unless its host draws
// the latest by itself (AwaitsDisplayUpdates). Several lanes only post
// theirs: waiting in turn for one host thread would make the lanes take
// turns instead of running side by side.
bool LaneWorker::Show(std::function<void()> call) {
  if (job_.record.lanes <= 1 && host_->AwaitsDisplayUpdates())
    return Synchronize(std::move(call));
  if (job_.control.Stopped()) return false;
  host_->PostDisplayUpdate(std::move(call));
  return true;
}

void LaneWorker::ArmWatchdog() { host_->ArmWatchdog(); }

ShrinkLane LaneWorker::ShrinkLaneOf() {
  // The search's sizes are shown without waiting for the host's thread, as
  // several lanes show their steps.
  ShrinkLane lane{
      job_.record,
      job_.control,
      lane_.child,
      setup_,
      host_->WorkingDirectory(),
      [this] { ArmWatchdog(); },
      [host = host_] { host->PostToHostThread([host] { host->ShowStatus(kShrinkingStatus); }); },
      {},
      {}};
  // With one lane, trials run among the user's files: its candidates run in
  // the scratch directory instead, where the names lead nowhere else.
  const JobRecord& record = job_.record;
  if (record.lanes <= 1 && !record.scratchDir.empty() && StaysInside(record.inputName) &&
      StaysInside(record.outputName)) {
    TrialSetup setup = setup_;
    setup.directory = ResolvePath(host_->WorkingDirectory(), record.scratchDir + "/candidates");
    setup.scratchDirectory = setup.directory;
    // Its children run there: the copies' paths are made whole.
    for (const Role role : setup.programs.Present()) {
      std::string& copy = setup.programs[role].copy;
      copy = AbsolutePath(ResolvePath(host_->WorkingDirectory(), copy));
    }
    lane.candidateFolder = std::move(setup);
  }
  // The other lanes try candidates too, once their workers have left them.
  if (job_.LaneCount() > 1 && job_.WaitForOtherLanes()) {
    for (std::int32_t index = 0; index < job_.LaneCount(); ++index) {
      Lane& other = job_.LaneAt(index);
      if (index == lane_.index) continue;
      // Its own folder and groups: two candidates at once must not share one
      // count. The trial's seed is this lane's, though a candidate's input
      // is given.
      TrialSetup setup = LaneTrialSetup(record, other, host_->WorkingDirectory());
      setup.seed = setup_.seed;
      setup.drawSeed = setup_.drawSeed;
      lane.others.push_back({&other.child, std::move(setup)});
    }
  }
  return lane;
}

bool LaneWorker::Synchronize(std::function<void()> call) {
  struct Handover {
    bool done = false;
    bool cancelled = false;
  };
  JobControl& control = job_.control;
  auto handover = std::make_shared<Handover>();
  host_->PostToHostThread([handover, &control, call = std::move(call)] {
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

void LaneWorker::EndJob(Outcome outcome, const char* lastStatus, const TrialResult* trial) {
  if (job_.control.Stopped() || !job_.control.ClaimEnd()) {
    if (trial != nullptr) DropKeptAnswers(*trial, setup_.directory);
    return;
  }
  endClaimed_ = true;
  job_.record.failingLane = lane_.index;
  job_.record.failingReplay = replaying_;
  job_.record.outcome = outcome;
  TrialResult shrunk;
  if (trial != nullptr && ShrinkApplies(job_.record, outcome)) {
    job_.EndRunningChildren();
    shrunk = ShrinkFailingInput(ShrinkLaneOf(), *trial);
    // The shrunk input comes from the failing trial's: the seed still names
    // the trial that found it.
    shrunk.seed = trial->seed;
    shrunk.generatorArguments = trial->generatorArguments;
    trial = &shrunk;
  }
  if (trial != nullptr)
    RecordFailingTrial(job_.record, *trial, setup_.directory, host_->WorkingDirectory());
  // The other lanes' trials are of no use now: end them at once.
  job_.EndRunningChildren();
  if (lastStatus != nullptr && !ShowStatus(lastStatus)) return;
  Synchronize([host = host_] { host->EndJob(); });
}

void LaneWorker::FailJob(const char* why) noexcept {
  try {
    if (!endClaimed_ && (job_.control.Stopped() || !job_.control.ClaimEnd())) return;
    endClaimed_ = true;
    job_.record.laneError = why;
    job_.EndRunningChildren();
    Synchronize([host = host_] { host->EndJob(); });
  } catch (const std::exception&) {
    // Not even that could be done: the workers stop at least.
    job_.Stop();
  }
}

}  // namespace vesk
