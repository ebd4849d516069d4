/*
 * Thin wrappers over pipe2, fcntl and poll for pipe descriptors.
 */
#include "engine/process/pipe_ends.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace vesk {

bool MakePipe(Pipe& pipe) {
  int fds[2];
  // Flagged at creation, so a concurrent fork and exec keeps neither end.
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  pipe.read.reset(fds[0]);
  pipe.write.reset(fds[1]);
  return true;
}

void SetNonBlocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

bool NoReader(int fd) {
  // No events are requested: poll reports POLLERR regardless.
  pollfd end{fd, 0, 0};
  int ready;
  while ((ready = ::poll(&end, 1, 0)) < 0 && errno == EINTR) {}
  return ready > 0 && (end.revents & POLLERR) != 0;
}

}  // namespace vesk
