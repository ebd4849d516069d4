// Starting, watching and ending one child.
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
#include "tests/support/test_support.h"
#include "tests/support/timed_job.h"

namespace vesk {
namespace {

using test::Fixture;
using test::TempDir;

bool Readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, 0) == 1;
}

ChildHandle Start(const std::string& path, const std::string& dir) {
  SpawnOptions options;
  options.argv = {path};
  options.workingDirectory = dir;
  return StartChild(options);
}

// Waits for the child's exit through its descriptor.
void WaitForExit(const ChildHandle& child) {
  pollfd p{child.ExitFd(), POLLIN, 0};
  ASSERT_EQ(::poll(&p, 1, 60'000), 1);
}

// The soft and hard limit of a process that /proc names which ("Max cpu
// time", "Max file size"), as it shows them.
std::pair<std::string, std::string> ResourceLimits(const std::string& pid,
                                                   const std::string& which = "Max cpu time") {
  std::ifstream limits("/proc/" + pid + "/limits");
  for (std::string line; std::getline(limits, line);) {
    if (line.rfind(which, 0) != 0) continue;
    std::istringstream fields(line.substr(which.size()));
    std::string soft, hard;
    fields >> soft >> hard;
    return {soft, hard};
  }
  return {};
}

// A child dies with whatever started it: here the thread that started it
// ends without ending it, as every thread does when the tool is killed.
TEST(StartChild, ChildIsKilledWhenTheThreadThatStartedItEnds) {
  TempDir dir;
  ChildHandle child;
  std::thread([&] { child = Start(Fixture("sleep"), dir.path()); }).join();
  ASSERT_TRUE(child.Started());
  pollfd p{child.ExitFd(), POLLIN, 0};
  ASSERT_EQ(::poll(&p, 1, test::kPatienceMs), 1) << "the child outlived what started it";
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
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  ChildHandle child = Start(Fixture("list_fds"), dir.path());
  ASSERT_TRUE(child.Started());
  WaitForExit(child);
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
  for (const char* name : {"text", "empty", "folder", "missing"}) {
    ::chmod((dir / name).c_str(), 0755);
    ChildHandle child = Start(dir / name, dir.path());
    EXPECT_FALSE(child.Started()) << name;
    EXPECT_NE(child.StartError(), 0) << name;
    EXPECT_TRUE(child.HasExited()) << name;
    EXPECT_EQ(child.CpuMillis(), 0) << name;
  }
  EXPECT_TRUE(test::NoChildProcesses());
}

TEST(StartChild, DestroyingTheHandleEndsTheWholeGroupAndReaps) {
  TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "ready.fifo").c_str(), 0600), 0);
  int grandchild = 0;
  {
    ChildHandle child = Start(Fixture("grandchild_sleep"), dir.path());
    ASSERT_TRUE(child.Started());
    grandchild = std::stoi(test::ReadFile(dir / "ready.fifo"));
    EXPECT_FALSE(child.HasExited());
  }
  EXPECT_TRUE(test::NoChildProcesses());
  EXPECT_TRUE(test::WaitUntilGone(grandchild, 10'000));
}

TEST(WatchdogTick, WakesTheWorkerOnlyOnceTheChildHasExited) {
  TempDir dir;
  WatchedChild watched;
  EXPECT_FALSE(watched.Tick(1000)) << "an unarmed watchdog stays at rest";

  ChildHandle child = Start(Fixture("sleep"), dir.path());
  ASSERT_TRUE(child.Started());
  watched.Arm(child);
  // A sleeping child uses no CPU time: the tick keeps waiting.
  EXPECT_TRUE(watched.Tick(1000));
  EXPECT_FALSE(Readable(watched.WakeFd()));

  watched.EndIfRunning();
  WaitForExit(child);
  EXPECT_FALSE(watched.Tick(1000)) << "an exited child disarms the watchdog";
  EXPECT_TRUE(Readable(watched.WakeFd()));
  EXPECT_FALSE(watched.Tick(1000)) << "and it stays disarmed";

  // Arming again clears the remembered wake.
  watched.Arm(child);
  EXPECT_FALSE(Readable(watched.WakeFd()));
  watched.Forget();
  EXPECT_FALSE(watched.Tick(1000));
}

TEST(WatchdogTick, WakesTheWorkerOnceTheChildIsOverItsLimit) {
  TempDir dir;
  WatchedChild watched;
  ChildHandle child = Start(Fixture("spin"), dir.path());
  ASSERT_TRUE(child.Started());
  watched.Arm(child);
  // With a limit of 0 ms any CPU time at all is too much; wait until the
  // child has been charged a millisecond (it spins, so that comes soon; the
  // bound only guards against a child that never runs).
  const auto giveUp = std::chrono::steady_clock::now() + test::kHangGuard;
  while (child.CpuMillis() < 1) {
    ASSERT_LT(std::chrono::steady_clock::now(), giveUp) << "the child was never charged";
  }
  EXPECT_FALSE(watched.Tick(0));
  EXPECT_TRUE(Readable(watched.WakeFd()));
  EXPECT_FALSE(child.HasExited()) << "the worker, not the tick, ends the child";
  watched.Forget();
}

// How a child ended is kept once it is reaped.
struct ExitRow {
  const char* name;
  const char* behaviour;
  bool waitForExit;  // false: the handle ends a child still running
  bool exited;
  int exitStatus;
  int signal;
};

void PrintTo(const ExitRow& row, std::ostream* out) { *out << row.name; }

class KillAndReapTest : public ::testing::TestWithParam<ExitRow> {};

TEST_P(KillAndReapTest, KeepsHowTheChildEnded) {
  const ExitRow& row = GetParam();
  TempDir dir;
  test::WriteFile(dir / "input.txt", "1\n");
  ChildHandle child = Start(Fixture(row.behaviour), dir.path());
  ASSERT_TRUE(child.Started());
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
  while (child.CpuMillis() < 20) {
    ASSERT_LT(std::chrono::steady_clock::now(), giveUp) << "the child was never charged";
  }
  EXPECT_GE(child.KillAndReap()->cpuMillis, 20);
}

// The child's standard streams come from the options; nothing else leaks.
TEST(StartChild, StandardStreamsComeFromTheOptions) {
  TempDir dir;
  test::WriteFile(dir / "in", "two words\n");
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

// A child's environment is the tool's own as it is at the start, or the one
// made for it: the tool's as it was then, with the settings in place of the
// tool's variables of those names (one of each name).
TEST(StartChild, EnvironmentIsTheToolsOrTheOneMade) {
  struct Row {
    const char* name;
    std::optional<std::string> toolsB;  // VESK_ENV_B before the environment is made
    std::vector<std::string> settings;
    std::optional<std::string> laterA;  // VESK_ENV_A set after it is made
    std::string printed;                // A|B|how many B there are
  };
  const std::vector<Row> rows = {
      {"the tool's own, as at the start", "old", {}, "later", "later|old|1"},
      {"a setting added", std::nullopt, {"VESK_ENV_A=x"}, std::nullopt, "x|unset|0"},
      {"a setting in place of the tool's", "old", {"VESK_ENV_B=new"}, std::nullopt, "unset|new|1"},
      {"the tool's other variables kept", "old", {"VESK_ENV_A=x"}, std::nullopt, "x|old|1"},
      {"the tool's as it was when made", std::nullopt, {"VESK_ENV_B=new"}, "later", "unset|new|1"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    const test::ScopedEnv unsetA("VESK_ENV_A", std::nullopt);
    const test::ScopedEnv b("VESK_ENV_B", row.toolsB);
    const ChildEnvironment environment(row.settings);
    EXPECT_EQ(environment.Block() == nullptr, row.settings.empty());
    const test::ScopedEnv a("VESK_ENV_A", row.laterA);
    const UniqueFd out(::open((dir / "out").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    SpawnOptions options;
    options.argv = {"/bin/sh", "-c",
                    "printf '%s|%s|' \"${VESK_ENV_A-unset}\" \"${VESK_ENV_B-unset}\"; "
                    "env | grep -c '^VESK_ENV_B=' | tr -d '\\n'"};
    options.output = out.get();
    options.environment = environment.Block();
    ChildHandle child = StartChild(options);
    ASSERT_TRUE(child.Started());
    WaitForExit(child);
    child.KillAndReap();
    EXPECT_EQ(test::ReadFile(dir / "out"), row.printed);
  }
}

// A grandchild that makes a session of its own escapes the group kill; the
// handle ends it all the same once the child is done with, also while
// another child of the tool runs (as another lane's does).
class EscapingDescendantTest : public ::testing::TestWithParam<bool> {};

TEST_P(EscapingDescendantTest, IsEndedWithItsChild) {
  const bool anotherChildRuns = GetParam();
  TempDir dir;
  test::WriteFile(dir / "input.txt", "1\n");
  ChildHandle other;
  if (anotherChildRuns) other = Start(Fixture("sleep"), dir.path());
  int grandchild = 0;
  {
    ChildHandle child = Start(Fixture("escaping_grandchild_copy"), dir.path());
    ASSERT_TRUE(child.Started());
    WaitForExit(child);
    grandchild = std::stoi(test::ReadFile(dir / "grandchild.pid"));
    EXPECT_EQ(::kill(grandchild, 0), 0) << "the grandchild outlived its parent";
  }
  EXPECT_TRUE(test::WaitUntilGone(grandchild, 10'000));
  if (anotherChildRuns) {
    EXPECT_FALSE(other.HasExited()) << "the other child was taken for a stray";
    other.KillAndReap();
  }
  EXPECT_TRUE(test::NoChildProcesses());
}

INSTANTIATE_TEST_SUITE_P(StartChild, EscapingDescendantTest, ::testing::Bool(),
                         [](const auto& info) {
                           return std::string(info.param ? "WhileAnotherChildRuns" : "Alone");
                         });

}  // namespace
}  // namespace vesk
