// A job's memory limit: how it is enforced on this machine (found once per
// job), and for each lane what its children start under and whether one
// went over.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/unique_fd.h"
#include "engine/process/child_process.h"

namespace vesk {

// How the limit holds, best first:
//   kCgroupV2, kCgroupV1: each lane has a memory cgroup of its own, limited
//     to the limit; a child joins it before its exec, so the resident memory
//     of the child and of every process it starts counts together, and the
//     kernel ends a group that goes over (its OOM killer). A child is over
//     its limit when the group's count of OOM kills grew while it ran.
//   kAddressSpace: the fallback where no cgroup can be made: the child's
//     address space (RLIMIT_AS, each process on its own) is bounded by the
//     limit, so an allocation beyond it fails. A child is over its limit when
//     its peak resident memory reached the limit, or when it ended by a
//     signal (how a failed allocation ends most programs: an abort for an
//     unhandled std::bad_alloc, a fault for an unchecked null pointer).
// kAuto, as a wish: the best that works here.
enum class MemoryEnforcement { kAuto, kCgroupV2, kCgroupV1, kAddressSpace };

// "cgroup v2", "cgroup v1", "address space" (and "auto").
const char* EnforcementName(MemoryEnforcement enforcement);

// One lane's share of the limit. Used by the lane's worker only.
class LaneMemory {
 public:
  LaneMemory(MemoryEnforcement enforcement, std::uint64_t limitBytes, std::string groupDir);
  ~LaneMemory();
  LaneMemory(const LaneMemory&) = delete;
  LaneMemory& operator=(const LaneMemory&) = delete;

  // Before a child starts: sets what it must start under in options.
  void Prepare(SpawnOptions& options);
  // After the child was reaped: whether it (or what it started) went over.
  // endedByItself: false when the tool ended it (for another limit, say).
  // Asked once for every child that started.
  bool WentOver(const ChildExit& exit, bool endedByItself);

  const std::string& GroupDir() const { return groupDir_; }
  // False for a group whose OOM kills cannot be counted.
  bool CanJudge() const { return groupDir_.empty() || (procs_ && OomKills() >= 0); }

 private:
  // The group's count of OOM kills so far; -1 when it cannot be read.
  std::int64_t OomKills() const;

  MemoryEnforcement enforcement_;
  std::uint64_t limitBytes_;
  std::string groupDir_;  // empty for kAddressSpace
  UniqueFd procs_;        // the group's process list, for the children to join
  std::int64_t killsBefore_ = 0;
};

// Made once per job, when it starts: finds how the limit can hold here and
// makes a group for each lane; removes the groups when it goes (once every
// child has been reaped).
class MemoryLimiter {
 public:
  // limitMiB > 0. wish: kAuto for the best that works, or a kind to use if it
  // works here (the fallback always does).
  MemoryLimiter(std::int64_t limitMiB, std::int32_t lanes,
                MemoryEnforcement wish = MemoryEnforcement::kAuto);
  ~MemoryLimiter();
  MemoryLimiter(const MemoryLimiter&) = delete;
  MemoryLimiter& operator=(const MemoryLimiter&) = delete;

  MemoryEnforcement Enforcement() const { return enforcement_; }
  LaneMemory& Lane(std::int32_t index) { return *lanes_[static_cast<std::size_t>(index)]; }

 private:
  bool TryCgroups(MemoryEnforcement kind, std::int32_t lanes);

  std::uint64_t limitBytes_;
  MemoryEnforcement enforcement_ = MemoryEnforcement::kAddressSpace;
  std::string jobDir_;  // the job's cgroup, holding one group per lane
  std::vector<std::unique_ptr<LaneMemory>> lanes_;
};

}  // namespace vesk
