// The compile cache's parts on their own: where it is, the key an entry is
// filed under, and the cache kept to its newest entries. The cache at work,
// entries used and refused, is tested through PrepareSources.
#include "engine/setup/compile_cache.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/support/scoped_env.h"
#include "tests/support/test_support.h"

namespace vesk {
namespace {

using test::ScopedEnv;
using test::TempDir;

// Tests three functions apart from each other: DefaultCacheDir under chosen environment variables,
// CacheKey by changing its parts, and TrimCache on a temporary folder of files with set ages. Each
// test makes its own input and shares nothing with the others.
TEST(CompileCacheTest, CacheDirFollowsXdg) {
  struct Row {
    const char* name;
    std::optional<std::string> xdg;
    std::optional<std::string> home;
    std::string dir;
  };
  const std::vector<Row> rows = {
      {"XDG_CACHE_HOME set", "/x/cache", "/home/u", "/x/cache/vesk-compare"},
      {"XDG_CACHE_HOME relative is ignored", "cache", "/home/u", "/home/u/.cache/vesk-compare"},
      {"only HOME", std::nullopt, "/home/u", "/home/u/.cache/vesk-compare"},
      {"neither", std::nullopt, std::nullopt, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Both variables are given in every row, so the result does not hang on the environment the
    // tests were started in; the two objects live until the check below is done.
    const ScopedEnv xdg("XDG_CACHE_HOME", row.xdg);
    const ScopedEnv home("HOME", row.home);
    EXPECT_EQ(DefaultCacheDir(), row.dir);
  }
}

TEST(CompileCacheTest, CacheKeyTellsEveryPartApart) {
  const std::string key = CacheKey("g++ 12", {"-O2"}, "/w", "a/main.cpp", "int main(){}");
  EXPECT_EQ(key.size(), 16u);
  EXPECT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos);
  // Equal parts must give an equal key, or a stored entry would not be found again.
  EXPECT_EQ(CacheKey("g++ 12", {"-O2"}, "/w", "a/main.cpp", "int main(){}"), key);
  struct Row {
    const char* name;
    std::string other;
  };
  // Each row changes one part of the key above, except the last, which moves a folder from one
  // part to the next: /w with a/main.cpp becomes /w/a with /main.cpp.
  const std::vector<Row> rows = {
      {"another compiler", CacheKey("g++ 13", {"-O2"}, "/w", "a/main.cpp", "int main(){}")},
      {"other flags", CacheKey("g++ 12", {"-O3"}, "/w", "a/main.cpp", "int main(){}")},
      {"another folder to run in", CacheKey("g++ 12", {"-O2"}, "/v", "a/main.cpp", "int main(){}")},
      {"the source in another folder",
       CacheKey("g++ 12", {"-O2"}, "/w", "b/main.cpp", "int main(){}")},
      {"another content", CacheKey("g++ 12", {"-O2"}, "/w", "a/main.cpp", "int main(){ }")},
      {"the parts cut elsewhere", CacheKey("g++ 12", {"-O2"}, "/w/a", "/main.cpp", "int main(){}")},
  };
  for (const Row& row : rows) EXPECT_NE(row.other, key) << row.name;
  // Two flags against one flag of the same characters: joined with no mark between them, both
  // would read -a-b.
  EXPECT_NE(CacheKey("g++", {"-a", "-b"}, "/", "a.c", ""),
            CacheKey("g++", {"-a-b"}, "/", "a.c", ""));
}

TEST(CompileCacheTest, TrimKeepsTheNewestEntries) {
  TempDir dir;
  for (int i = 0; i < 70; ++i) {
    const std::string entry = dir / ("entry" + std::to_string(i));
    test::WriteFile(entry, "x");
    // Explicit times, one second apart, settle the order; files written in a quick loop could
    // otherwise share a time. entry0 gets 1000 s and entry69 gets 1069 s.
    const timespec times[2] = {{1000 + i, 0}, {1000 + i, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, entry.c_str(), times, 0), 0);
  }
  TrimCache(dir.path());
  const std::vector<std::string> left = test::ListDir(dir.path());
  ASSERT_EQ(left.size(), kCacheEntries);
  // entry0 to entry5 carry the oldest times, 1000 to 1005 s, so they must be among those removed.
  for (int i = 0; i < 6; ++i)
    EXPECT_THAT(left, testing::Not(testing::Contains("entry" + std::to_string(i))));
  EXPECT_THAT(left, testing::Contains("entry69"));
}

}  // namespace
}  // namespace vesk
