#include "engine/process/lane_groups.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/whole_files.h"
#include "engine/process/cgroup_folders.h"

namespace vesk {
namespace {

constexpr std::uint64_t kMiB = 1024 * 1024;

// A file of a lane's memory group set beside its limit.
struct Setting {
  const char* file;
  const char* value;  // null: the limit, in bytes
};

// A lane's memory group in one hierarchy: the files it is limited and
// counted by.
struct MemoryHierarchy {
  MemoryEnforcement enforcement;
  GroupKind kind;
  bool v2;
  const char* limit;  // the limit, in bytes
  // Set beside the limit where the system has them; where it has not,
  // the writes fail and nothing is lost. Swap would let a group go past its
  // limit instead of being ended.
  Setting besideLimit[2];
  // The peak, and what resets it for each run. A kernel that cannot reset it
  // (v2 before Linux 6.12) gives no figure of the run's own.
  const char* peak;
  const char* peakReset;
  const char* oomKills;  // the count of OOM kills, "oom_kill N"
};

constexpr MemoryHierarchy kMemoryV2 = {
    MemoryEnforcement::kCgroupV2,
    GroupKind::kCgroupV2,
    true,
    "/memory.max",
    {{"/memory.swap.max", "0"}, {"/memory.oom.group", "1"}},
    "/memory.peak",
    "reset",
    "/memory.events",
};
constexpr MemoryHierarchy kMemoryV1 = {
    MemoryEnforcement::kCgroupV1,
    GroupKind::kCgroupV1,
    false,
    "/memory.limit_in_bytes",
    {{"/memory.swappiness", "0"}, {"/memory.memsw.limit_in_bytes", nullptr}},
    "/memory.max_usage_in_bytes",
    "0",
    "/memory.oom_control",
};

// A lane's CPU group in one hierarchy: the file its CPU time is read from.
// A v2 memory group counts CPU time too (cpu.stat is in every v2 group); so
// does a v1 one in a hierarchy that also holds cpuacct.
struct CpuHierarchy {
  GroupKind kind;
  bool v2;
  const char* usage;
};

constexpr CpuHierarchy kCpuV2 = {GroupKind::kCgroupV2, true, "/cpu.stat"};
constexpr CpuHierarchy kCpuV1 = {GroupKind::kCgroupV1, false, "/cpuacct.usage"};

// A cgroup folder made by an attempt at one hierarchy's groups: removed when
// it is dropped, unless the attempt worked for every lane and kept it.
class MadeDir {
 public:
  MadeDir() = default;
  explicit MadeDir(std::string path) : path_(std::move(path)) {}
  MadeDir(MadeDir&& other) noexcept : path_(std::exchange(other.path_, {})) {}
  MadeDir& operator=(MadeDir&& other) noexcept {
    if (this != &other) {
      Remove();
      path_ = std::exchange(other.path_, {});
    }
    return *this;
  }
  ~MadeDir() { Remove(); }

  bool Made() const { return !path_.empty(); }
  const std::string& Path() const { return path_; }
  // The folder is the caller's to remove from now on.
  std::string Keep() { return std::exchange(path_, {}); }

 private:
  void Remove() {
    if (!path_.empty()) ::rmdir(path_.c_str());
  }

  std::string path_;
};

// What an attempt at one hierarchy's groups made for a lane: handed to the
// lane when the attempt works for every lane; dropped, it closes what it
// opened and then removes the group it made.
struct MadeLaneGroup {
  MadeDir dir;                   // none when the lane's group is one made before
  UniqueFd join;                 // its cgroup.procs, which the lane's children join
  UniqueFd reading;              // what the lane reads at every run: the peak or the CPU time
  std::string oomFile;           // a memory group's count of OOM kills
  std::int64_t killsBefore = 0;  // and that count now
};

std::string LaneDir(const std::string& jobDir, std::size_t lane) {
  return jobDir + "/lane-" + std::to_string(lane + 1);
}

UniqueFd OpenFile(const std::string& path, int flags) {
  return UniqueFd(::open(path.c_str(), flags | O_CLOEXEC));
}

// Makes a lane's memory group at dir, with the limit when there is one, and
// opens what the lane joins and reads; nullopt (nothing left behind) when
// the folder cannot be made or the limit cannot be set.
std::optional<MadeLaneGroup> MakeMemoryGroup(const MemoryHierarchy& memory, const std::string& dir,
                                             std::uint64_t limitBytes) {
  if (::mkdir(dir.c_str(), 0755) != 0) return std::nullopt;
  MadeLaneGroup made;
  made.dir = MadeDir(dir);
  if (limitBytes > 0) {
    const std::string bytes = std::to_string(limitBytes);
    // A group without its limit would let the lane's children past it.
    if (!WriteCgroupFile(dir + memory.limit, bytes)) return std::nullopt;
    for (const Setting& setting : memory.besideLimit)
      WriteCgroupFile(dir + setting.file, setting.value != nullptr ? setting.value : bytes);
  }
  made.join = OpenFile(dir + "/cgroup.procs", O_WRONLY);
  UniqueFd peak = OpenFile(dir + memory.peak, O_RDWR);
  if (peak && ::pwrite(peak.get(), memory.peakReset,
                       std::char_traits<char>::length(memory.peakReset), 0) >= 0)
    made.reading = std::move(peak);
  made.oomFile = dir + memory.oomKills;
  return made;
}

}  // namespace

const char* EnforcementName(MemoryEnforcement enforcement) {
  switch (enforcement) {
    case MemoryEnforcement::kCgroupV2: return "cgroup v2";
    case MemoryEnforcement::kCgroupV1: return "cgroup v1";
    case MemoryEnforcement::kAddressSpace: return "address space";
    case MemoryEnforcement::kAuto: break;
  }
  return "auto";
}

const char* GroupKindName(GroupKind kind) {
  switch (kind) {
    case GroupKind::kCgroupV2: return "cgroup v2";
    case GroupKind::kCgroupV1: return "cgroup v1";
    case GroupKind::kNone: break;
  }
  return "none";
}

LaneGroup::~LaneGroup() {
  cpuUsage_.reset();
  peak_.reset();
  joins_.clear();
  for (auto dir = dirs_.rbegin(); dir != dirs_.rend(); ++dir) ::rmdir(dir->c_str());
}

LaneGroups::LaneGroups(std::int64_t limitMiB, std::int32_t lanes, MemoryEnforcement wish,
                       bool useGroups)
    : limitBytes_(static_cast<std::uint64_t>(std::max<std::int64_t>(limitMiB, 0)) * kMiB) {
  lanes = std::max<std::int32_t>(lanes, 1);
  for (std::int32_t lane = 0; lane < lanes; ++lane) {
    lanes_.push_back(std::make_unique<LaneGroup>());
    lanes_.back()->limitBytes_ = limitBytes_;
  }
  // Without a limit the memory groups only count the peak: any kind will do.
  if (limitBytes_ == 0) wish = MemoryEnforcement::kAuto;
  if (!useGroups) wish = MemoryEnforcement::kAddressSpace;
  bool memory = false;
  if (wish == MemoryEnforcement::kAuto || wish == MemoryEnforcement::kCgroupV2)
    memory = TryMemory(MemoryEnforcement::kCgroupV2);
  if (!memory && (wish == MemoryEnforcement::kAuto || wish == MemoryEnforcement::kCgroupV1))
    memory = TryMemory(MemoryEnforcement::kCgroupV1);
  if (limitBytes_ > 0) {
    if (!memory) enforcement_ = MemoryEnforcement::kAddressSpace;
    for (auto& lane : lanes_) lane->enforcement_ = enforcement_;
  }
  if (useGroups && !TryCpu(GroupKind::kCgroupV2)) TryCpu(GroupKind::kCgroupV1);
}

std::unique_ptr<LaneGroups> LaneGroups::CountingCpuOnly(std::int32_t lanes, bool useGroups) {
  // With no memory group to try, the constructor's choices come down to the
  // CPU groups alone.
  auto groups = std::make_unique<LaneGroups>(0, lanes, MemoryEnforcement::kAddressSpace, false);
  if (useGroups && !groups->TryCpu(GroupKind::kCgroupV2)) groups->TryCpu(GroupKind::kCgroupV1);
  return groups;
}

LaneGroups::~LaneGroups() {
  lanes_.clear();
  for (auto dir = jobDirs_.rbegin(); dir != jobDirs_.rend(); ++dir) ::rmdir(dir->c_str());
}

bool LaneGroups::TryMemory(MemoryEnforcement kind) {
  const MemoryHierarchy& memory = kind == MemoryEnforcement::kCgroupV2 ? kMemoryV2 : kMemoryV1;
  const std::string own = OwnCgroupDir(memory.v2, "memory");
  if (own.empty() || ::access((own + "/cgroup.procs").c_str(), W_OK) != 0) return false;
  // In v2 a group's children get the memory controller only when the group
  // hands it down; a group that holds processes (other than the root) cannot.
  const std::string handDown = own + "/cgroup.subtree_control";
  if (memory.v2 && !ListHas(ReadSmallFile(handDown), "memory") &&
      !WriteCgroupFile(handDown, "+memory"))
    return false;
  MadeDir jobDir(MakeJobCgroupDir(own));
  if (!jobDir.Made()) return false;
  if (memory.v2) WriteCgroupFile(jobDir.Path() + "/cgroup.subtree_control", "+memory");

  // What this makes for each lane. Should one lane's group not do, the
  // return drops them all, then jobDir: the lanes' groups go first.
  std::vector<MadeLaneGroup> made;
  for (std::size_t index = 0; index < lanes_.size(); ++index) {
    std::optional<MadeLaneGroup> group =
        MakeMemoryGroup(memory, LaneDir(jobDir.Path(), index), limitBytes_);
    if (!group) return false;
    group->killsBefore = LaneGroup::OomKillsIn(group->oomFile);
    // With a limit every lane needs an account of OOM kills to judge by;
    // without one the group is of use only for its peak.
    const bool counted =
        limitBytes_ > 0 ? group->killsBefore >= 0 : static_cast<bool>(group->reading);
    if (!group->join || !counted) return false;
    made.push_back(std::move(*group));
  }

  for (std::size_t index = 0; index < lanes_.size(); ++index) {
    LaneGroup& lane = *lanes_[index];
    MadeLaneGroup& group = made[index];
    lane.dirs_.push_back(group.dir.Keep());
    lane.joins_.push_back(std::move(group.join));
    lane.peak_ = std::move(group.reading);
    lane.peakReset_ = memory.peakReset;
    lane.memoryKind_ = memory.kind;
    lane.oomFile_ = std::move(group.oomFile);
    lane.killsBefore_ = group.killsBefore;
  }
  jobDirs_.push_back(jobDir.Keep());
  memoryKind_ = memory.kind;
  if (limitBytes_ > 0) enforcement_ = memory.enforcement;
  return true;
}

bool LaneGroups::TryCpu(GroupKind kind) {
  const CpuHierarchy& cpu = kind == GroupKind::kCgroupV2 ? kCpuV2 : kCpuV1;
  const std::string own = OwnCgroupDir(cpu.v2, "cpuacct");
  // Where the lanes' memory groups count CPU time, they are the CPU groups.
  const bool inMemoryGroups =
      memoryKind_ == cpu.kind && (cpu.v2 || own == OwnCgroupDir(false, "memory"));
  MadeDir jobDir(inMemoryGroups ? std::string() : MakeJobCgroupDir(own));
  if (!inMemoryGroups && !jobDir.Made()) return false;

  // What this makes for each lane. Should one lane's group not do, the
  // return drops them all, then jobDir: the lanes' groups go first.
  std::vector<MadeLaneGroup> made;
  for (std::size_t index = 0; index < lanes_.size(); ++index) {
    MadeLaneGroup group;
    std::string dir;
    if (inMemoryGroups) {
      dir = lanes_[index]->dirs_.front();
    } else {
      dir = LaneDir(jobDir.Path(), index);
      if (::mkdir(dir.c_str(), 0755) != 0) return false;
      group.dir = MadeDir(dir);
      group.join = OpenFile(dir + "/cgroup.procs", O_WRONLY);
      if (!group.join) return false;
    }
    group.reading = OpenFile(dir + cpu.usage, O_RDONLY);
    if (!group.reading || LaneGroup::CpuMicrosIn(group.reading.get(), cpu.kind) < 0) return false;
    made.push_back(std::move(group));
  }

  for (std::size_t index = 0; index < lanes_.size(); ++index) {
    LaneGroup& lane = *lanes_[index];
    MadeLaneGroup& group = made[index];
    if (group.dir.Made()) lane.dirs_.push_back(group.dir.Keep());
    if (group.join) lane.joins_.push_back(std::move(group.join));
    lane.cpuUsage_ = std::move(group.reading);
    lane.cpuKind_ = cpu.kind;
  }
  if (jobDir.Made()) jobDirs_.push_back(jobDir.Keep());
  cpuKind_ = cpu.kind;
  return true;
}

}  // namespace vesk
