#include "engine/job/job.h"

#include <algorithm>
#include <exception>

#include "engine/base/file_ops.h"
#include "engine/base/random_source.h"
#include "engine/job/job_host.h"
#include "engine/job/lane_worker.h"
#include "engine/trial/drawn_arguments.h"

namespace vesk {
namespace {

// How often a worker waiting for the other lanes to finish looks again.
constexpr std::chrono::milliseconds kOtherLanesLook{10};

}  // namespace

Job::Job() = default;

Job::~Job() { StopAndJoin(); }

void Job::StopAndJoin() {
  control.Stop();
  workers_.clear();
  // Every child is reaped: the lanes' groups can go.
  for (Lane& lane : lanes_) lane.group = lane.interactorGroup = nullptr;
  groups_.reset();
  interactorGroups_.reset();
}

bool Job::Start(JobHost& host) {
  if (!workers_.empty() || control.Stopped()) return false;
  try {
    StartLanes(host);
  } catch (const std::exception& e) {
    // A thread or a descriptor that could not be made: whatever started
    // stops, and the job ends without an outcome, saying why.
    record.startError = e.what();
    StopAndJoin();
    lanes_.clear();  // their descriptors, for whatever the host does next
    host.EndJob();
    return false;
  }
  return true;
}

void Job::StartLanes(JobHost& host) {
  const std::int32_t lanes = std::max<std::int32_t>(record.lanes, 1);
  activeLanes_ = lanes;
  for (std::int32_t index = 0; index < lanes; ++index) {
    Lane& lane = lanes_.emplace_back();
    lane.index = index;
    lane.directory = host.WorkingDirectory();
    if (static_cast<std::size_t>(index) < record.laneDirs.size() &&
        !record.laneDirs[index].empty())
      lane.directory = ResolvePath(host.WorkingDirectory(), record.laneDirs[index]);
  }
  // A generator with drawn arguments draws them from each trial's seed,
  // whether or not it is passed the seed too.
  const bool seeded =
      record.seedArg || HasDrawnArguments(record.programs[Role::kGenerator].arguments);
  if (seeded && !record.seed) record.seed = ProgramRandom().Draw(kDrawnSeedBound);
  // The lanes' groups and how the memory limit holds are found out once for
  // the whole job, not per trial.
  groups_ = std::make_unique<LaneGroups>(record.limits.memoryMiB, lanes, record.memoryWish,
                                         record.useGroups);
  record.memoryEnforced = groups_->Enforcement();
  record.cpuCounted = groups_->CpuGroups();
  record.memoryCounted = groups_->MemoryGroups();
  for (Lane& lane : lanes_) lane.group = &groups_->Lane(lane.index);
  // An interactor runs beside the program: its time is counted in groups of
  // its own, so that neither is the other's.
  if (record.programs.Has(Role::kInteractor)) {
    interactorGroups_ = LaneGroups::CountingCpuOnly(lanes, record.useGroups);
    for (Lane& lane : lanes_) lane.interactorGroup = &interactorGroups_->Lane(lane.index);
  }
  for (Lane& lane : lanes_) workers_.push_back(std::make_unique<LaneWorker>(host, *this, lane));
}

void Job::Halt() {
  // A failing input being shrunk keeps the best found so far; its candidates
  // stop before their children are ended, so none is judged on a killed child.
  control.StopFollower();
  if (control.ClaimEnd()) record.outcome = Outcome::kAborted;
  EndRunningChildren();
}

void Job::EndRunningChildren() {
  for (Lane& lane : lanes_) lane.child.EndIfRunning();
}

void Job::LaneDone() {
  control.Notify([this] { ++doneLanes_; });
}

// A lane may have started a child just as the end was claimed, after the
// children were ended: such a child is ended too, at each look.
bool Job::WaitForOtherLanes() {
  const auto others = static_cast<std::int32_t>(lanes_.size()) - 1;
  for (;;) {
    bool done = false;
    control.Notify([&] { done = doneLanes_ >= others; });
    if (done) return true;
    EndRunningChildren();
    if (!control.PauseFor(kOtherLanesLook)) return false;
  }
}

bool Job::Tick() {
  bool armed = false;
  for (Lane& lane : lanes_)
    armed = lane.child.Tick(record.limits.cpuMillis, record.limits.wallSecs) || armed;
  return armed;
}

bool Job::ChildWaiting() const {
  for (const Lane& lane : lanes_) {
    if (lane.child.Waiting(record.waitingNotice)) return true;
  }
  return false;
}

}  // namespace vesk
