// Helpers shared by the tests: a temporary directory per test, fixture
// programs, small files, and checks that nothing was left behind.
#pragma once

#include <string>
#include <vector>

namespace vesk::test {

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

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& content);
// Names in a directory, sorted, without "." and "..".
std::vector<std::string> ListDir(const std::string& path);
// Names in the directory that look like scratch names: seven digits.
std::vector<std::string> ScratchNamesIn(const std::string& path);

// True when this process has no child processes left, not even zombies.
bool NoChildProcesses();
// Waits (without polling) until the process pid has gone; true if it has.
bool WaitUntilGone(int pid, int timeoutMs);
// Number of open descriptors of this process.
int OpenDescriptorCount();

}  // namespace vesk::test
