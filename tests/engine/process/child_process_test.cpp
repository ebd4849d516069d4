// Starting and ending one child.
#include "engine/process/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/unique_fd.h"
#include "engine/job/job_record.h"
#include "engine/process/child_environment.h"
#include "tests/support/scoped_env.h"
#include "tests/support/started_child.h"
#include "tests/support/test_support.h"
#include "tests/support/timed_job.h"

namespace vesk {
namespace {

using test::Fixture;
using test::Start;
using test::TempDir;
using test::WaitForExit;

// The soft and hard limit of a process that /proc names which ("Max cpu
// time", "Max file size"), as it shows them.
std::pair<std::string, std::string> ResourceLimits(const std::string& pid,
                                                   const std::string& which = "Max cpu time") {
  std::ifstream limits("/proc/" + pid + "/limits");
  for (std::string line; std::getline(limits, line);) {
    // Only a line that begins with the name counts, as rfind from position 0 looks nowhere else.
    if (line.rfind(which, 0) != 0) continue;
    // The name has spaces of its own, so it is cut off before the rest is split: "Max cpu time  2
    // 3  seconds" gives 2 and 3, and the unit is left unread.
    std::istringstream fields(line.substr(which.size()));
    std::string soft, hard;
    fields >> soft >> hard;
    return {soft, hard};
  }
  // An unreadable file or a name not found gives two empty strings, which match none of the
  // numbers in the rows below.
  return {};
}

// A child dies with whatever started it: here the thread that started it
// ends without ending it, as every thread does when the tool is killed.
TEST(StartChild, ChildIsKilledWhenTheThreadThatStartedItEnds) {
  TempDir dir;
  ChildHandle child;
  // The handle is moved out to the test's own variable, so it outlives the thread: what ends the
  // child is the thread's end, not the handle's destructor.
  std::thread([&] { child = Start(Fixture("sleep"), dir.path()); }).join();
  ASSERT_TRUE(child.Started());
  pollfd p{child.ExitFd(), POLLIN, 0};
  ASSERT_EQ(::poll(&p, 1, test::kPatienceMs), 1) << "the child outlived what started it";
  // The poll has already seen the child end, so the kill in this call comes too late to be the
  // SIGKILL checked below.
  const std::optional<ChildExit>& exit = child.KillAndReap();
  ASSERT_TRUE(exit.has_value());
  EXPECT_FALSE(exit->exited);
  EXPECT_EQ(exit->signal, SIGKILL);
}

// The CPU-time limit is also the child's own, in the whole seconds that
// cover it and a second above (hard: two), for when no watchdog is left to
// end it.
TEST(StartChild, CpuLimitIsAlsoTheChildsOwnResourceLimit) {
  struct Row {
    const char* name;
    std::int32_t millis;
    std::pair<std::string, std::string> limits;  // empty: the tool's own
  };
  // The soft limit is the time rounded up to whole seconds, plus one, and the hard limit one more:
  // 200 ms counts as 1 s and gives 2 and 3, while 1001 ms counts as 2 s and gives 3 and 4.
  const Row rows[] = {
      {"no limit", 0, {}},
      {"part of a second counts as a whole one", 200, {"2", "3"}},
      {"one second", 1000, {"2", "3"}},
      {"just over a second", 1001, {"3", "4"}},
      {"twenty seconds", 20'000, {"21", "22"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    SpawnOptions options;
    options.argv = {Fixture("sleep")};
    options.workingDirectory = dir.path();
    options.cpuLimitMillis = row.millis;
    ChildHandle child = StartChild(options);
    ASSERT_TRUE(child.Started());
    // With no limit set the child keeps what it inherits, which depends on the host, so the
    // expected pair is read from this process.
    const auto expected = row.millis == 0 ? ResourceLimits("self") : row.limits;
    EXPECT_EQ(ResourceLimits(std::to_string(child.Pid())), expected);
  }
}

// The file-size bound is the child's own, soft and hard alike, so that it
// cannot lift it.
TEST(StartChild, FileSizeBoundIsTheChildsOwnResourceLimit) {
  struct Row {
    const char* name;
    std::uint64_t bytes;
    std::pair<std::string, std::string> limits;  // empty: the tool's own
  };
  // One byte over a MiB, 1048576 + 1, shows that the bound is passed on to the byte and not
  // rounded to a larger unit.
  const Row rows[] = {
      {"no bound", 0, {}},
      {"a MiB and a byte", (1 << 20) + 1, {"1048577", "1048577"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    SpawnOptions options;
    options.argv = {Fixture("sleep")};
    options.workingDirectory = dir.path();
    options.fileSizeBytes = row.bytes;
    ChildHandle child = StartChild(options);
    ASSERT_TRUE(child.Started());
    const auto expected = row.bytes == 0 ? ResourceLimits("self", "Max file size") : row.limits;
    EXPECT_EQ(ResourceLimits(std::to_string(child.Pid()), "Max file size"), expected);
  }
}

TEST(StartChild, ChildInheritsOnlyStandardDescriptors) {
  TempDir dir;
  // Descriptors the tool might hold: one without close-on-exec, a pipe.
  const int plain = ::open("/dev/null", O_RDONLY);
  // Neither pipe end has close-on-exec either, so both would reach the child if nothing closed
  // them on the way.
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  ChildHandle child = Start(Fixture("list_fds"), dir.path());
  ASSERT_TRUE(child.Started());
  WaitForExit(child);
  // The fixture writes one descriptor number to a line; a fourth line would be one that came
  // through from this process.
  EXPECT_EQ(test::ReadFile(dir / "output.txt"), "0\n1\n2\n");
  ::close(plain);
  ::close(pipeFds[0]);
  ::close(pipeFds[1]);
}

TEST(StartChild, RelativeNamesResolveInTheWorkingDirectory) {
  TempDir dir;
  test::WriteFile(dir / "input.txt", "7 8 9\n");
  ::link(Fixture("copy").c_str(), (dir / "prog").c_str()) == 0 ||
      ::symlink(Fixture("copy").c_str(), (dir / "prog").c_str());
  {
    // The bare name is found in the child's working directory, not in the one the tests run in,
    // and the inner scope destroys the handle before the check for children left over.
    ChildHandle child = Start("prog", dir.path());
    ASSERT_TRUE(child.Started());
    WaitForExit(child);
    EXPECT_TRUE(child.HasExited());
  }
  EXPECT_EQ(test::ReadFile(dir / "output.txt"), "7 8 9\n");
  EXPECT_TRUE(test::NoChildProcesses());
}

TEST(StartChild, UnrunnableFilesCountAsCrashedAtOnce) {
  TempDir dir;
  test::WriteFile(dir / "text", "no interpreter line\n");
  test::WriteFile(dir / "empty", "");
  ::mkdir((dir / "folder").c_str(), 0755);
  // The mode is set on each name so that a missing execute permission is not what stops the start;
  // for the missing file the chmod fails and changes nothing.
  for (const char* name : {"text", "empty", "folder", "missing"}) {
    ::chmod((dir / name).c_str(), 0755);
    ChildHandle child = Start(dir / name, dir.path());
    EXPECT_FALSE(child.Started()) << name;
    EXPECT_NE(child.StartError(), 0) << name;
    // A child that never started counts as exited, so code that waits for HasExited does not wait
    // for it.
    EXPECT_TRUE(child.HasExited()) << name;
    EXPECT_EQ(child.CpuMillis(), 0) << name;
  }
  EXPECT_TRUE(test::NoChildProcesses());
}

TEST(StartChild, DestroyingTheHandleEndsTheWholeGroupAndReaps) {
  TempDir dir;
  // The fifo must be there before the child starts. Opening it to read blocks until a writer opens
  // it, so the read below returns only once there is a grandchild to name.
  ASSERT_EQ(::mkfifo((dir / "ready.fifo").c_str(), 0600), 0);
  int grandchild = 0;
  {
    ChildHandle child = Start(Fixture("grandchild_sleep"), dir.path());
    ASSERT_TRUE(child.Started());
    grandchild = std::stoi(test::ReadFile(dir / "ready.fifo"));
    // The child is still running here, so its end can only come from the handle's destructor at
    // the end of this scope.
    EXPECT_FALSE(child.HasExited());
  }
  EXPECT_TRUE(test::NoChildProcesses());
  // The grandchild is looked for by its own pid and given time to go, as the handle waits for the
  // child it started.
  EXPECT_TRUE(test::WaitUntilGone(grandchild, 10'000));
}

// How a child ended is kept once it is reaped.
struct ExitRow {
  const char* name;
  const char* behaviour;
  bool waitForExit;  // false: the handle ends a child still running
  // When true, exitStatus holds the child's status and signal is 0; when false, signal holds what
  // ended it and exitStatus is 0.
  bool exited;
  int exitStatus;
  int signal;
};

// GoogleTest calls this to show the parameter in its messages; without it the struct would be
// printed as raw bytes.
void PrintTo(const ExitRow& row, std::ostream* out) { *out << row.name; }

class KillAndReapTest : public ::testing::TestWithParam<ExitRow> {};

TEST_P(KillAndReapTest, KeepsHowTheChildEnded) {
  const ExitRow& row = GetParam();
  TempDir dir;
  test::WriteFile(dir / "input.txt", "1\n");
  ChildHandle child = Start(Fixture(row.behaviour), dir.path());
  ASSERT_TRUE(child.Started());
  // Without this wait the kill below could overtake a child about to end by itself, and the row
  // would see SIGKILL instead of the child's own end.
  if (row.waitForExit) WaitForExit(child);
  const auto& exit = child.KillAndReap();
  ASSERT_TRUE(exit.has_value());
  EXPECT_EQ(exit->exited, row.exited);
  EXPECT_EQ(exit->exitStatus, row.exitStatus);
  EXPECT_EQ(exit->signal, row.signal);
  EXPECT_TRUE(child.HasExited());
  EXPECT_TRUE(test::NoChildProcesses());
  // A second call changes nothing.
  EXPECT_EQ(child.KillAndReap()->signal, row.signal);
}

// The row's name becomes part of the test's name, so it must be unique and made of letters, digits
// or underscores only.
INSTANTIATE_TEST_SUITE_P(
    Ends, KillAndReapTest,
    ::testing::Values(ExitRow{"ExitsWithZero", "copy", true, true, 0, 0},
                      ExitRow{"ExitsWithThree", "exit3", true, true, 3, 0},
                      ExitRow{"Segfaults", "crash", true, false, 0, SIGSEGV},
                      ExitRow{"AbortsAfterItsAnswer", "crash_after_output", true, false, 0,
                              SIGABRT},
                      ExitRow{"EndedWhileAsleep", "sleep", false, false, 0, SIGKILL}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(KillAndReap, ChargesTheCpuTimeOfEveryThread) {
  TempDir dir;
  ChildHandle child = Start(Fixture("spin_threads"), dir.path());
  ASSERT_TRUE(child.Started());
  const auto giveUp = std::chrono::steady_clock::now() + test::kHangGuard;
  // The time is read while the child still runs, until 20 ms are charged; the guard turns a count
  // that never grows into a failure instead of a hang.
  while (child.CpuMillis() < 20) {
    ASSERT_LT(std::chrono::steady_clock::now(), giveUp) << "the child was never charged";
  }
  // The total kept at the reap must not fall below what was already read from the running child.
  EXPECT_GE(child.KillAndReap()->cpuMillis, 20);
}

// The child's standard streams come from the options; nothing else leaks.
TEST(StartChild, StandardStreamsComeFromTheOptions) {
  TempDir dir;
  test::WriteFile(dir / "in", "two words\n");
  // Both files are opened close-on-exec, so the child can have them only as the standard streams
  // the options make of them.
  const int in = ::open((dir / "in").c_str(), O_RDONLY | O_CLOEXEC);
  const int out = ::open((dir / "out").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(in, 0);
  ASSERT_GE(out, 0);
  SpawnOptions options;
  options.argv = {Fixture("cat")};
  options.workingDirectory = dir.path();
  options.input = in;
  options.output = out;
  options.error = kNullDevice;
  {
    ChildHandle child = StartChild(options);
    ASSERT_TRUE(child.Started());
    WaitForExit(child);
    EXPECT_TRUE(child.KillAndReap()->exited);
  }
  EXPECT_EQ(test::ReadFile(dir / "out"), "two words\n");

  // /dev/null as standard input: nothing to read.
  options.input = kNullDevice;
  // The second run writes to a new file, as the first one already holds the words copied before.
  const int empty = ::open((dir / "empty").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  options.output = empty;
  {
    ChildHandle child = StartChild(options);
    ASSERT_TRUE(child.Started());
    WaitForExit(child);
  }
  EXPECT_EQ(test::ReadFile(dir / "empty"), "");
  ::close(in);
  ::close(out);
  ::close(empty);
}

}  // namespace
}  // namespace vesk
