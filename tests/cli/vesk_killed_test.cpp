// `vesk run` killed with SIGKILL, which it cannot catch: the running
// program must die with it, and the next job in the folder removes what the
// dead one left (its scratch directory, its lanes' cgroups).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/base/file_ops.h"
#include "engine/base/unique_fd.h"
#include "tests/cli/vesk_process.h"
#include "tests/support/scoped_env.h"
#include "tests/support/test_support.h"

namespace vesk::test {
namespace {

using ::testing::IsEmpty;
using ::testing::SizeIs;

// The cgroup folders process pid is in whose path names a job of vesk
// (".../vesk-VESKPID-N/lane-K"), as this process reaches them: each
// "ID:CONTROLLERS:PATH" line of /proc/PID/cgroup under every cgroup mount.
std::vector<std::string> JobGroupsOf(int pid, int veskPid) {
  const std::string mark = "/vesk-" + std::to_string(veskPid) + "-";
  std::vector<std::string> paths;
  std::ifstream groups("/proc/" + std::to_string(pid) + "/cgroup");
  for (std::string line; std::getline(groups, line);) {
    const std::size_t at = line.find(mark);
    if (at == std::string::npos) continue;
    paths.push_back(line.substr(line.find(':', line.find(':') + 1) + 1));
  }
  std::vector<std::string> dirs;
  std::ifstream mounts("/proc/self/mountinfo");
  for (std::string line; std::getline(mounts, line);) {
    std::istringstream fields(line);
    std::string id, parent, dev, root, mountPoint, word, type;
    fields >> id >> parent >> dev >> root >> mountPoint;
    while (fields >> word && word != "-") {
    }
    fields >> type;
    if ((type != "cgroup" && type != "cgroup2") || root != "/") continue;
    for (const std::string& path : paths) {
      if (IsDirectory(mountPoint + path)) dirs.push_back(mountPoint + path);
    }
  }
  return dirs;
}

TEST(VeskKilledTest, TheProgramDiesWithVeskAndTheNextJobRemovesWhatWasLeft) {
  TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "ready.fifo").c_str(), 0600), 0);
  // Program 2 starts a grandchild, says so through the fifo, then waits for
  // ever without using CPU time: without a wall-clock limit only vesk ends it.
  VeskProcess vesk(FixtureRun("gen", "copy", "grandchild_sleep", {"-t", "3"}), dir.path());
  const UniqueFd ready(::open((dir / "ready.fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  ASSERT_TRUE(ready);
  pollfd p{ready.get(), POLLIN, 0};
  ASSERT_EQ(::poll(&p, 1, kPatienceMs), 1) << "program 2 did not start";
  char text[32] = {};
  ASSERT_GT(::read(ready.get(), text, sizeof text - 1), 0);
  const int grandchild = std::atoi(text);
  const int program = ParentOf(grandchild);
  ASSERT_GT(program, 0);
  ASSERT_EQ(ParentOf(program), vesk.Pid());
  const std::vector<std::string> groups = JobGroupsOf(program, vesk.Pid());
  ASSERT_THAT(ScratchDirsIn(dir.path()), SizeIs(1));
  const std::string scratch = dir / ScratchDirsIn(dir.path()).front();
  EXPECT_TRUE(IsRegularFile(scratch + "/owner"));

  vesk.Signal(SIGKILL);
  EXPECT_EQ(vesk.Wait().status, 128 + SIGKILL);
  // The program is ended with vesk; what it started stays until its group
  // is removed.
  EXPECT_TRUE(WaitUntilGone(program, kPatienceMs)) << "program 2 outlived vesk";
  EXPECT_TRUE(IsDirectory(scratch));

  const VeskResult next = RunVesk(FixtureRun("gen", "copy", "copy", {"-n", "1"}), dir.path());
  EXPECT_EQ(next.status, 0);
  EXPECT_EQ(next.out, "trials: 1\nNo difference in 1 trials\n");
  EXPECT_FALSE(IsDirectory(scratch));
  EXPECT_THAT(ScratchDirsIn(dir.path()), IsEmpty());
  for (const std::string& group : groups) EXPECT_FALSE(IsDirectory(group)) << group;
  // Everything in the dead job's groups was ended with them.
  if (!groups.empty()) {
    EXPECT_TRUE(WaitUntilGone(grandchild, kPatienceMs));
  }
  ::kill(grandchild, SIGKILL);
}

// A compiler dies with vesk, whatever ends vesk, with everything it started
// (a driver's cc1plus), and its temporaries go into the job's own folder,
// not $TMPDIR. Once kill -9 left cc1plus running and its .s file in the
// system's temporary folder, and an interrupt left empty ccXXXXXX.s files.
TEST(VeskKilledTest, ACompilerDiesWithVeskAndLeavesNothingInTmpdir) {
  for (const int signal : {SIGKILL, SIGINT}) {
    SCOPED_TRACE(::strsignal(signal));
    TempDir dir;
    ASSERT_EQ(::mkdir((dir / "bin").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((dir / "tmp").c_str(), 0755), 0);
    ASSERT_EQ(::mkfifo((dir / "ready.fifo").c_str(), 0600), 0);
    // A compiler that works slowly: a temporary file, a helper process of
    // its own (as cc1plus is the driver's), word through the fifo, a wait.
    WriteFile(dir / "bin/g++",
              "#!/bin/sh\n"
              "case \"$1\" in -v) echo 'g++ version 0 (slow)' >&2; exit 0;; esac\n"
              ": > \"${TMPDIR:-/tmp}/ccSLOW.s\"\n"
              "sleep 300 &\n"
              "echo $! > ready.fifo\n"
              "wait\n");
    ASSERT_EQ(::chmod((dir / "bin/g++").c_str(), 0755), 0);
    WriteFile(dir / "slow.cpp", "int main() {}\n");
    VeskProcess vesk({"run", "-g", Fixture("gen"), "-s", "slow.cpp", "-p", Fixture("copy")},
                     dir.path(), {},
                     {"env", "PATH=" + dir / "bin" + ":/usr/bin:/bin", "TMPDIR=" + dir / "tmp",
                      "XDG_CACHE_HOME=" + dir / "cache"});
    const UniqueFd ready(::open((dir / "ready.fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    ASSERT_TRUE(ready);
    pollfd p{ready.get(), POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, kPatienceMs), 1) << "the compiler did not start";
    char text[32] = {};
    ASSERT_GT(::read(ready.get(), text, sizeof text - 1), 0);
    const int helper = std::atoi(text);
    ASSERT_GT(helper, 0);

    vesk.Signal(signal);
    const VeskResult result = vesk.Wait();
    EXPECT_EQ(result.status, signal == SIGKILL ? 128 + SIGKILL : 130);
    EXPECT_TRUE(WaitUntilGone(helper, kPatienceMs)) << "the compiler's helper outlived vesk";
    EXPECT_THAT(ListDir(dir / "tmp"), IsEmpty());
    // An interrupt leaves nothing; after kill -9 the scratch directory
    // stays for the next job to remove.
    if (signal == SIGINT) {
      EXPECT_THAT(ScratchDirsIn(dir.path()), IsEmpty());
    }
    ::kill(helper, SIGKILL);
  }
}

// Killed while a candidate of the shrinking runs, vesk leaves the input file
// holding the failing input, never the candidate: candidates run in its
// scratch directory, which the next job removes.
TEST(VeskKilledTest, KilledWhileShrinkingTheInputIsTheFailingOne) {
  constexpr const char* kOriginal = "8\n5 3 9 -4 7 1 -6 2\n";
  TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "ready.fifo").c_str(), 0600), 0);
  const ScopedEnv fifo("VESK_READY_FIFO", dir / "ready.fifo");
  const UniqueFd ready(::open((dir / "ready.fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  ASSERT_TRUE(ready);
  VeskProcess vesk(FixtureRun("list_gen", "sum_ref", "sum_skip_neg_wait_candidate", {"--shrink"}),
                   dir.path());
  pollfd p{ready.get(), POLLIN, 0};
  ASSERT_EQ(::poll(&p, 1, kPatienceMs), 1) << "no candidate ran";
  vesk.Signal(SIGKILL);
  EXPECT_EQ(vesk.Wait().status, 128 + SIGKILL);
  EXPECT_EQ(ReadFile(dir / "input.txt"), kOriginal);
  EXPECT_EQ(ReadFile(dir / "input.txt.orig"), kOriginal);
  ASSERT_THAT(ScratchDirsIn(dir.path()), SizeIs(1));

  const VeskResult next = RunVesk(FixtureRun("gen", "copy", "copy", {"-n", "1"}), dir.path());
  EXPECT_EQ(next.status, 0);
  EXPECT_THAT(ScratchDirsIn(dir.path()), IsEmpty());
}

// A scratch directory whose owner still runs, and one without an owner
// file (the user's, perhaps), are left alone.
TEST(VeskKilledTest, ScratchDirectoriesOfLiveJobsOrWithoutOwnerStay) {
  struct Row {
    const char* name;
    std::string owner;  // the owner file's text; empty: none
  };
  std::ifstream stat("/proc/self/stat");
  const std::string self((std::istreambuf_iterator<char>(stat)), {});
  std::istringstream fields(self.substr(self.rfind(')') + 1));
  std::string field;
  for (int number = 3; number <= 22; ++number) fields >> field;
  char host[256] = {};
  ::gethostname(host, sizeof host - 1);
  std::ifstream bootFile("/proc/sys/kernel/random/boot_id");
  std::string boot;
  bootFile >> boot;
  const std::vector<Row> rows = {
      {"no owner file", ""},
      {"this test's own process",
       std::to_string(::getpid()) + " " + field + " " + boot + " " + host + "\n"},
      {"another machine's", "1 1 some-boot some-other-host\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    ASSERT_EQ(::mkdir((dir / "0001234").c_str(), 0755), 0);
    WriteFile(dir / "0001234/kept", "kept\n");
    if (!row.owner.empty()) WriteFile(dir / "0001234/owner", row.owner);
    const VeskResult result = RunVesk(FixtureRun("gen", "copy", "copy", {"-n", "1"}), dir.path());
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(ReadFile(dir / "0001234/kept"), "kept\n");
  }
}

}  // namespace
}  // namespace vesk::test
