// Failing inputs larger than vesk's memory, saved and replayed: vesk runs
// under an address-space bound (prlimit --as) smaller than the input, so
// that anything that held the input whole would fail.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/cli/vesk_process.h"
#include "tests/support/test_support.h"

namespace vesk::test {
namespace {

using ::testing::IsEmpty;

// The input: more than the bound, so that it cannot be held whole.
constexpr int kInputMiB = 96;
const std::vector<std::string> kBounded = {"prlimit", "--as=" + std::to_string(64 << 20)};

VeskResult RunBounded(const std::vector<std::string>& args, const std::string& dir) {
  return VeskProcess(args, dir, {}, kBounded).Wait();
}

std::uintmax_t SizeOf(const std::string& path) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  return error ? 0 : size;
}

TEST(VeskBigCasesTest, AFailingInputLargerThanMemoryIsSavedAndReplayed) {
#ifdef VESK_SANITIZED
  GTEST_SKIP() << "vesk runs under an address-space bound the sanitizers' runtime cannot live in";
#endif
  TempDir dir;
  WriteFile(dir / "big.txt", std::to_string(kInputMiB) + "\n");
  const std::uintmax_t bytes = std::uintmax_t{kInputMiB} << 20;

  const VeskResult saved =
      RunBounded(FixtureRun("print_big", "cat", "cat_x", {"--stdio", "--save-cases", "cases"}),
                 dir.path());
  EXPECT_EQ(saved.status, 1) << saved.err;
  EXPECT_EQ(saved.out, "trials: 1\ncase saved: cases/1\nDifference Data Found!\n");
  EXPECT_EQ(SizeOf(dir / "cases/1/input"), bytes);
  // The case folder is whole, and nothing half-made is left beside it.
  EXPECT_EQ(ListDir(dir / "cases"), std::vector<std::string>{"1"});
  EXPECT_THAT(ScratchDirsIn(dir.path()), IsEmpty());

  // The replayed case is the trial that fails: the generator never runs
  // again (an empty big.txt would make it print nothing). Told from the
  // case already there a block at a time, it is not saved twice.
  ASSERT_EQ(::remove((dir / "input.txt").c_str()), 0);
  WriteFile(dir / "big.txt", "0\n");
  const VeskResult replayed =
      RunBounded(FixtureRun("print_big", "cat", "cat_x",
                            {"--stdio", "--replay", "cases", "--save-cases", "cases"}),
                 dir.path());
  EXPECT_EQ(replayed.status, 1) << replayed.err;
  EXPECT_EQ(replayed.out,
            "trials: 1\nreplayed: case 1 of cases\ncase already saved: cases/1\n"
            "Difference Data Found!\n");
  EXPECT_EQ(ListDir(dir / "cases"), std::vector<std::string>{"1"});
  EXPECT_EQ(SizeOf(dir / "input.txt"), bytes);
  EXPECT_THAT(ScratchDirsIn(dir.path()), IsEmpty());
}

// Shrinking must hold the input whole; when it cannot, the job still ends
// on its outcome, with the input as it was, and says why it is not shrunk.
TEST(VeskBigCasesTest, AnInputTooLargeToShrinkIsLeftAsItWas) {
#ifdef VESK_SANITIZED
  GTEST_SKIP() << "vesk runs under an address-space bound the sanitizers' runtime cannot live in";
#endif
  TempDir dir;
  WriteFile(dir / "big.txt", std::to_string(kInputMiB) + "\n");
  const VeskResult result =
      RunBounded(FixtureRun("print_big", "cat", "cat_x", {"--stdio", "--shrink"}), dir.path());
  EXPECT_EQ(result.status, 1) << result.err;
  EXPECT_EQ(result.out, "trials: 1\nnot shrunk: std::bad_alloc\nDifference Data Found!\n");
  EXPECT_EQ(SizeOf(dir / "input.txt"), std::uintmax_t{kInputMiB} << 20);
  EXPECT_FALSE(std::filesystem::exists(dir / "input.txt.orig"));
  EXPECT_THAT(ScratchDirsIn(dir.path()), IsEmpty());
}

}  // namespace
}  // namespace vesk::test
