// The standard descriptors a program was started without are filled, so
// that nothing the tool opens later takes their numbers.
#include "engine/base/standard_descriptors.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace vesk {
namespace {

// In a child, which may close its standard descriptors: the exit status's
// bits say what went wrong.
int FillInAChild() {
  const pid_t child = ::fork();
  if (child == 0) {
    struct stat before {};
    if (::fstat(STDOUT_FILENO, &before) != 0) ::_exit(64);
    ::close(STDIN_FILENO);
    ::close(STDERR_FILENO);
    EnsureStandardDescriptors();
    int fault = 0;
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
      const int flags = ::fcntl(fd, F_GETFD);
      if (flags == -1) fault |= 1;              // still closed
      else if (flags & FD_CLOEXEC) fault |= 2;  // a child would not get it
    }
    struct stat after {};
    if (::fstat(STDOUT_FILENO, &after) != 0 || after.st_ino != before.st_ino ||
        after.st_dev != before.st_dev)
      fault |= 4;  // an open one was replaced
    const int next = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (next <= STDERR_FILENO) fault |= 8;
    ::_exit(fault);
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TEST(EnsureStandardDescriptors, FillsTheClosedOnesInheritableAndLeavesTheOpenOne) {
  EXPECT_EQ(FillInAChild(), 0);
}

}  // namespace
}  // namespace vesk
