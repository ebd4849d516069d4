#include "engine/job.h"

#include <algorithm>

#include "engine/file_ops.h"
#include "engine/job_host.h"
#include "engine/random_source.h"
#include "engine/trial_loop.h"

namespace vesk {
namespace {

// How often a worker waiting for the other lanes to finish looks again.
constexpr std::chrono::milliseconds kOtherLanesLook{10};

}  // namespace

std::string LaneDirName(const std::string& dir, std::int32_t index) {
  return dir + "/lane-" + std::to_string(index + 1);
}

Job::Job() = default;

Job::~Job() { StopAndJoin(); }

void Job::StopAndJoin() {
  Control.Stop();
  workers_.clear();
  // Every child is reaped: the lanes' groups can go.
  for (Lane& lane : lanes_) lane.group = nullptr;
  groups_.reset();
}

bool Job::Start(JobHost& host) {
  if (!workers_.empty() || Control.Stopped()) return false;
  const std::int32_t lanes = std::max<std::int32_t>(Record.Lanes, 1);
  activeLanes_ = lanes;
  for (std::int32_t index = 0; index < lanes; ++index) {
    Lane& lane = lanes_.emplace_back();
    lane.index = index;
    lane.directory = host.WorkingDirectory();
    if (static_cast<std::size_t>(index) < Record.LaneDirs.size() &&
        !Record.LaneDirs[index].empty())
      lane.directory = ResolvePath(host.WorkingDirectory(), Record.LaneDirs[index]);
  }
  if (Record.SeedArg && !Record.Seed) Record.Seed = ProgramRandom().Draw(kDrawnSeedBound);
  // The lanes' groups and how the memory limit holds are found out once for
  // the whole job, not per trial.
  groups_ = std::make_unique<LaneGroups>(Record.MemoryLimitMiB, lanes, Record.MemoryWish,
                                         Record.UseGroups);
  Record.MemoryEnforced = groups_->Enforcement();
  Record.CpuCounted = groups_->CpuGroups();
  Record.MemoryCounted = groups_->MemoryGroups();
  for (Lane& lane : lanes_) lane.group = &groups_->Lane(lane.index);
  for (Lane& lane : lanes_) workers_.push_back(std::make_unique<TCompare>(host, *this, lane));
  return true;
}

void Job::Halt() {
  // A failing input being shrunk keeps the best found so far; its candidates
  // stop before their children are ended, so none is judged on a killed child.
  Control.StopFollower();
  if (Control.ClaimEnd()) Record.Outcome = ocAborted;
  EndRunningChildren();
}

void Job::EndRunningChildren() {
  for (Lane& lane : lanes_) lane.child.EndIfRunning();
}

void Job::LaneDone() {
  Control.Notify([this] { ++doneLanes_; });
}

// A lane may have started a child just as the end was claimed, after the
// children were ended: such a child is ended too, at each look.
bool Job::WaitForOtherLanes() {
  const auto others = static_cast<std::int32_t>(lanes_.size()) - 1;
  for (;;) {
    bool done = false;
    Control.Notify([&] { done = doneLanes_ >= others; });
    if (done) return true;
    EndRunningChildren();
    if (!Control.PauseFor(kOtherLanesLook)) return false;
  }
}

bool Job::Tick() {
  bool armed = false;
  for (Lane& lane : lanes_)
    armed = lane.child.Tick(Record.TimeLimitSecs, Record.WallLimitSecs) || armed;
  return armed;
}

bool Job::ChildWaiting() const {
  for (const Lane& lane : lanes_) {
    if (lane.child.Waiting()) return true;
  }
  return false;
}

}  // namespace vesk
