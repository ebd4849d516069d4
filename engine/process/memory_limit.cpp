#include "engine/process/memory_limit.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string_view>

namespace vesk {
namespace {

constexpr std::uint64_t kMiB = 1024 * 1024;

bool IsDirectory(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool WriteText(const std::string& path, const std::string& text) {
  const UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CLOEXEC));
  return fd && ::write(fd.get(), text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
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

// The folder of the tool's own cgroup in the hierarchy of kind (v2, or v1's
// memory controller), as this process reaches it; empty when there is none.
std::string OwnCgroupDir(MemoryEnforcement kind) {
  const bool v2 = kind == MemoryEnforcement::kCgroupV2;
  // The tool's own place in the hierarchy: "ID:CONTROLLERS:PATH".
  std::string ownPath;
  {
    std::ifstream groups("/proc/self/cgroup");
    for (std::string line; std::getline(groups, line);) {
      const std::size_t first = line.find(':');
      const std::size_t second = line.find(':', first + 1);
      if (first == std::string::npos || second == std::string::npos) continue;
      const std::string_view controllers(line.data() + first + 1, second - first - 1);
      if (v2 ? line.compare(0, first, "0") == 0 && controllers.empty()
             : ListHas(controllers, "memory")) {
        ownPath = line.substr(second + 1);
        break;
      }
    }
  }
  if (ownPath.empty()) return {};
  // Where that hierarchy is mounted: "ID PARENT DEV ROOT MOUNTPOINT OPTIONS
  // [TAGS...] - FSTYPE SOURCE SUPEROPTIONS".
  std::ifstream mounts("/proc/self/mountinfo");
  for (std::string line; std::getline(mounts, line);) {
    std::istringstream fields(line);
    std::string id, parent, dev, root, mountPoint, word;
    fields >> id >> parent >> dev >> root >> mountPoint;
    while (fields >> word && word != "-") {}
    std::string type, source, superOptions;
    fields >> type >> source >> superOptions;
    if (v2 ? type != "cgroup2" : type != "cgroup" || !ListHas(superOptions, "memory")) continue;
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

LaneMemory::LaneMemory(MemoryEnforcement enforcement, std::uint64_t limitBytes,
                       std::string groupDir)
    : enforcement_(enforcement), limitBytes_(limitBytes), groupDir_(std::move(groupDir)) {
  if (!groupDir_.empty()) {
    procs_.reset(::open((groupDir_ + "/cgroup.procs").c_str(), O_WRONLY | O_CLOEXEC));
    killsBefore_ = OomKills();
  }
}

LaneMemory::~LaneMemory() {
  procs_.reset();
  if (!groupDir_.empty()) ::rmdir(groupDir_.c_str());
}

std::int64_t LaneMemory::OomKills() const {
  const char* file =
      enforcement_ == MemoryEnforcement::kCgroupV2 ? "/memory.events" : "/memory.oom_control";
  std::ifstream in(groupDir_ + file);
  for (std::string key; in >> key;) {
    std::int64_t value = 0;
    if (!(in >> value)) break;
    if (key == "oom_kill") return value;
  }
  return -1;
}

void LaneMemory::Prepare(SpawnOptions& options) {
  if (enforcement_ == MemoryEnforcement::kAddressSpace) {
    options.addressSpaceBytes = limitBytes_;
  } else {
    options.joinCgroupFd = procs_.get();
  }
}

bool LaneMemory::WentOver(const ChildExit& exit, bool endedByItself) {
  if (enforcement_ == MemoryEnforcement::kAddressSpace) {
    return endedByItself &&
           (static_cast<std::uint64_t>(exit.maxRssKiB) * 1024 >= limitBytes_ || !exit.exited);
  }
  const std::int64_t kills = OomKills();
  const bool over = kills > killsBefore_;
  killsBefore_ = kills;
  return over;
}

MemoryLimiter::MemoryLimiter(std::int64_t limitMiB, std::int32_t lanes, MemoryEnforcement wish)
    : limitBytes_(static_cast<std::uint64_t>(limitMiB) * kMiB) {
  lanes = std::max<std::int32_t>(lanes, 1);
  bool made = false;
  if (wish == MemoryEnforcement::kAuto || wish == MemoryEnforcement::kCgroupV2)
    made = TryCgroups(MemoryEnforcement::kCgroupV2, lanes);
  if (!made && (wish == MemoryEnforcement::kAuto || wish == MemoryEnforcement::kCgroupV1))
    made = TryCgroups(MemoryEnforcement::kCgroupV1, lanes);
  if (made) return;
  enforcement_ = MemoryEnforcement::kAddressSpace;
  for (std::int32_t lane = 0; lane < lanes; ++lane)
    lanes_.push_back(std::make_unique<LaneMemory>(enforcement_, limitBytes_, std::string()));
}

MemoryLimiter::~MemoryLimiter() {
  lanes_.clear();
  if (!jobDir_.empty()) ::rmdir(jobDir_.c_str());
}

// Makes the job's group and a limited group for each lane in the tool's own
// cgroup; false (with nothing left behind) when this kind cannot be used.
bool MemoryLimiter::TryCgroups(MemoryEnforcement kind, std::int32_t lanes) {
  const bool v2 = kind == MemoryEnforcement::kCgroupV2;
  const std::string own = OwnCgroupDir(kind);
  if (own.empty() || ::access((own + "/cgroup.procs").c_str(), W_OK) != 0) return false;
  // In v2 a group's children get the memory controller only when the group
  // hands it down; a group that holds processes (other than the root) cannot.
  if (v2 && !ListHas(ReadText(own + "/cgroup.subtree_control"), "memory") &&
      !WriteText(own + "/cgroup.subtree_control", "+memory"))
    return false;
  std::string dir;
  for (int attempt = 0; attempt < 100 && dir.empty(); ++attempt) {
    const std::string name =
        own + "/vesk-" + std::to_string(::getpid()) + "-" + std::to_string(attempt);
    if (::mkdir(name.c_str(), 0755) == 0)
      dir = name;
    else if (errno != EEXIST)
      return false;
  }
  if (dir.empty()) return false;
  jobDir_ = dir;
  if (v2) WriteText(jobDir_ + "/cgroup.subtree_control", "+memory");

  const std::string bytes = std::to_string(limitBytes_);
  for (std::int32_t lane = 0; lane < lanes; ++lane) {
    const std::string group = jobDir_ + "/lane-" + std::to_string(lane + 1);
    if (::mkdir(group.c_str(), 0755) != 0) break;
    auto memory = std::make_unique<LaneMemory>(kind, limitBytes_, group);
    const bool limited = v2 ? WriteText(group + "/memory.max", bytes)
                            : WriteText(group + "/memory.limit_in_bytes", bytes);
    if (!limited || ::access((group + "/cgroup.procs").c_str(), W_OK) != 0) break;
    // Swap would let a group go past its limit instead of being ended; where
    // the system has none these fail, and nothing is lost.
    if (v2) {
      WriteText(group + "/memory.swap.max", "0");
      WriteText(group + "/memory.oom.group", "1");
    } else {
      WriteText(group + "/memory.swappiness", "0");
      WriteText(group + "/memory.memsw.limit_in_bytes", bytes);
    }
    lanes_.push_back(std::move(memory));
  }
  // Every lane needs its group, and an account of OOM kills to judge by.
  bool usable = static_cast<std::int32_t>(lanes_.size()) == lanes;
  for (const auto& lane : lanes_) usable = usable && lane->CanJudge();
  if (!usable) {
    lanes_.clear();
    ::rmdir(jobDir_.c_str());
    jobDir_.clear();
    return false;
  }
  enforcement_ = kind;
  return true;
}

}  // namespace vesk
