// --sanitize as `vesk run` meets it: a program whose fault changes nothing
// it prints agrees with the reference, and is caught once its sources are
// built with the sanitizers, as its runtime error, with the sanitizer's own
// words among the notes and the failing input left.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/cli/vesk_process.h"
#include "tests/support/scoped_env.h"
#include "tests/support/test_support.h"

namespace vesk::test {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// A few numbers, from the seed.
constexpr const char* kGen = R"(#include <cstdio>
#include <cstdlib>
int main(int argc, char** argv) {
  std::srand(std::atoi(argv[1]));
  const int n = 1 + std::rand() % 5;
  std::printf("%d\n", n);
  for (int i = 0; i < n; ++i) std::printf("%d ", std::rand() % 100);
  std::printf("\n");
}
)";
// Their sum; the array is left to the system, as contest programs do.
constexpr const char* kSum = R"(#include <cstdio>
int main() {
  int n;
  std::scanf("%d", &n);
  int* a = new int[n];
  long sum = 0;
  for (int i = 0; i < n; ++i) std::scanf("%d", &a[i]), sum += a[i];
  std::printf("%ld\n", sum);
}
)";
// The same sum, reading one past the end of the heap array on the way: the
// value read almost never counts, so the answer is right.
constexpr const char* kReadsPastTheEnd = R"(#include <cstdio>
int main() {
  int n;
  std::scanf("%d", &n);
  int* a = new int[n];
  for (int i = 0; i < n; ++i) std::scanf("%d", &a[i]);
  long sum = 0;
  for (int i = 0; i <= n; ++i)
    if (i < n || a[i] == 123456789) sum += a[i];
  std::printf("%ld\n", sum);
  delete[] a;
}
)";
// The same sum, through a signed overflow whose result is never used.
constexpr const char* kOverflows = R"(#include <climits>
#include <cstdio>
int main() {
  int n;
  std::scanf("%d", &n);
  volatile int big = INT_MAX;
  const int wrapped = big + n;
  long sum = 0;
  for (int i = 0; i < n; ++i) { int x; std::scanf("%d", &x); sum += x; }
  std::printf("%ld\n", sum + (wrapped == 7 ? 1 : 0));
}
)";

// Whether g++ here builds and runs a sanitized program: its runtimes
// (libasan, libubsan) come with g++ on Debian, not everywhere.
bool SanitizersWork(const TempDir& dir) {
  WriteFile(dir / "probe.cpp", "int main() { return 0; }\n");
  const std::string command = "cd '" + dir.path() +
                              "' && g++ -fsanitize=address,undefined probe.cpp -o probe "
                              ">/dev/null 2>&1 && ./probe";
  return std::system(command.c_str()) == 0;
}

// How a job in dir ended: its exit status, what its standard output holds,
// whether the failing input stayed, and no scratch folder left.
void ExpectJobEnd(const VeskResult& result, const TempDir& dir, int status,
                  const std::vector<std::string>& out, bool inputStays) {
  EXPECT_EQ(result.status, status) << result.out << result.err;
  for (const std::string& part : out) EXPECT_THAT(result.out, HasSubstr(part));
  if (inputStays) {
    EXPECT_THAT(ReadFile(dir / "input.txt"), Not(IsEmpty()));
  }
  EXPECT_THAT(ScratchDirsIn(dir.path()), IsEmpty());
}

TEST(VeskSanitizeTest, ASanitizerReportIsTheProgramsRuntimeError) {
  TempDir probe;
  if (!SanitizersWork(probe)) GTEST_SKIP() << "g++ cannot build with -fsanitize=address,undefined";
  struct Row {
    const char* name;
    const char* program;
    std::vector<std::string> more;
    int status;
    std::vector<std::string> out;  // what standard output holds
    bool inputStays;
  };
  const std::string agree = "No difference in 4 trials\n";
  const std::vector<Row> rows = {
      {"past the end, unseen without the sanitizers", kReadsPastTheEnd, {}, 0, {agree}, false},
      {"past the end, caught", kReadsPastTheEnd, {"--sanitize"}, 2,
       {"trials: 1\n", "program 2 exited with status 86\n",
        "program 2 sanitizer: ", "AddressSanitizer: heap-buffer-overflow",
        "Program2 Runtime Error\n"},
       true},
      {"caught within a memory limit", kReadsPastTheEnd, {"--sanitize", "--memory", "256"}, 2,
       {"AddressSanitizer: heap-buffer-overflow", "Program2 Runtime Error\n"}, true},
      {"undefined behaviour, unseen without the sanitizers", kOverflows, {}, 0, {agree}, false},
      {"undefined behaviour, caught", kOverflows, {"--sanitize"}, 2,
       {"program 2 exited with status 86\n", "Program2 Runtime Error\n"},
       true},
      // Not judged otherwise without --stdio: the sanitizer's end still is.
      {"caught in files mode", kReadsPastTheEnd, {"--sanitize", "--no-runtime-errors"}, 2,
       {"AddressSanitizer: heap-buffer-overflow", "Program2 Runtime Error\n"}, true},
      {"a sound program agrees, its memory left to the system", kSum,
       {"--sanitize", "--memory", "256"}, 0, {agree}, false},
  };
  TempDir cache;
  const ScopedEnv xdg("XDG_CACHE_HOME", cache.path());
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    WriteFile(dir / "gen.cpp", kGen);
    WriteFile(dir / "sum.cpp", kSum);
    WriteFile(dir / "sol.cpp", row.program);
    std::vector<std::string> args = {"run",  "--stdio", "--seed-arg", "--seed", "1", "-g",
                                     "gen.cpp", "-s",   "sum.cpp",    "-p",     "sol.cpp", "-n",
                                     "4"};
    args.insert(args.end(), row.more.begin(), row.more.end());
    ExpectJobEnd(RunVesk(args, dir.path()), dir, row.status, row.out, row.inputStays);
  }
}

// The guessing game's player (tests/fixtures/guess.cpp): a correct binary
// search, whose range's end is looked for one past the end of a heap array
// on the way; the value read there almost never counts.
constexpr const char* kGuessesPastTheEnd = R"(#include <cstdio>
int main() {
  long n;
  if (std::scanf("%ld", &n) != 1) return 0;
  long* numbers = new long[n];
  for (long i = 0; i < n; ++i) numbers[i] = i + 1;
  long hi = 0;
  for (long i = 0; i <= n; ++i)
    if (i < n || numbers[i] == 123456789) hi = numbers[i];
  delete[] numbers;
  long lo = 1;
  while (lo <= hi) {
    const long mid = lo + (hi - lo) / 2;
    std::printf("? %ld\n", mid);
    std::fflush(stdout);
    char reply[8];
    if (std::scanf("%7s", reply) != 1 || reply[0] == '=') return 0;
    if (reply[0] == '<') hi = mid - 1; else lo = mid + 1;
  }
}
)";

// With an interactor the program's sanitizer report is its runtime error
// too, before the interactor's verdict: the program died of it mid-game,
// which the interactor took for leaving without finding the number.
TEST(VeskSanitizeTest, ASanitizerReportUnderAnInteractorIsTheProgramsRuntimeError) {
  TempDir probe;
  if (!SanitizersWork(probe)) GTEST_SKIP() << "g++ cannot build with -fsanitize=address,undefined";
  struct Row {
    const char* name;
    std::vector<std::string> more;
    int status;
    std::vector<std::string> out;  // what standard output holds
    bool inputStays;
  };
  const std::vector<Row> rows = {
      {"past the end, unseen without the sanitizers", {}, 0, {"No difference in 4 trials\n"},
       false},
      {"past the end, caught", {"--sanitize"}, 2,
       {"trials: 1\n", "program 2 exited with status 86\n", "program 2 sanitizer: ",
        "AddressSanitizer: heap-buffer-overflow", "Program2 Runtime Error\n"},
       true},
      {"caught within a memory limit", {"--sanitize", "--memory", "256"}, 2,
       {"AddressSanitizer: heap-buffer-overflow", "Program2 Runtime Error\n"}, true},
  };
  TempDir cache;
  const ScopedEnv xdg("XDG_CACHE_HOME", cache.path());
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    WriteFile(dir / "guess.cpp", kGuessesPastTheEnd);
    std::vector<std::string> args = {"run", "-g", Fixture("guess_gen"), "-s",
                                     Fixture("guess_search"), "-p", "guess.cpp", "--interactor",
                                     Fixture("guess_interactor"), "-n", "4"};
    args.insert(args.end(), row.more.begin(), row.more.end());
    ExpectJobEnd(RunVesk(args, dir.path()), dir, row.status, row.out, row.inputStays);
  }
}

}  // namespace
}  // namespace vesk::test
