// Owner records: whose maker is taken for gone, and whose is not.
#include "engine/base/owner_record.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <ctime>
#include <sstream>
#include <string>

#include "tests/support/dead_owner.h"
#include "tests/support/test_support.h"

namespace vesk {
namespace {

using test::DeadOwnerRecord;

// The four words of a record.
struct Fields {
  std::string pid, ticks, boot, host;
  std::string Line() const { return pid + " " + ticks + " " + boot + " " + host + "\n"; }
};

// A record with fewer words leaves the later fields empty. The host comes last, so a host that is
// not empty shows that all four words were read.
Fields Split(const std::string& record) {
  Fields fields;
  std::istringstream(record) >> fields.pid >> fields.ticks >> fields.boot >> fields.host;
  return fields;
}

// A child that has exited and is not reaped yet (a zombie); reaped by Reap.
pid_t ExitedChild() {
  const pid_t child = ::fork();
  // _exit ends the child at once, without running the test program's exit handlers or flushing
  // output buffers copied from the parent.
  if (child == 0) ::_exit(0);
  siginfo_t info{};
  ::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT);
  // WNOWAIT left the child unreaped, so its pid stays taken until Reap collects it.
  return child;
}

void Reap(pid_t child) {
  int status = 0;
  ::waitpid(child, &status, 0);
}

TEST(OwnerGone, OnlyAnOwnerOfThisMachineThatEndedIsGone) {
  const Fields self = Split(OwnerRecord());
  ASSERT_FALSE(self.host.empty());
  const Fields dead = Split(DeadOwnerRecord());
  ASSERT_FALSE(dead.host.empty());
  Fields otherBoot = self;
  otherBoot.boot = "another-boot";
  Fields pidTakenSince = self;  // this pid, but a process that started at another time
  // The pid is alive, but its start no longer matches: with a real start of 500 the record says
  // 501, so it speaks of another process.
  pidTakenSince.ticks = std::to_string(std::stoull(self.ticks) + 1);
  Fields deadElsewhere = dead;
  deadElsewhere.host = self.host + "-elsewhere";
  // Both the dead pid and the other boot would mean gone on this machine. Only the host differs in
  // the other direction, so this row fails if the host is not considered first.
  deadElsewhere.boot = "another-boot";
  // A record that cannot be read in full proves nothing, so its owner is not taken for gone. The
  // two zero rows borrow every other word from the dead record, which leaves the zero as the only
  // reason for the answer.
  const struct {
    const char* name;
    std::string record;
    bool gone;
  } rows[] = {
      {"this process", self.Line(), false},
      {"a process that ended", dead.Line(), true},
      {"a process of an earlier boot", otherBoot.Line(), true},
      {"the pid taken by another process since", pidTakenSince.Line(), true},
      {"another machine's, whatever its pid", deadElsewhere.Line(), false},
      {"empty", "", false},
      {"words missing", self.pid + " " + self.ticks + "\n", false},
      {"not numbers", "x y " + self.boot + " " + self.host + "\n", false},
      {"pid 0", "0 " + dead.ticks + " " + dead.boot + " " + dead.host + "\n", false},
      {"start 0", dead.pid + " 0 " + dead.boot + " " + dead.host + "\n", false},
  };
  for (const auto& row : rows) EXPECT_EQ(OwnerGone(row.record), row.gone) << row.name;
}

TEST(OwnerFileGone, OnlyARegularFileHoldingADeadOwnersRecord) {
  const test::TempDir dir;
  const std::string dead = DeadOwnerRecord();
  ASSERT_FALSE(dead.empty());
  test::WriteFile(dir / "dead", dead);
  test::WriteFile(dir / "live", OwnerRecord());
  // This begins with a dead owner's record, so only the 5000 blanks after it can keep it from
  // counting as one.
  test::WriteFile(dir / "long", dead + std::string(5000, ' '));
  // The link leads to the dead record: following it would give true, and the row expects false.
  ASSERT_EQ(::symlink((dir / "dead").c_str(), (dir / "link").c_str()), 0);
  ASSERT_EQ(::mkdir((dir / "folder").c_str(), 0700), 0);
  const struct {
    const char* name;
    bool gone;
  } rows[] = {
      {"dead", true},   {"live", false},   {"long", false},
      {"link", false},  {"folder", false}, {"missing", false},
  };
  for (const auto& row : rows) EXPECT_EQ(OwnerFileGone(dir / row.name), row.gone) << row.name;
}

TEST(ProcessStartTicks, NoneForAProcessThatExitedAndWaitsToBeReaped) {
  EXPECT_TRUE(ProcessStartTicks(::getpid()).has_value());
  const pid_t zombie = ExitedChild();
  // The pid still exists here, so finding it is not enough: a process that has exited must count
  // as having no start.
  EXPECT_FALSE(ProcessStartTicks(zombie).has_value());
  Reap(zombie);
  EXPECT_FALSE(ProcessStartTicks(zombie).has_value());
}

TEST(MakerGone, APidThatStartedLaterOrEndedIsGone) {
  const std::time_t now = std::time(nullptr);
  EXPECT_FALSE(MakerGone(::getpid(), now)) << "this process made it just now";
  // Time 0 is the start of 1970, long before this process began, so the living pid cannot be the
  // maker's.
  EXPECT_TRUE(MakerGone(::getpid(), 0)) << "made before this process started: by another";
  const pid_t child = ExitedChild();
  Reap(child);
  EXPECT_TRUE(MakerGone(child, now));
}

}  // namespace
}  // namespace vesk
