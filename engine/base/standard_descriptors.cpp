#include "engine/base/standard_descriptors.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace vesk {

void EnsureStandardDescriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // No O_CLOEXEC: these stand in for the standard streams, which children
    // inherit.
    int opened;
    do {
      opened = ::open("/dev/null", O_RDWR);
    } while (opened < 0 && errno == EINTR);
    if (opened < 0) std::abort();
    // Lower numbers are open by now, so the open took fd itself; anything
    // else means another thread raced us, and dup2 still puts it in place.
    if (opened != fd) {
      if (::dup2(opened, fd) != fd) std::abort();
      ::close(opened);
    }
  }
}

}  // namespace vesk
