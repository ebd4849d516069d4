#include "cli/child_stdio.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>

namespace vesk::cli {
namespace {

// A close-on-exec copy of fd above the standard three, or none if fd is closed.
UniqueFd SaveCopy(int fd) { return UniqueFd(::fcntl(fd, F_DUPFD_CLOEXEC, 3)); }

}  // namespace

ChildStdio::ChildStdio()
    : savedInput_(SaveCopy(STDIN_FILENO)), savedOutput_(SaveCopy(STDOUT_FILENO)) {
  std::cout.flush();
  std::fflush(stdout);
  const UniqueFd null(::open("/dev/null", O_RDWR | O_CLOEXEC));
  if (null) ::dup2(null.get(), STDIN_FILENO);
  if (::dup2(STDERR_FILENO, STDOUT_FILENO) < 0 && null) ::dup2(null.get(), STDOUT_FILENO);
}

ChildStdio::~ChildStdio() {
  // dup2 leaves the restored descriptors inheritable, as they were.
  if (savedInput_) ::dup2(savedInput_.get(), STDIN_FILENO);
  if (savedOutput_) ::dup2(savedOutput_.get(), STDOUT_FILENO);
}

}  // namespace vesk::cli
