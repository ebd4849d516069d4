// The cgroups a job's lanes run their children in, found once per job: each
// child joins its lane's groups before its exec, so that the CPU time and the
// peak memory of a program and of everything it starts are counted together,
// and the job's memory limit, when it has one, holds for them all. Where no
// group can be made, a child is counted on its own (see ChildExit).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/unique_fd.h"
#include "engine/process/child_process.h"

namespace vesk {

// How the memory limit holds, best first:
//   kCgroupV2, kCgroupV1: each lane has a memory cgroup of its own, limited
//     to the limit; a child joins it before its exec, so the resident memory
//     of the child and of every process it starts counts together, and the
//     kernel ends a group that goes over (its OOM killer). A child is over
//     its limit when the group's count of OOM kills grew while it ran.
//   kAddressSpace: the fallback where no memory cgroup can be made: the
//     child's address space (RLIMIT_AS, each process on its own) is bounded
//     by the limit, so an allocation beyond it fails. A child is over its
//     limit when its own peak resident memory, as far as it is known (see
//     ChildExit::maxRssKiB), reached the limit, or when it ended by a signal
//     (how a failed allocation ends most programs: an abort for an unhandled
//     std::bad_alloc, a fault for an unchecked null pointer).
// kAuto, as a wish: the best that works here.
enum class MemoryEnforcement { kAuto, kCgroupV2, kCgroupV1, kAddressSpace };

// "cgroup v2", "cgroup v1", "address space" (and "auto").
const char* EnforcementName(MemoryEnforcement enforcement);

// Which hierarchy counts something for the lanes; kNone: no group does.
enum class GroupKind { kNone, kCgroupV2, kCgroupV1 };

// "cgroup v2", "cgroup v1", "none".
const char* GroupKindName(GroupKind kind);

// One lane's groups, as LaneGroups made them, and the account of each run in
// them. Prepare and Account are the lane's worker's; CpuMillisSoFar may be
// called from any thread between them.
class LaneGroup {
 public:
  LaneGroup() = default;
  ~LaneGroup();
  LaneGroup(const LaneGroup&) = delete;
  LaneGroup& operator=(const LaneGroup&) = delete;

  // Before a child starts: sets what it must start under in options (the
  // groups it joins, an address-space bound), and starts the run's count
  // (the CPU time so far, the peak memory reset).
  void Prepare(SpawnOptions& options);
  // The CPU time of the run so far, of the child and of everything it
  // started, in whole milliseconds; -1 when no group counts it.
  std::int64_t CpuMillisSoFar() const;
  // After the child was reaped and everything it started was ended: puts
  // the groups' figures into exit, the CPU time of everything the run
  // started (when the child's own account is not larger) and the peak
  // memory of the run. Figures no group counts are left as the child's own.
  void Account(ChildExit& exit) const;
  // After Account: whether the run went over the memory limit (false
  // without one). endedByItself: false when the tool ended it (for another
  // limit, say). Asked once for every child that started, when there is a
  // limit.
  bool WentOver(const ChildExit& exit, bool endedByItself);

  bool CountsCpu() const { return static_cast<bool>(cpuUsage_); }
  bool CountsMemory() const { return static_cast<bool>(peak_); }

 private:
  friend class LaneGroups;

  // A group's count of OOM kills so far, from its memory.events (v2) or
  // memory.oom_control (v1) at file; -1 when it cannot be read.
  static std::int64_t OomKillsIn(const std::string& file);
  // A group's CPU time so far in microseconds, from its open cpu.stat (v2)
  // or cpuacct.usage (v1); -1 when it cannot be read.
  static std::int64_t CpuMicrosIn(int usage, GroupKind kind);

  std::int64_t OomKills() const { return OomKillsIn(oomFile_); }
  std::int64_t CpuMicros() const { return CpuMicrosIn(cpuUsage_.get(), cpuKind_); }
  // CpuMillisSoFar, with the group's reading it came from put in micros.
  std::int64_t RunCpuMillis(std::int64_t& micros) const;

  // The memory limit: how it holds, in bytes (0: none).
  MemoryEnforcement enforcement_ = MemoryEnforcement::kAuto;
  std::uint64_t limitBytes_ = 0;
  GroupKind cpuKind_ = GroupKind::kNone;
  GroupKind memoryKind_ = GroupKind::kNone;
  // The folders made for the lane (removed with it), and the process lists
  // its children join: one for each hierarchy used.
  std::vector<std::string> dirs_;
  std::vector<UniqueFd> joins_;
  // Read (and for the peak, reset) at every run; none when not counted.
  UniqueFd cpuUsage_;
  UniqueFd peak_;
  const char* peakReset_ = "";   // what resets the peak: "reset" (v2), "0" (v1)
  std::string oomFile_;          // memory.events or memory.oom_control
  std::int64_t cpuBefore_ = 0;   // the group's CPU time when the run started, µs
  // The group's CPU time read by the last Account, µs (-1: none since the
  // last Prepare). Nothing runs in the group from then until the next run
  // starts, so that run starts its count from it without reading again.
  mutable std::int64_t cpuAtAccount_ = -1;
  std::int64_t killsBefore_ = 0;
};

// Made once per job, when it starts: makes a group for each lane wherever
// it can (CPU time and peak memory are counted by groups whenever there are
// any, with or without a memory limit), and finds how the memory limit holds
// when there is one. Removes the groups when it goes (once every child has
// been reaped).
class LaneGroups {
 public:
  // limitMiB: the memory limit, 0 for none. wish: with a limit, kAuto for
  // the best that works, or a kind to use if it works here (the fallback
  // always does); kAddressSpace makes no memory group. useGroups false
  // makes none at all, as where none can be made.
  LaneGroups(std::int64_t limitMiB, std::int32_t lanes,
             MemoryEnforcement wish = MemoryEnforcement::kAuto, bool useGroups = true);
  // Groups that count only CPU time, one a lane (for a second child that
  // runs beside the lane's own, counted apart from it): no memory group, no
  // limit. useGroups as above.
  static std::unique_ptr<LaneGroups> CountingCpuOnly(std::int32_t lanes, bool useGroups = true);
  ~LaneGroups();
  LaneGroups(const LaneGroups&) = delete;
  LaneGroups& operator=(const LaneGroups&) = delete;

  // How the memory limit holds; kAuto without one.
  MemoryEnforcement Enforcement() const { return enforcement_; }
  // Which groups count the lanes' CPU time and peak memory.
  GroupKind CpuGroups() const { return cpuKind_; }
  GroupKind MemoryGroups() const { return memoryKind_; }
  LaneGroup& Lane(std::int32_t index) { return *lanes_[static_cast<std::size_t>(index)]; }

 private:
  // Each makes the job's folder in the tool's own group of one hierarchy
  // and a group for every lane, and opens what the lanes read; false (with
  // nothing left behind) when it cannot be used.
  bool TryMemory(MemoryEnforcement kind);
  bool TryCpu(GroupKind kind);

  std::uint64_t limitBytes_;
  MemoryEnforcement enforcement_ = MemoryEnforcement::kAuto;
  GroupKind cpuKind_ = GroupKind::kNone;
  GroupKind memoryKind_ = GroupKind::kNone;
  std::vector<std::string> jobDirs_;  // one per hierarchy used, removed last
  std::vector<std::unique_ptr<LaneGroup>> lanes_;
};

}  // namespace vesk
