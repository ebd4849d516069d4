// Two answers of several gigabytes compare with constant memory. Each
// comparison runs in a fresh process (vesk_compare_probe) that reports how
// far it raised its own peak resident memory.
#include <fcntl.h>
#include <spawn.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>

#include "engine/base/unique_fd.h"
#include "engine/compare/compare_outputs.h"
#include "tests/support/test_support.h"

extern char** environ;

namespace vesk {
namespace {

using test::TempDir;

// 2.25 GiB each: past 2^31 bytes, so no 32-bit offset or count can hold a
// position, and 4.5 GiB together, past 2^32. Larger answers only make the
// writing slower: the disk, not the comparison, sets the pace.
constexpr std::uint64_t kBlockBytes = 1 << 20;
constexpr std::uint64_t kAnswerBytes = 9ull << 28;
// Far less than one answer, far more than the comparison's buffers.
constexpr long kPeakGrowthBoundKib = 32 * 1024;

struct ProbeResult {
  int result = -9;
  long peakBeforeKib = 0;
  long peakAfterKib = 0;
};

// Runs the probe on the two files and reads what it prints.
ProbeResult Probe(const std::string& first, const std::string& second, bool ignoreSpaces) {
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) return {};
  UniqueFd readEnd(pipeFds[0]), writeEnd(pipeFds[1]);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, writeEnd.get(), 1);
  std::string probe = VESK_COMPARE_PROBE;
  std::string mode = ignoreSpaces ? "blind" : "exact";
  std::string a = first, b = second;
  char* argv[] = {probe.data(), a.data(), b.data(), mode.data(), nullptr};
  pid_t pid = -1;
  const int error = ::posix_spawn(&pid, probe.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  writeEnd.reset();
  if (error != 0) return {};
  std::string text;
  char buffer[256];
  for (ssize_t n; (n = ::read(readEnd.get(), buffer, sizeof buffer)) != 0;) {
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    text.append(buffer, static_cast<std::size_t>(n));
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  ProbeResult got;
  std::istringstream(text) >> got.result >> got.peakBeforeKib >> got.peakAfterKib;
  return got;
}

// Digits, blanks of several kinds and bytes above 127, but no byte 26; the
// last byte is a line feed.
std::string Block() {
  const std::string pattern = "31415 92653\t58979\r\n\x80\xe9\xff 2384626 43383\x01 27950\n";
  std::string block;
  block.reserve(kBlockBytes);
  while (block.size() < kBlockBytes) block += pattern;
  block.resize(kBlockBytes);
  block.back() = '\n';
  return block;
}

bool WriteRepeated(const std::string& path, const std::string& block, std::uint64_t bytes) {
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  if (!fd) return false;
  for (std::uint64_t done = 0; done < bytes; done += block.size()) {
    std::size_t put = 0;
    while (put < block.size()) {
      const ssize_t n = ::write(fd.get(), block.data() + put, block.size() - put);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      put += static_cast<std::size_t>(n);
    }
  }
  return ::close(fd.release()) == 0;
}

TEST(BigAnswers, SeveralGigabytesCompareWithConstantMemory) {
  TempDir dir;
  struct statvfs space {};
  ASSERT_EQ(::statvfs(dir.path().c_str(), &space), 0);
  const std::uint64_t free = std::uint64_t(space.f_bavail) * space.f_frsize;
  if (free < 2 * kAnswerBytes + (1ull << 30))
    GTEST_SKIP() << "needs " << ((2 * kAnswerBytes) >> 30) << " GiB and a spare one in "
                 << dir.path() << ", has " << (free >> 20) << " MiB";

  const std::string first = dir / "first", second = dir / "second";
  const std::string block = Block();
  ASSERT_TRUE(WriteRepeated(first, block, kAnswerBytes));
  ASSERT_TRUE(WriteRepeated(second, block, kAnswerBytes));

  struct Row {
    const char* name;
    bool ignoreSpaces;
    int expected;  // as the probe prints CompareResult
  };
  const auto check = [&](const Row& row) {
    SCOPED_TRACE(row.name);
    const ProbeResult got = Probe(first, second, row.ignoreSpaces);
    EXPECT_EQ(got.result, row.expected);
    EXPECT_GT(got.peakBeforeKib, 0) << "the probe did not report its memory";
    EXPECT_LT(got.peakAfterKib - got.peakBeforeKib, kPeakGrowthBoundKib)
        << "the comparison raised the peak memory from " << got.peakBeforeKib << " to "
        << got.peakAfterKib << " KiB";
    std::printf("big answers, %s: result %d, peak memory %ld KiB before, %ld KiB after\n",
                row.name, got.result, got.peakBeforeKib, got.peakAfterKib);
  };
  check({"equal, exact", false, int(CompareResult::kSame)});
  check({"equal, blanks ignored", true, int(CompareResult::kSame)});

  // Only the very last byte differs: a line feed becomes a letter.
  UniqueFd fd(::open(second.c_str(), O_WRONLY | O_CLOEXEC));
  ASSERT_TRUE(fd);
  ASSERT_EQ(::pwrite(fd.get(), "Z", 1, static_cast<off_t>(kAnswerBytes - 1)), 1);
  fd.reset();
  check({"last byte differs, exact", false, int(CompareResult::kDifferent)});

  // Give the disk space back at once rather than at the end of the suite.
  ::unlink(first.c_str());
  ::unlink(second.c_str());
}

}  // namespace
}  // namespace vesk
