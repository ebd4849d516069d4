#include "engine/process/lane_groups.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/base/file_ops.h"
#include "engine/base/owner_record.h"
#include "engine/base/whole_files.h"

namespace vesk {
namespace {

constexpr std::uint64_t kMiB = 1024 * 1024;

bool WriteText(const std::string& path, const std::string& text) {
  const UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CLOEXEC));
  return fd && ::write(fd.get(), text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

// The file's text from its start, read again at every call (a cgroup file
// renders its figures afresh for a read at offset 0); empty when it cannot
// be read.
std::string_view ReadAgain(int fd, char (&buffer)[256]) {
  ssize_t got;
  while ((got = ::pread(fd, buffer, sizeof buffer - 1, 0)) < 0 && errno == EINTR) {
  }
  return got > 0 ? std::string_view(buffer, static_cast<std::size_t>(got)) : std::string_view();
}

// The decimal number at the start of text, or after "key " on one of its
// lines when key is given; -1 when there is none.
std::int64_t NumberIn(std::string_view text, std::string_view key = {}) {
  if (!key.empty()) {
    std::size_t at = 0;
    for (;;) {
      if (text.compare(at, key.size(), key) == 0 && at + key.size() < text.size() &&
          text[at + key.size()] == ' ') {
        text.remove_prefix(at + key.size() + 1);
        break;
      }
      at = text.find('\n', at);
      if (at == std::string_view::npos) return -1;
      ++at;
    }
  }
  std::int64_t value = 0;
  std::size_t digits = 0;
  for (; digits < text.size() && text[digits] >= '0' && text[digits] <= '9'; ++digits)
    value = value * 10 + (text[digits] - '0');
  return digits > 0 ? value : -1;
}

// Whether the comma-separated list holds word.
bool ListHas(std::string_view list, std::string_view word) {
  while (!list.empty()) {
    const std::size_t comma = list.find(',');
    if (list.substr(0, comma) == word) return true;
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return false;
}

// The folder of the tool's own cgroup in the v2 hierarchy, or in the v1
// hierarchy of controller, as this process reaches it; empty when there is
// none.
std::string OwnCgroupDir(bool v2, std::string_view controller) {
  // The tool's own place in the hierarchy: "ID:CONTROLLERS:PATH".
  std::string ownPath;
  {
    std::istringstream groups(ReadSmallFile("/proc/self/cgroup"));
    for (std::string line; std::getline(groups, line);) {
      const std::size_t first = line.find(':');
      const std::size_t second = line.find(':', first + 1);
      if (first == std::string::npos || second == std::string::npos) continue;
      const std::string_view controllers(line.data() + first + 1, second - first - 1);
      if (v2 ? line.compare(0, first, "0") == 0 && controllers.empty()
             : ListHas(controllers, controller)) {
        ownPath = line.substr(second + 1);
        break;
      }
    }
  }
  if (ownPath.empty()) return {};
  // Where that hierarchy is mounted: "ID PARENT DEV ROOT MOUNTPOINT OPTIONS
  // [TAGS...] - FSTYPE SOURCE SUPEROPTIONS".
  std::istringstream mounts(ReadSmallFile("/proc/self/mountinfo"));
  for (std::string line; std::getline(mounts, line);) {
    std::istringstream fields(line);
    std::string id, parent, dev, root, mountPoint, word;
    fields >> id >> parent >> dev >> root >> mountPoint;
    while (fields >> word && word != "-") {}
    std::string type, source, superOptions;
    fields >> type >> source >> superOptions;
    if (v2 ? type != "cgroup2" : type != "cgroup" || !ListHas(superOptions, controller)) continue;
    std::string relative = ownPath;
    if (root != "/") {
      if (relative.compare(0, root.size(), root) != 0) continue;
      relative.erase(0, root.size());
    }
    const std::string dir =
        relative.empty() || relative == "/" ? mountPoint : mountPoint + relative;
    if (IsDirectory(dir)) return dir;
  }
  return {};
}

// How long removing a dead job's group waits, at most, for the processes
// ended in it to leave it, a look at a time.
constexpr int kLeaveLooks = 50;
constexpr auto kLeaveLook = std::chrono::milliseconds(10);

// The groups inside group (its lanes'), as paths.
std::vector<std::string> GroupsIn(const std::string& group) {
  std::vector<std::string> inside;
  DIR* listing = ::opendir(group.c_str());
  if (listing == nullptr) return inside;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (IsDirectory(group + "/" + name)) inside.push_back(group + "/" + name);
  }
  ::closedir(listing);
  return inside;
}

// Ends everything in group and removes it, its lanes' groups first. A group
// that still holds a process cannot go: cgroup.kill (v2, Linux 5.14) or a
// SIGKILL to each listed process ends them, and they leave the group as
// the kernel reaps them, within moments.
void RemoveGroupTree(const std::string& group) {
  for (const std::string& inside : GroupsIn(group)) RemoveGroupTree(inside);
  if (!WriteText(group + "/cgroup.kill", "1")) {
    std::istringstream listed(ReadSmallFile(group + "/cgroup.procs"));
    for (long long pid = 0; listed >> pid;) {
      if (pid > 0) ::kill(static_cast<pid_t>(pid), SIGKILL);
    }
  }
  for (int look = 0; look < kLeaveLooks; ++look) {
    if (::rmdir(group.c_str()) == 0 || errno != EBUSY) return;
    std::this_thread::sleep_for(kLeaveLook);
  }
}

// The groups that jobs of a tool that died left in own ("vesk-PID-N", made
// by MakeJobDir): a tool killed with SIGKILL removes nothing. A group whose
// maker still runs (the same pid, started before the group was made) is
// another job's, and stays.
void RemoveDeadJobGroups(const std::string& own) {
  DIR* listing = ::opendir(own.c_str());
  if (listing == nullptr) return;
  std::vector<std::string> dead;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string_view name = entry->d_name;
    if (name.substr(0, 5) != "vesk-") continue;
    const std::string_view rest = name.substr(5);
    long long pid = 0;
    const auto [stop, error] = std::from_chars(rest.data(), rest.data() + rest.size(), pid);
    if (error != std::errc() || stop == rest.data() || *stop != '-' || pid <= 0 ||
        pid == ::getpid())
      continue;
    const std::string path = own + "/" + std::string(name);
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
    if (MakerGone(static_cast<pid_t>(pid), st.st_ctime)) dead.push_back(path);
  }
  ::closedir(listing);
  for (const std::string& path : dead) RemoveGroupTree(path);
}

// Makes the job's folder in own, a group the tool may move its children
// into; empty when it cannot. What dead jobs left there goes first.
std::string MakeJobDir(const std::string& own) {
  if (own.empty() || ::access((own + "/cgroup.procs").c_str(), W_OK) != 0) return {};
  RemoveDeadJobGroups(own);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name =
        own + "/vesk-" + std::to_string(::getpid()) + "-" + std::to_string(attempt);
    if (::mkdir(name.c_str(), 0755) == 0) return name;
    if (errno != EEXIST) return {};
  }
  return {};
}

std::string LaneDir(const std::string& jobDir, std::size_t lane) {
  return jobDir + "/lane-" + std::to_string(lane + 1);
}

int OpenFile(const std::string& path, int flags) {
  return ::open(path.c_str(), flags | O_CLOEXEC);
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
  files_.clear();
  joins_.clear();
  for (auto dir = dirs_.rbegin(); dir != dirs_.rend(); ++dir) ::rmdir(dir->c_str());
}

std::int64_t LaneGroup::OomKills() const {
  std::istringstream in(ReadSmallFile(oomFile_));
  for (std::string key; in >> key;) {
    std::int64_t value = 0;
    if (!(in >> value)) break;
    if (key == "oom_kill") return value;
  }
  return -1;
}

std::int64_t LaneGroup::CpuMicros() const {
  char buffer[256];
  const std::string_view text = ReadAgain(cpuUsage_, buffer);
  if (cpuKind_ == GroupKind::kCgroupV2) return NumberIn(text, "usage_usec");
  const std::int64_t nanos = NumberIn(text);  // cpuacct.usage
  return nanos < 0 ? -1 : nanos / 1000;
}

void LaneGroup::Prepare(SpawnOptions& options) {
  if (enforcement_ == MemoryEnforcement::kAddressSpace) options.addressSpaceBytes = limitBytes_;
  for (std::size_t i = 0; i < joins_.size() && i < std::size(options.joinCgroupFds); ++i)
    options.joinCgroupFds[i] = joins_[i].get();
  // The group is empty between runs; what it holds still is the page cache
  // of files its earlier children wrote (the input file, mostly), which the
  // reset takes as the start.
  if (peak_ >= 0) {
    const char* reset = memoryKind_ == GroupKind::kCgroupV2 ? "reset" : "0";
    while (::pwrite(peak_, reset, std::char_traits<char>::length(reset), 0) < 0 &&
           errno == EINTR) {
    }
  }
  if (cpuUsage_ >= 0) cpuBefore_ = cpuAtAccount_ >= 0 ? cpuAtAccount_ : CpuMicros();
  cpuAtAccount_ = -1;
}

std::int64_t LaneGroup::RunCpuMillis(std::int64_t& micros) const {
  if (cpuUsage_ < 0 || cpuBefore_ < 0) return -1;
  micros = CpuMicros();
  return micros < 0 ? -1 : std::max<std::int64_t>(micros - cpuBefore_, 0) / 1000;
}

std::int64_t LaneGroup::CpuMillisSoFar() const {
  std::int64_t micros = -1;
  return RunCpuMillis(micros);
}

void LaneGroup::Account(ChildExit& exit) const {
  std::int64_t micros = -1;
  if (const std::int64_t used = RunCpuMillis(micros); used >= 0) {
    cpuAtAccount_ = micros;
    exit.cpuMillis = std::max(exit.cpuMillis, used);
  }
  if (peak_ >= 0) {
    char buffer[256];
    if (const std::int64_t bytes = NumberIn(ReadAgain(peak_, buffer)); bytes >= 0)
      exit.maxRssKiB = bytes / 1024;
  }
}

bool LaneGroup::WentOver(const ChildExit& exit, bool endedByItself) {
  if (limitBytes_ == 0) return false;
  if (enforcement_ == MemoryEnforcement::kAddressSpace) {
    return endedByItself &&
           (static_cast<std::uint64_t>(exit.maxRssKiB) * 1024 >= limitBytes_ || !exit.exited);
  }
  const std::int64_t kills = OomKills();
  const bool over = kills > killsBefore_;
  killsBefore_ = kills;
  return over;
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
  const bool v2 = kind == MemoryEnforcement::kCgroupV2;
  const std::string own = OwnCgroupDir(v2, "memory");
  if (own.empty() || ::access((own + "/cgroup.procs").c_str(), W_OK) != 0) return false;
  // In v2 a group's children get the memory controller only when the group
  // hands it down; a group that holds processes (other than the root) cannot.
  if (v2 && !ListHas(ReadSmallFile(own + "/cgroup.subtree_control"), "memory") &&
      !WriteText(own + "/cgroup.subtree_control", "+memory"))
    return false;
  const std::string jobDir = MakeJobDir(own);
  if (jobDir.empty()) return false;
  if (v2) WriteText(jobDir + "/cgroup.subtree_control", "+memory");

  const std::string bytes = std::to_string(limitBytes_);
  bool usable = true;
  for (std::size_t index = 0; index < lanes_.size() && usable; ++index) {
    LaneGroup& lane = *lanes_[index];
    const std::string group = LaneDir(jobDir, index);
    if (::mkdir(group.c_str(), 0755) != 0) {
      usable = false;
      break;
    }
    lane.dirs_.push_back(group);
    if (limitBytes_ > 0) {
      usable = v2 ? WriteText(group + "/memory.max", bytes)
                  : WriteText(group + "/memory.limit_in_bytes", bytes);
      // Swap would let a group go past its limit instead of being ended;
      // where the system has none these fail, and nothing is lost.
      if (v2) {
        WriteText(group + "/memory.swap.max", "0");
        WriteText(group + "/memory.oom.group", "1");
      } else {
        WriteText(group + "/memory.swappiness", "0");
        WriteText(group + "/memory.memsw.limit_in_bytes", bytes);
      }
    }
    lane.joins_.emplace_back(OpenFile(group + "/cgroup.procs", O_WRONLY));
    // The peak is reset at every run; a kernel that cannot reset it (v2
    // before Linux 6.12) gives no figure of the run's own.
    UniqueFd peak(OpenFile(group + (v2 ? "/memory.peak" : "/memory.max_usage_in_bytes"), O_RDWR));
    const char* reset = v2 ? "reset" : "0";
    if (peak && ::pwrite(peak.get(), reset, std::char_traits<char>::length(reset), 0) >= 0) {
      lane.peak_ = peak.get();
      lane.files_.push_back(std::move(peak));
    }
    lane.memoryKind_ = v2 ? GroupKind::kCgroupV2 : GroupKind::kCgroupV1;
    lane.oomFile_ = group + (v2 ? "/memory.events" : "/memory.oom_control");
    lane.killsBefore_ = lane.OomKills();
    // With a limit every lane needs an account of OOM kills to judge by;
    // without one the group is of use only for its peak.
    usable = lane.joins_.back() &&
             (limitBytes_ > 0 ? lane.killsBefore_ >= 0 : lane.peak_ >= 0);
  }
  if (!usable) {
    for (auto& lane : lanes_) {
      lane->files_.clear();
      lane->joins_.clear();
      for (const std::string& dir : lane->dirs_) ::rmdir(dir.c_str());
      lane->dirs_.clear();
      lane->peak_ = -1;
      lane->memoryKind_ = GroupKind::kNone;
    }
    ::rmdir(jobDir.c_str());
    return false;
  }
  jobDirs_.push_back(jobDir);
  memoryKind_ = v2 ? GroupKind::kCgroupV2 : GroupKind::kCgroupV1;
  if (limitBytes_ > 0) enforcement_ = kind;
  return true;
}

bool LaneGroups::TryCpu(GroupKind kind) {
  const bool v2 = kind == GroupKind::kCgroupV2;
  const char* file = v2 ? "/cpu.stat" : "/cpuacct.usage";
  // A v2 memory group counts CPU time too (cpu.stat is in every v2 group);
  // so does a v1 one in a hierarchy that also holds cpuacct.
  const std::string own = OwnCgroupDir(v2, "cpuacct");
  const bool shared =
      memoryKind_ == kind && (v2 || own == OwnCgroupDir(false, "memory"));
  std::string jobDir;
  if (!shared) {
    jobDir = MakeJobDir(own);
    if (jobDir.empty()) return false;
  }
  bool usable = true;
  for (std::size_t index = 0; index < lanes_.size() && usable; ++index) {
    LaneGroup& lane = *lanes_[index];
    std::string group;
    if (shared) {
      group = lane.dirs_.front();
    } else {
      group = LaneDir(jobDir, index);
      if (::mkdir(group.c_str(), 0755) != 0) {
        usable = false;
        break;
      }
      lane.dirs_.push_back(group);
      lane.joins_.emplace_back(OpenFile(group + "/cgroup.procs", O_WRONLY));
      usable = static_cast<bool>(lane.joins_.back());
    }
    UniqueFd usage(OpenFile(group + file, O_RDONLY));
    if (!usage) usable = false;
    lane.cpuUsage_ = usage.get();
    lane.cpuKind_ = kind;
    lane.files_.push_back(std::move(usage));
    usable = usable && lane.CpuMicros() >= 0;
  }
  if (!usable) {
    // Undo only what this made: the groups of this hierarchy are the last.
    for (auto& lane : lanes_) {
      lane->cpuUsage_ = -1;
      lane->cpuKind_ = GroupKind::kNone;
      if (!shared && lane->dirs_.size() > (lane->memoryKind_ != GroupKind::kNone ? 1U : 0U)) {
        lane->joins_.pop_back();
        ::rmdir(lane->dirs_.back().c_str());
        lane->dirs_.pop_back();
      }
      if (!lane->files_.empty() && (lane->files_.size() > (lane->peak_ >= 0 ? 1U : 0U)))
        lane->files_.pop_back();
    }
    if (!shared) ::rmdir(jobDir.c_str());
    return false;
  }
  if (!shared) jobDirs_.push_back(jobDir);
  cpuKind_ = kind;
  return true;
}

}  // namespace vesk
