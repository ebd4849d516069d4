/*
 * Backs the tests with real files and processes, and reads /proc and pidfds to tell what a test
 * left running or open. ReadFile turns a failed read into an empty string, and the /proc checks
 * build on that: a process that vanishes in mid-check reads as empty text. ListDir likewise serves
 * both the scratch-name search and the counts of tasks and descriptors.
 */
#include "tests/support/test_support.h"

#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "engine/base/random_source.h"
#include "engine/base/whole_files.h"
#include "engine/job/job_record.h"

namespace vesk::test {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "vesk-test-XXXXXX").string();
  // mkdtemp writes the chosen name over the X's in pattern, so path_ can be taken only afterwards.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string Fixture(const std::string& behaviour) {
  return std::string(VESK_FIXTURE_DIR) + "/fx_" + behaviour;
}

std::string ReadFile(const std::string& path) {
  // Not an ifstream: libstdc++ throws from a failed read whatever the
  // stream's exception mask says.
  std::string content;
  if (!ReadWholeFile(path, content)) content.clear();
  return content;
}

void WriteFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary);
  out << content;
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::vector<std::string> ListDir(const std::string& path) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path))
    names.push_back(entry.path().filename().string());
  // Directory iteration has no defined order; sorting lets tests compare whole lists.
  std::sort(names.begin(), names.end());
  return names;
}

bool IsScratchName(const std::string& name) {
  return name.size() == kScratchNameLength &&
         name.find_first_not_of("0123456789") == std::string::npos;
}

std::vector<std::string> ScratchNamesIn(const std::string& path) {
  std::vector<std::string> names;
  for (const std::string& name : ListDir(path)) {
    if (IsScratchName(name)) names.push_back(name);
  }
  return names;
}

void UseFixtures(JobRecord& record, const std::string& gen, const std::string& prog1,
                 const std::string& prog2, bool ignoreSpaces) {
  const auto program = [](const std::string& name) {
    return name.find('/') == std::string::npos ? Fixture(name) : name;
  };
  record.programs[Role::kGenerator].copy = program(gen);
  record.programs[Role::kProgram1].copy = program(prog1);
  record.programs[Role::kProgram2].copy = program(prog2);
  record.inputName = "input.txt";
  record.outputName = "output.txt";
  record.limits.cpuMillis = 1000;
  if (ignoreSpaces) record.comparison = {CompareMode::kIgnoreSpaces, 0.0};
}

int ParentOf(int pid) {
  const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
  // The name in parentheses may itself hold spaces or ')', so the fields are counted from the last
  // one: "42 (a) b) S 7" gives state S and parent 7.
  const auto close = stat.rfind(')');
  if (close == std::string::npos) return 0;
  char state = 0;
  int parent = 0;
  std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &parent);
  return parent;
}

bool NoChildProcesses() {
  siginfo_t info{};
  // WNOWAIT leaves an ended child unreaped, so its owner can still collect its status. ECHILD
  // means there is no child at all; a running child gives 0 instead and leads to the closer look
  // below.
  if (::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) < 0 && errno == ECHILD) return true;
  // clang's sanitizer runtimes start llvm-symbolizer as a child of the
  // tested process to name the frames of a report (ThreadSanitizer also for
  // the races its suppressions then hide) and keep it to the end: the
  // runtime's helper, not a process the code under test left.
  for (const std::string& task : ListDir("/proc/self/task")) {
    std::istringstream children(ReadFile("/proc/self/task/" + task + "/children"));
    for (std::string pid; children >> pid;) {
      if (ReadFile("/proc/" + pid + "/comm") != "llvm-symbolizer\n") return false;
    }
  }
  return true;
}

bool WaitUntilGone(int pid, int timeoutMs) {
  // A pidfd becomes readable when its process ends, and unlike waitpid it also works for processes
  // that are not our children.
  const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  // ESRCH means the process had already gone.
  if (fd < 0) return errno == ESRCH;
  pollfd p{fd, POLLIN, 0};
  const int ready = ::poll(&p, 1, timeoutMs);
  ::close(fd);
  return ready == 1;
}

// The listing includes the descriptor that reads the directory itself: with 0, 1 and 2 open it
// finds four names, hence the minus one.
int OpenDescriptorCount() { return static_cast<int>(ListDir("/proc/self/fd").size()) - 1; }

}  // namespace vesk::test
