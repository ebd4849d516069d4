// Times CompareOutputs on large answer files against `cmp -s` on the same
// files, and measures how much memory a comparison adds to the process.
//
// Usage: compare_bench [DIR] [SIZE_MIB]
//   DIR       where the answer files are written (default: a fresh directory
//             under /tmp, removed afterwards)
//   SIZE_MIB  size of each answer file in MiB (default 512)
//
// Four files are written: two identical answers of random decimal numbers
// separated by spaces and line ends, a third that differs from them only in
// its last byte, and a fourth with the same numbers but CR LF line ends, which
// agrees with the first only when blanks are ignored. All of them are removed
// at the end. The peak memory is measured in a fresh run of this program (see
// MeasurePeakMemory).
//
// cmp -s stops at the first CR of the CR LF pair, so that pair's rows are set
// against cmp on the identical pair: the time it takes to read both answers.
#include "engine/compare/compare_outputs.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace {

constexpr std::size_t kMiB = std::size_t{1} << 20;
constexpr int kRuns = 3;
constexpr const char* kChildFlag = "--peak-memory-child";

// xorshift64*: plenty for filler text, and far cheaper than the writing.
class FastRandom {
 public:
  explicit FastRandom(std::uint64_t seed) : state_(seed | 1) {}
  std::uint64_t Next() {
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    return state_ * 0x2545F4914F6CDD1DULL;
  }

 private:
  std::uint64_t state_;
};

bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t done = ::write(fd, data, size);
    if (done < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += done;
    size -= static_cast<std::size_t>(done);
  }
  return true;
}

// Removes the files it was given, and the directory if it made it, on every
// way out of main.
class Workspace {
 public:
  Workspace(std::string dir, bool ownsDir)
      : dir_(std::move(dir)), ownsDir_(ownsDir) {}
  ~Workspace() {
    for (const std::string& path : files_) ::unlink(path.c_str());
    if (ownsDir_) ::rmdir(dir_.c_str());
  }
  Workspace(const Workspace&) = delete;
  Workspace& operator=(const Workspace&) = delete;

  std::string File(const std::string& name) {
    files_.push_back(dir_ + "/" + name);
    return files_.back();
  }
  const std::string& Dir() const { return dir_; }

 private:
  std::string dir_;
  bool ownsDir_;
  std::vector<std::string> files_;
};

// Writes `size` bytes of numbers to `same1` and `same2`, the same bytes but
// for a different last digit to `differing`, and the same bytes with every LF
// turned into CR LF to `crlf`. Only one chunk of text is held in memory at a
// time.
bool WriteAnswers(const std::string& same1, const std::string& same2,
                  const std::string& differing, const std::string& crlf,
                  std::size_t size) {
  const char* paths[] = {same1.c_str(), same2.c_str(), differing.c_str(),
                         crlf.c_str()};
  int fds[4] = {-1, -1, -1, -1};
  bool ok = true;
  for (int i = 0; i < 4 && ok; ++i) {
    fds[i] = ::open(paths[i], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ok = fds[i] >= 0;
  }

  FastRandom random(0x5eed);
  constexpr std::size_t kChunk = 4 * kMiB;
  std::vector<char> chunk(kChunk + 64);
  std::vector<char> withCr(2 * kChunk);
  std::size_t used = 0;  // bytes of chunk holding text not yet written
  std::size_t written = 0;
  while (ok && written < size) {
    while (used < kChunk) {
      const std::uint64_t draw = random.Next();
      // Numbers of varied length, as real answers have: up to ten digits.
      const std::uint64_t limit = std::uint64_t{10} << (draw % 30);
      char* end = chunk.data() + used;
      end = std::to_chars(end, chunk.data() + chunk.size(), (draw >> 8) % limit)
                .ptr;
      *end++ = (draw >> 5) % 10 == 0 ? '\n' : ' ';
      used = static_cast<std::size_t>(end - chunk.data());
    }
    const std::size_t take = std::min(kChunk, size - written);
    const bool last = written + take == size;
    if (last) chunk[take - 1] = '1';
    ok = WriteAll(fds[0], chunk.data(), take) &&
         WriteAll(fds[1], chunk.data(), take);
    std::size_t crlfSize = 0;
    for (std::size_t i = 0; i < take; ++i) {
      if (chunk[i] == '\n') withCr[crlfSize++] = '\r';
      withCr[crlfSize++] = chunk[i];
    }
    ok = ok && WriteAll(fds[3], withCr.data(), crlfSize);
    if (ok && last) chunk[take - 1] = '2';
    ok = ok && WriteAll(fds[2], chunk.data(), take);
    written += take;
    std::memmove(chunk.data(), chunk.data() + take, used - take);
    used -= take;
  }
  for (const int fd : fds) {
    if (fd >= 0 && ::close(fd) != 0) ok = false;
  }
  return ok;
}

// Reads a file once so that every timed run finds it in the page cache.
bool WarmUp(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::vector<char> buffer(kMiB);
  ssize_t got;
  while ((got = ::read(fd, buffer.data(), buffer.size())) > 0) {
  }
  ::close(fd);
  return got == 0;
}

// Exit status of `cmp -s a b`: 0 same, 1 different, 2 trouble; -1 if it
// could not be started.
int RunCmp(const std::string& a, const std::string& b) {
  char* argv[] = {const_cast<char*>("cmp"), const_cast<char*>("-s"),
                  const_cast<char*>(a.c_str()), const_cast<char*>(b.c_str()),
                  nullptr};
  pid_t pid;
  if (::posix_spawnp(&pid, "cmp", nullptr, nullptr, argv, environ) != 0) {
    return -1;
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Timing {
  double bestSeconds;
  int result;
};

Timing BestOf(const std::function<int()>& run) {
  Timing timing{1e300, 0};
  for (int i = 0; i < kRuns; ++i) {
    const auto start = std::chrono::steady_clock::now();
    timing.result = run();
    const std::chrono::duration<double> took =
        std::chrono::steady_clock::now() - start;
    timing.bestSeconds = std::min(timing.bestSeconds, took.count());
  }
  return timing;
}

// Peak resident memory of this process in KiB (VmHWM), or -1.
long PeakResidentKiB() {
  std::FILE* status = std::fopen("/proc/self/status", "r");
  if (status == nullptr) return -1;
  long kib = -1;
  char line[256];
  while (std::fgets(line, sizeof line, status) != nullptr) {
    if (std::sscanf(line, "VmHWM: %ld kB", &kib) == 1) break;
  }
  std::fclose(status);
  return kib;
}

// The modes timed, each with its row label.
struct Mode {
  const char* label;
  vesk::CompareOptions options;
};
constexpr Mode kModes[] = {
    {"exact", {vesk::CompareMode::kExact, 0.0}},
    {"blind", {vesk::CompareMode::kIgnoreSpaces, 0.0}},
    {"float 1e-6", {vesk::CompareMode::kNumbers, 1e-6}},
};

// The hidden child mode: runs every comparison the timings ran and prints
// how far they raised the peak resident memory of the process.
int RunChild(const std::string& same1, const std::vector<std::string>& seconds) {
  const long before = PeakResidentKiB();
  for (const std::string& second : seconds) {
    for (const Mode& mode : kModes) {
      if (vesk::CompareOutputs(same1, second, mode.options) == vesk::CompareResult::kUnreadable) {
        return 1;
      }
    }
  }
  const long after = PeakResidentKiB();
  if (before < 0 || after < 0) {
    std::printf("peak memory: /proc/self/status has no VmHWM\n");
    return 0;
  }
  std::printf(
      "peak memory added by the comparisons: %.2f MiB "
      "(VmHWM %.2f MiB before, %.2f MiB after)\n",
      static_cast<double>(after - before) / 1024.0,
      static_cast<double>(before) / 1024.0,
      static_cast<double>(after) / 1024.0);
  return 0;
}

// Runs the comparisons again in a fresh process started from this program,
// which measures and prints its own peak. This process's heap already holds
// resident pages left by the writing, which the comparisons could reuse
// unseen, and a forked child would inherit them. Nor can the parent use the
// child's ru_maxrss: Linux carries the parent's peak over into it.
bool MeasurePeakMemory(const std::string& same1, const std::vector<std::string>& seconds) {
  std::vector<char*> argv = {const_cast<char*>("compare_bench"),
                             const_cast<char*>(kChildFlag),
                             const_cast<char*>(same1.c_str())};
  for (const std::string& second : seconds) argv.push_back(const_cast<char*>(second.c_str()));
  argv.push_back(nullptr);
  std::fflush(stdout);
  pid_t pid;
  if (::posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv.data(),
                    environ) != 0) {
    return false;
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 3 && std::strcmp(argv[1], kChildFlag) == 0) {
    return RunChild(argv[2], std::vector<std::string>(argv + 3, argv + argc));
  }
  if (argc > 3) {
    std::fprintf(stderr, "usage: %s [DIR] [SIZE_MIB]\n", argv[0]);
    return 2;
  }
  std::size_t sizeMiB = 512;
  if (argc == 3) {
    char* end = nullptr;
    const unsigned long value = std::strtoul(argv[2], &end, 10);
    if (end == argv[2] || *end != '\0' || value == 0) {
      std::fprintf(stderr, "SIZE_MIB must be a positive whole number\n");
      return 2;
    }
    sizeMiB = value;
  }

  std::unique_ptr<Workspace> workspace;
  if (argc >= 2) {
    const bool made = ::mkdir(argv[1], 0755) == 0;
    if (!made && errno != EEXIST) {
      std::fprintf(stderr, "cannot create %s: %s\n", argv[1],
                   std::strerror(errno));
      return 2;
    }
    workspace = std::make_unique<Workspace>(argv[1], made);
  } else {
    char pattern[] = "/tmp/compare_bench.XXXXXX";
    if (::mkdtemp(pattern) == nullptr) {
      std::fprintf(stderr, "cannot create a directory under /tmp: %s\n",
                   std::strerror(errno));
      return 2;
    }
    workspace = std::make_unique<Workspace>(pattern, true);
  }
  const std::string same1 = workspace->File("compare_bench_answer1.txt");
  const std::string same2 = workspace->File("compare_bench_answer2.txt");
  const std::string differing = workspace->File("compare_bench_answer3.txt");
  const std::string crlf = workspace->File("compare_bench_answer4.txt");

  const std::size_t size = sizeMiB * kMiB;
  std::printf("writing 4 answer files of %zu MiB in %s\n", sizeMiB,
              workspace->Dir().c_str());
  std::fflush(stdout);
  if (!WriteAnswers(same1, same2, differing, crlf, size)) {
    std::fprintf(stderr, "cannot write the answer files: %s\n",
                 std::strerror(errno));
    return 2;
  }
  for (const std::string* path : {&same1, &same2, &differing, &crlf}) {
    if (!WarmUp(*path)) {
      std::fprintf(stderr, "cannot read %s\n", path->c_str());
      return 2;
    }
  }

  // Expected results per mode (exact, blind, float), and the pair cmp is
  // timed on for the "vs cmp" column.
  struct Pair {
    const char* name;
    const std::string* second;
    int expected[3];
    const std::string* cmpSecond;
    int expectedCmp;
  };
  const Pair pairs[] = {
      {"identical", &same2, {int(vesk::CompareResult::kSame), int(vesk::CompareResult::kSame), int(vesk::CompareResult::kSame)}, &same2, 0},
      {"differing", &differing, {int(vesk::CompareResult::kDifferent), int(vesk::CompareResult::kDifferent), int(vesk::CompareResult::kDifferent)},
       &differing, 1},
      {"CR LF", &crlf, {int(vesk::CompareResult::kDifferent), int(vesk::CompareResult::kSame), int(vesk::CompareResult::kSame)}, &same2, 0}};

  bool allAsExpected = true;
  double worstNumbersRatio = 0;  // the number mode's slowest pair against cmp
  std::printf("best of %d runs; MB/s = MB of one file per second\n", kRuns);
  std::printf("%-34s %7s %9s %9s %8s\n", "", "result", "seconds", "MB/s",
              "vs cmp");
  for (const Pair& pair : pairs) {
    const Timing cmp = BestOf([&] { return RunCmp(same1, *pair.cmpSecond); });
    const bool cmpOk = cmp.result == pair.expectedCmp;
    allAsExpected = allAsExpected && cmpOk;
    for (std::size_t m = 0; m < std::size(kModes); ++m) {
      const Timing ours = BestOf([&] {
        return static_cast<int>(vesk::CompareOutputs(same1, *pair.second, kModes[m].options));
      });
      const bool ok = ours.result == pair.expected[m];
      if (kModes[m].options.mode == vesk::CompareMode::kNumbers) {
        worstNumbersRatio = std::max(worstNumbersRatio, ours.bestSeconds / cmp.bestSeconds);
      }
      allAsExpected = allAsExpected && ok;
      std::printf("%-34s %7d %9.3f %9.0f %8.2f%s\n",
                  (std::string(kModes[m].label) + ", " + pair.name + " pair").c_str(),
                  ours.result, ours.bestSeconds,
                  static_cast<double>(size) / 1e6 / ours.bestSeconds,
                  ours.bestSeconds / cmp.bestSeconds, ok ? "" : "  UNEXPECTED");
    }
    const char* cmpName = pair.cmpSecond == &same2 ? "identical" : pair.name;
    std::printf("%-34s %7d %9.3f %9.0f %8s%s\n",
                (std::string("cmp -s, ") + cmpName + " pair" +
                 (pair.cmpSecond != pair.second ? " (reference)" : ""))
                    .c_str(),
                cmp.result, cmp.bestSeconds,
                static_cast<double>(size) / 1e6 / cmp.bestSeconds, "1.00",
                cmpOk ? "" : "  UNEXPECTED");
  }

  // The target: numbers compared within a tolerance cost no more than half
  // again what reading both files takes cmp.
  constexpr double kNumbersTarget = 1.5;
  std::printf("number mode against cmp, slowest pair: %.2f (target <= %.2f: %s)\n",
              worstNumbersRatio, kNumbersTarget,
              worstNumbersRatio <= kNumbersTarget ? "met" : "NOT met");

  if (!MeasurePeakMemory(same1, {same2, differing, crlf})) {
    std::fprintf(stderr, "cannot measure the peak memory\n");
    return 2;
  }

  if (!allAsExpected) {
    std::fprintf(stderr, "some results were not as expected\n");
    return 1;
  }
  return 0;
}
