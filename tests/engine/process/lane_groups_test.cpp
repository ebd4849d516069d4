// Making the lanes' groups where a hierarchy lets only some be made: the
// attempt at it is given up with nothing left behind, and the next one is
// tried. Needs a cgroup v2 group this process may make and move itself
// into (root, or a delegated one); skipped elsewhere.
#include "engine/process/lane_groups.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <vector>

#include "engine/base/file_ops.h"
#include "engine/process/cgroup_folders.h"
#include "tests/support/test_support.h"

namespace vesk {
namespace {

// The folders inside dir.
std::vector<std::string> FoldersIn(const std::string& dir) {
  std::vector<std::string> folders;
  for (const std::string& name : test::ListDir(dir)) {
    if (IsDirectory(dir + "/" + name)) folders.push_back(name);
  }
  return folders;
}

// A v2 group of this process's own, made inside the one it is in, that it
// moves itself into, allowing only so many groups to be made inside it;
// the process goes back and the group is removed when it goes.
class Cage {
 public:
  explicit Cage(int descendants)
      : home_(OwnCgroupDir(true, "")),
        path_(home_.empty() ? std::string()
                            : home_ + "/lane-groups-test-" + std::to_string(::getpid())) {
    if (path_.empty() || ::mkdir(path_.c_str(), 0755) != 0) return;
    made_ = true;
    entered_ = WriteCgroupFile(path_ + "/cgroup.max.descendants", std::to_string(descendants)) &&
               WriteCgroupFile(path_ + "/cgroup.procs", std::to_string(::getpid()));
  }
  ~Cage() {
    if (entered_) WriteCgroupFile(home_ + "/cgroup.procs", std::to_string(::getpid()));
    if (made_) ::rmdir(path_.c_str());
  }
  Cage(const Cage&) = delete;
  Cage& operator=(const Cage&) = delete;

  bool Entered() const { return entered_; }
  const std::string& Path() const { return path_; }

 private:
  std::string home_;
  std::string path_;
  bool made_ = false;
  bool entered_ = false;
};

struct AttemptRow {
  const char* name;
  int descendants;  // the groups the cage lets be made: the job's folder and lanes' groups
  int lanes;
  bool v2Works;
};

void PrintTo(const AttemptRow& row, std::ostream* out) { *out << row.name; }

const AttemptRow kAttemptRows[] = {
    {"room for every lane", 3, 2, true},
    {"no room for the first lane", 1, 2, false},
    {"no room for the last lane", 3, 3, false},
};

class LaneGroupsAttemptTest : public ::testing::TestWithParam<AttemptRow> {};

TEST_P(LaneGroupsAttemptTest, AFailedAttemptLeavesNothingAndTheNextIsTried) {
  const AttemptRow& row = GetParam();
  const Cage cage(row.descendants);
  if (!cage.Entered()) GTEST_SKIP() << "no cgroup v2 group this process may make and enter";
  {
    // The v2 memory group cannot be had in a group that holds a process (the
    // cage holds this one): only the CPU groups are v2's to try.
    LaneGroups groups(0, row.lanes);
    if (row.v2Works) {
      EXPECT_EQ(groups.CpuGroups(), GroupKind::kCgroupV2);
      EXPECT_EQ(FoldersIn(cage.Path()).size(), 1U) << "the job's folder";
    } else {
      EXPECT_NE(groups.CpuGroups(), GroupKind::kCgroupV2);
      EXPECT_TRUE(FoldersIn(cage.Path()).empty()) << "the given-up attempt left folders";
    }
    // Every lane counts CPU time alike: by the groups that were kept, or by none.
    for (std::int32_t lane = 0; lane < row.lanes; ++lane)
      EXPECT_EQ(groups.Lane(lane).CountsCpu(), groups.CpuGroups() != GroupKind::kNone) << lane;
  }
  EXPECT_TRUE(FoldersIn(cage.Path()).empty()) << "the groups outlived the job";
}

INSTANTIATE_TEST_SUITE_P(Rows, LaneGroupsAttemptTest, ::testing::ValuesIn(kAttemptRows),
                         [](const auto& info) {
                           std::string name = info.param.name;
                           for (char& c : name) {
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name;
                         });

}  // namespace
}  // namespace vesk
