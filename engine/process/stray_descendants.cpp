#include "engine/process/stray_descendants.h"

#include <dirent.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/base/whole_files.h"

namespace vesk {
namespace {

// Spawns hold this shared, a sweep holds it alone: a sweep never runs between
// a child's start and the moment it is known, nor between its reaping and
// the moment it is forgotten.
std::shared_mutex& SweepMutex() {
  static std::shared_mutex mutex;
  return mutex;
}

// The children the tool started and has not reaped, counted, since a reaped
// pid can be handed to a new child before the old one is forgotten.
struct KnownChildren {
  std::mutex mutex;
  std::unordered_map<pid_t, int> count;
};

KnownChildren& Known() {
  static KnownChildren known;
  return known;
}

bool IsKnown(pid_t pid) {
  KnownChildren& known = Known();
  std::lock_guard lock(known.mutex);
  return known.count.contains(pid);
}

// Appends the pids listed in a /proc ".../children" file.
void ReadChildList(const std::string& path, std::vector<pid_t>& pids) {
  const std::string text = ReadSmallFile(path);
  const char* p = text.c_str();
  for (char* end;; p = end) {
    const long pid = std::strtol(p, &end, 10);
    if (end == p) break;
    pids.push_back(static_cast<pid_t>(pid));
  }
}

// Every child of every thread of this process, zombies included.
std::vector<pid_t> OwnChildren() {
  std::vector<pid_t> pids;
  DIR* tasks = ::opendir("/proc/self/task");
  if (tasks == nullptr) return pids;
  for (dirent* entry; (entry = ::readdir(tasks)) != nullptr;) {
    if (entry->d_name[0] == '.') continue;
    ReadChildList(std::string("/proc/self/task/") + entry->d_name + "/children", pids);
  }
  ::closedir(tasks);
  return pids;
}

// Whether the process has no child at all: then none can be a stray, and the
// sweep (a lock every spawn waits on, and a read of every thread's children)
// is not needed. A descendant orphaned by a child's end is handed to the tool
// as the child dies, before the child is reaped, so it is seen here.
bool NoChildren() {
  siginfo_t info{};
  while (::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) < 0) {
    if (errno != EINTR) return errno == ECHILD;
  }
  return false;
}

// A child of the tool that it did not start: not known, not in the tool's
// own process group (a front end's or a test's own children), and not in the
// group of a child that runs (it goes with that group).
bool IsStray(pid_t pid, pid_t ownGroup) {
  if (IsKnown(pid)) return false;
  const pid_t group = ::getpgid(pid);
  return group != ownGroup && !(group > 0 && IsKnown(group));
}

}  // namespace

void AdoptOrphanedDescendants() {
  static std::once_flag once;
  std::call_once(once, [] { ::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0); });
}

pid_t SpawnKnownChild(const std::function<pid_t()>& spawn) {
  std::shared_lock sweep(SweepMutex());
  const pid_t pid = spawn();
  if (pid > 0) {
    KnownChildren& known = Known();
    std::lock_guard lock(known.mutex);
    ++known.count[pid];
  }
  return pid;
}

void ForgetKnownChild(pid_t pid) {
  KnownChildren& known = Known();
  std::lock_guard lock(known.mutex);
  const auto it = known.count.find(pid);
  if (it != known.count.end() && --it->second == 0) known.count.erase(it);
}

void EndStrayDescendants() {
  if (NoChildren()) return;
  const pid_t ownGroup = ::getpgrp();
  // A first look without the lock: with two lanes the other lane's child is
  // nearly always there, and as long as every child is one the tool knows,
  // the other lane's spawns need not wait for a sweep. A child caught
  // between its start and being known looks like a stray here, and the sweep
  // below, which waits for that start, settles it.
  const std::vector<pid_t> children = OwnChildren();
  if (std::none_of(children.begin(), children.end(),
                   [ownGroup](pid_t pid) { return IsStray(pid, ownGroup); })) {
    return;
  }
  std::unique_lock sweep(SweepMutex());
  // Ending a stray can hand its own children to the tool in turn, so sweep
  // until a pass finds none.
  for (bool found = true; found;) {
    found = false;
    for (const pid_t pid : OwnChildren()) {
      if (!IsStray(pid, ownGroup)) continue;
      if (::getpgid(pid) == pid) ::kill(-pid, SIGKILL);
      ::kill(pid, SIGKILL);
      while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
      }
      found = true;
    }
  }
}

}  // namespace vesk
