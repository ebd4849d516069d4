// The comma-separated lists of cgroup controllers and mount options.
#include "engine/process/cgroup_folders.h"

#include <gtest/gtest.h>

namespace vesk {
namespace {

// Each row says whether ListHas must find the word in the list: it counts only as a whole item
// between commas, so cpu is not in cpuset,cpuacct, and an empty item does not hide the memory
// after it.
TEST(ListHas, WholeWordsOnly) {
  const struct {
    const char* list;
    const char* word;
    bool has;
  } rows[] = {
      {"cpu,memory,pids", "memory", true}, {"cpu,memory,pids", "cpu", true},
      {"cpu,memory,pids", "pids", true},   {"cpuset,cpuacct", "cpu", false},
      {"memory", "memory", true},          {"memory", "mem", false},
      {"", "memory", false},               {"rw,nosuid,,memory", "memory", true},
  };
  for (const auto& row : rows)
    EXPECT_EQ(ListHas(row.list, row.word), row.has) << row.list << " / " << row.word;
}

}  // namespace
}  // namespace vesk
