// The scratch directories of dead jobs: which the next job removes, and
// which it leaves.
#include "engine/setup/stale_jobs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/base/file_ops.h"
#include "engine/base/owner_record.h"
#include "tests/support/dead_owner.h"
#include "tests/support/test_support.h"

namespace vesk {
namespace {

TEST(RemoveDeadJobsScratch, RemovesOnlyDeadOwnersScratchDirectories) {
  const test::TempDir dir;
  const std::string dead = test::DeadOwnerRecord();
  ASSERT_FALSE(dead.empty());
  const struct {
    const char* name;
    const char* owner;  // "dead", "live", or null: no owner file
    bool kept;
  } rows[] = {
      {"0000001", "dead", false},
      {"0000002", "live", true},
      {"0000003", nullptr, true},  // the user's, or a job's before its owner file
      {"000004", "dead", true},    // six digits: no scratch name
      {"00000005", "dead", true},  // eight
      {"000000x", "dead", true},
  };
  for (const auto& row : rows) {
    const std::string folder = dir / row.name;
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    test::WriteFile(folder + "/input.txt", "1\n");
    if (row.owner != nullptr)
      test::WriteFile(folder + "/" + kScratchOwner,
                      std::string(row.owner) == "dead" ? dead : OwnerRecord());
  }
  // A link of a scratch name to a dead job's folder elsewhere: not a folder
  // of this one, so neither it nor what it leads to goes.
  const test::TempDir elsewhere;
  test::WriteFile(elsewhere / kScratchOwner, dead);
  ASSERT_EQ(::symlink(elsewhere.path().c_str(), (dir / "0000009").c_str()), 0);

  RemoveDeadJobsScratch(dir.path());
  for (const auto& row : rows)
    EXPECT_EQ(IsDirectory(dir / row.name), row.kept) << row.name;
  EXPECT_EQ(test::ReadFile(elsewhere / kScratchOwner), dead);
  EXPECT_EQ(::access((dir / "0000009").c_str(), F_OK), 0);
}

TEST(RecordScratchOwner, TheRecordNamesThisProcessUntilForgotten) {
  const test::TempDir dir;
  ASSERT_EQ(::mkdir((dir / "0000001").c_str(), 0700), 0);
  ASSERT_TRUE(RecordScratchOwner("0000001", dir.path()));
  EXPECT_EQ(test::ReadFile(dir / "0000001/owner"), OwnerRecord());
  RemoveDeadJobsScratch(dir.path());
  EXPECT_EQ(test::ListDir(dir.path()), std::vector<std::string>{"0000001"});
  ForgetScratchOwner("0000001", dir.path());
  EXPECT_TRUE(test::ListDir(dir / "0000001").empty());
  EXPECT_FALSE(RecordScratchOwner("0000002", dir.path())) << "no such folder";
}

}  // namespace
}  // namespace vesk
