// Helpers shared by the tests: a temporary directory per test, fixture
// programs, small files, and checks that nothing was left behind.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace vesk {
struct JobRecord;
}

namespace vesk::test {

// How long a test waits for something that should come at once (a child's
// exit, a job's end, a window's update) before it gives up on it as hung.
// Only a guard against a deadlock: no test depends on it for its verdict.
inline constexpr std::chrono::milliseconds kPatience{60'000};
inline constexpr int kPatienceMs = static_cast<int>(kPatience.count());

// The CPU-time limit, in ms, of a job whose program spins until it is over
// its limit: such a job ends in a fifth of UseFixtures' second. The fixtures
// that do not spin use a few ms.
inline constexpr std::int32_t kSpinLimitMillis = 200;

// Fills a job record to run fixture programs (e.g. "gen", "copy", "differ";
// a name with a slash is a path, used as it is) with the classic names
// input.txt and output.txt and a one-second limit.
void UseFixtures(JobRecord& record, const std::string& gen, const std::string& prog1,
                 const std::string& prog2, bool ignoreSpaces = false);

// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// The path of a fixture child program built by CMake, e.g. Fixture("copy").
std::string Fixture(const std::string& behaviour);

// The bytes of a file; empty if it cannot be read: a /proc file of a
// process or thread that ends while it is read fails with ESRCH, and the
// tests that look there take that as the process being gone.
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& content);
// Names in a directory, sorted, without "." and "..".
std::vector<std::string> ListDir(const std::string& path);
// True for a name that looks like a scratch name: seven digits.
bool IsScratchName(const std::string& name);
// Names in the directory that look like scratch names.
std::vector<std::string> ScratchNamesIn(const std::string& path);

// The parent of a living process, from /proc; 0 when it cannot be read.
int ParentOf(int pid);
// True when this process has no child processes left, not even zombies.
bool NoChildProcesses();
// Waits (without polling) until the process pid has gone; true if it has.
bool WaitUntilGone(int pid, int timeoutMs);
// Number of open descriptors of this process.
int OpenDescriptorCount();

}  // namespace vesk::test
