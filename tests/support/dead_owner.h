// An owner record (OwnerRecord) of a process that has ended: made by a child
// that writes its own record and exits, reaped before this returns.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "engine/base/owner_record.h"

namespace vesk::test {

inline std::string DeadOwnerRecord() {
  int pipe[2];
  if (::pipe2(pipe, O_CLOEXEC) != 0) return {};
  const pid_t child = ::fork();
  if (child == 0) {
    const std::string record = OwnerRecord();
    [[maybe_unused]] const ssize_t put = ::write(pipe[1], record.data(), record.size());
    ::_exit(0);
  }
  ::close(pipe[1]);
  char text[512] = {};
  const ssize_t got = ::read(pipe[0], text, sizeof text - 1);
  ::close(pipe[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return got > 0 ? std::string(text, static_cast<std::size_t>(got)) : std::string();
}

}  // namespace vesk::test
