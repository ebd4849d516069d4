// Starting, watching and ending one child.
#include "engine/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "engine/job_control.h"
#include "engine/job_record.h"
#include "tests/support/test_support.h"

namespace vesk {
namespace {

using test::Fixture;
using test::TempDir;

// The zero timeout makes this a look at the present state, not a wait. It reads nothing, so a
// second call sees the same bytes. A hang-up also makes poll return 1, so that counts as readable
// too.
bool Readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, 0) == 1;
}

// Waits for the child's exit through its descriptor.
void WaitForExit(const ChildHandle& child) {
  pollfd p{child.ExitFd(), POLLIN, 0};
  // The wait is capped at 60 s. ASSERT leaves only this helper, so after a timeout the calling
  // test still runs on with its remaining checks.
  ASSERT_EQ(::poll(&p, 1, 60'000), 1);
}

TEST(RunHidden, ChildInheritsOnlyStandardDescriptors) {
  TempDir dir;
  // Descriptors the tool might hold: one without close-on-exec, a pipe.
  const int plain = ::open("/dev/null", O_RDONLY);
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  ChildHandle child = RunHidden(Fixture("list_fds"), dir.path());
  ASSERT_TRUE(child.Started());
  WaitForExit(child);
  // The match is exact, so one leaked descriptor from those opened above would add a line and fail
  // the test.
  EXPECT_EQ(test::ReadFile(dir / "output.txt"), "0\n1\n2\n");
  ::close(plain);
  ::close(pipeFds[0]);
  ::close(pipeFds[1]);
}

TEST(RunHidden, RelativeNamesResolveInTheWorkingDirectory) {
  TempDir dir;
  test::WriteFile(dir / "input.txt", "7 8 9\n");
  ::link(Fixture("copy").c_str(), (dir / "prog").c_str()) == 0 ||
      ::symlink(Fixture("copy").c_str(), (dir / "prog").c_str());
  {
    // The bare name "prog" was created in dir only, so a successful start shows that it was looked
    // up there, and the copied numbers show the same for input.txt and output.txt.
    ChildHandle child = RunHidden("prog", dir.path());
    ASSERT_TRUE(child.Started());
    WaitForExit(child);
    EXPECT_TRUE(child.HasExited());
  }
  EXPECT_EQ(test::ReadFile(dir / "output.txt"), "7 8 9\n");
  EXPECT_TRUE(test::NoChildProcesses());
}

TEST(RunHidden, UnrunnableFilesCountAsCrashedAtOnce) {
  TempDir dir;
  test::WriteFile(dir / "text", "no interpreter line\n");
  test::WriteFile(dir / "empty", "");
  ::mkdir((dir / "folder").c_str(), 0755);
  // Four different failures of exec: no recognised format, no content at all, a directory, no such
  // file. The chmod rules out missing execute permission as the reason; for "missing" it fails and
  // is ignored.
  for (const char* name : {"text", "empty", "folder", "missing"}) {
    ::chmod((dir / name).c_str(), 0755);
    ChildHandle child = RunHidden(dir / name, dir.path());
    EXPECT_FALSE(child.Started()) << name;
    EXPECT_NE(child.StartError(), 0) << name;
    EXPECT_TRUE(child.HasExited()) << name;
    EXPECT_EQ(child.CpuMillis(), 0) << name;
  }
  EXPECT_TRUE(test::NoChildProcesses());
}

TEST(RunHidden, DestroyingTheHandleEndsTheWholeGroupAndReaps) {
  TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "ready.fifo").c_str(), 0600), 0);
  int grandchild = 0;
  {
    ChildHandle child = RunHidden(Fixture("grandchild_sleep"), dir.path());
    ASSERT_TRUE(child.Started());
    // The number read from the fifo proves that the grandchild exists before the handle is
    // destroyed, so the whole group is really put to the test.
    grandchild = std::stoi(test::ReadFile(dir / "ready.fifo"));
    EXPECT_FALSE(child.HasExited());
  }
  EXPECT_TRUE(test::NoChildProcesses());
  // The grandchild is not a child of this process, so NoChildProcesses cannot see it. Its pid is
  // watched separately, for up to 10 s.
  EXPECT_TRUE(test::WaitUntilGone(grandchild, 10'000));
}

TEST(WatchdogTick, WakesTheWorkerOnlyOnceTheChildHasExited) {
  TempDir dir;
  JobControl control;
  WatchedChild watched;
  EXPECT_FALSE(watched.Tick(1, control)) << "an unarmed watchdog stays at rest";

  ChildHandle child = RunHidden(Fixture("sleep"), dir.path());
  ASSERT_TRUE(child.Started());
  watched.Arm(child, control);
  // A sleeping child uses no CPU time: the tick keeps waiting.
  EXPECT_TRUE(watched.Tick(1, control));
  EXPECT_FALSE(Readable(control.WakeFd()));

  watched.EndIfRunning();
  // Without this wait the next tick could run before the exit is visible and would rightly keep
  // waiting.
  WaitForExit(child);
  EXPECT_FALSE(watched.Tick(1, control)) << "an exited child disarms the watchdog";
  EXPECT_TRUE(Readable(control.WakeFd()));
  EXPECT_FALSE(watched.Tick(1, control)) << "and it stays disarmed";

  // Arming again clears the remembered wake.
  watched.Arm(child, control);
  EXPECT_FALSE(Readable(control.WakeFd()));
  watched.Forget();
  EXPECT_FALSE(watched.Tick(1, control));
}

TEST(WatchdogTick, WakesTheWorkerOnceTheChildIsOverItsLimit) {
  TempDir dir;
  JobControl control;
  WatchedChild watched;
  ChildHandle child = RunHidden(Fixture("spin"), dir.path());
  ASSERT_TRUE(child.Started());
  watched.Arm(child, control);
  // With a limit of 0 s any CPU time at all is too much; spin until the
  // child has been charged a millisecond.
  while (child.CpuMillis() < 1) {
  }
  EXPECT_FALSE(watched.Tick(0, control));
  EXPECT_TRUE(Readable(control.WakeFd()));
  EXPECT_FALSE(child.HasExited()) << "the worker, not the tick, ends the child";
  // child is declared after watched and so is destroyed first. Forget makes the watchdog let go of
  // it before that happens.
  watched.Forget();
}

}  // namespace
}  // namespace vesk
