// Where the kernel keeps each task's list of children (/proc/PID/task/TID/
// children) the tree could be walked from the child down, but that file
// exists only with CONFIG_PROC_CHILDREN; every process's stat, with its
// parent's pid, is there on any kernel, so the tree is built from them.
#include "engine/process/process_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>

namespace vesk {
namespace {

struct ProcessStat {
  pid_t pid = 0;
  pid_t parent = 0;
  bool runnable = false;
  std::int64_t ownTicks = 0;     // utime + stime
  std::int64_t waitedTicks = 0;  // cutime + cstime: the children it waited for
};

// Reads "PID (COMM) STATE PPID ..." from the stat file of the process named
// by name in /proc; false when it is gone or cannot be read.
bool ReadStat(int procFd, const char* name, ProcessStat& stat) {
  const std::string path = std::string(name) + "/stat";
  const int fd = ::openat(procFd, path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char text[1024];
  ssize_t got;
  while ((got = ::read(fd, text, sizeof text - 1)) < 0 && errno == EINTR) {}
  ::close(fd);
  if (got <= 0) return false;
  text[got] = '\0';
  // The command's name may hold anything, spaces and parentheses too: the
  // fields start after its last ')'.
  const char* at = std::strrchr(text, ')');
  if (at == nullptr || at[1] != ' ') return false;
  at += 2;
  stat.pid = static_cast<pid_t>(std::atol(text));
  stat.runnable = *at == 'R';
  // After the state: ppid, then utime, stime, cutime and cstime are the
  // 11th to 14th fields after it.
  long long fields[15] = {};
  int field = 0;
  for (const char* p = at; *p != '\0' && field < 15; ++field) {
    while (*p != '\0' && *p != ' ') ++p;
    while (*p == ' ') ++p;
    char* end = nullptr;
    fields[field] = std::strtoll(p, &end, 10);
    if (end == p) return false;
    p = end;
  }
  if (field < 15) return false;
  stat.parent = static_cast<pid_t>(fields[0]);
  stat.ownTicks = fields[10] + fields[11];
  stat.waitedTicks = fields[12] + fields[13];
  return true;
}

}  // namespace

std::vector<TreeUse> ReadTreeUse(const std::vector<pid_t>& children) {
  std::vector<TreeUse> uses(children.size());
  bool any = false;
  for (const pid_t child : children) any = any || child > 0;
  if (!any) return uses;
  DIR* listing = ::opendir("/proc");
  if (listing == nullptr) return uses;
  const int procFd = ::dirfd(listing);
  std::vector<ProcessStat> processes;
  while (const dirent* entry = ::readdir(listing)) {
    if (entry->d_name[0] < '1' || entry->d_name[0] > '9') continue;
    ProcessStat stat;
    if (ReadStat(procFd, entry->d_name, stat)) processes.push_back(stat);
  }
  ::closedir(listing);

  std::unordered_multimap<pid_t, std::size_t> byParent;
  std::unordered_map<pid_t, std::size_t> byPid;
  for (std::size_t i = 0; i < processes.size(); ++i) {
    byParent.emplace(processes[i].parent, i);
    byPid.emplace(processes[i].pid, i);
  }
  const long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
  const std::int64_t nanosPerTick =
      ticksPerSecond > 0 ? 1'000'000'000 / ticksPerSecond : 10'000'000;
  for (std::size_t k = 0; k < children.size(); ++k) {
    const auto root = byPid.find(children[k]);
    if (children[k] <= 0 || root == byPid.end()) continue;
    TreeUse& use = uses[k];
    std::int64_t ticks = processes[root->second].waitedTicks;
    use.runnable = processes[root->second].runnable;
    // Each process has one parent, so a walk down from the root meets each
    // descendant once; the bound only guards against a list read while
    // pids were reused.
    std::vector<pid_t> pending{children[k]};
    for (std::size_t steps = 0; !pending.empty() && steps <= processes.size(); ++steps) {
      const pid_t parent = pending.back();
      pending.pop_back();
      const auto [from, to] = byParent.equal_range(parent);
      for (auto it = from; it != to; ++it) {
        const ProcessStat& descendant = processes[it->second];
        if (descendant.pid == children[k]) continue;
        ticks += descendant.ownTicks + descendant.waitedTicks;
        use.runnable = use.runnable || descendant.runnable;
        pending.push_back(descendant.pid);
      }
    }
    use.descendantsNanos = ticks * nanosPerTick;
  }
  return uses;
}

}  // namespace vesk
