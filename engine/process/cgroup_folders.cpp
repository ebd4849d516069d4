#include "engine/process/cgroup_folders.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <sstream>
#include <thread>
#include <vector>

#include "engine/base/file_ops.h"
#include "engine/base/owner_record.h"
#include "engine/base/unique_fd.h"
#include "engine/base/whole_files.h"

namespace vesk {
namespace {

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
  if (!WriteCgroupFile(group + "/cgroup.kill", "1")) {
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
// by MakeJobCgroupDir): a tool killed with SIGKILL removes nothing. A group
// whose maker still runs (the same pid, started before the group was made)
// is another job's, and stays.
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

}  // namespace

bool WriteCgroupFile(const std::string& path, const std::string& text) {
  const UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CLOEXEC));
  return fd && ::write(fd.get(), text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

bool ListHas(std::string_view list, std::string_view word) {
  while (!list.empty()) {
    const std::size_t comma = list.find(',');
    if (list.substr(0, comma) == word) return true;
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return false;
}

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
      // v2's line is "0::PATH"; a v1 hierarchy's names its controllers.
      const bool ours = v2 ? line.compare(0, first, "0") == 0 && controllers.empty()
                           : ListHas(controllers, controller);
      if (ours) {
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
    // A v1 hierarchy's mount names its controllers in its options.
    const bool ours =
        v2 ? type == "cgroup2" : type == "cgroup" && ListHas(superOptions, controller);
    if (!ours) continue;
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

std::string MakeJobCgroupDir(const std::string& own) {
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

}  // namespace vesk
