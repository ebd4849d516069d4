// A limit on this process's open descriptors for the life of an object: room
// for only a few more than are open now, so that whatever opens many
// descriptors fails part way, as it would on a machine out of them.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>


namespace vesk::test {

class ScopedDescriptorLimit {
 public:
  // Allows exactly spare more descriptors. The limit bounds descriptor
  // numbers, and a new descriptor takes the lowest free number, so it is put
  // just above the spare-th free number.
  explicit ScopedDescriptorLimit(int spare) {
    ::getrlimit(RLIMIT_NOFILE, &old_);
    int limit = 0;
    for (int free = 0; free < spare; ++limit) {
      if (!IsOpen(limit)) ++free;
    }
    rlimit tight = old_;
    tight.rlim_cur = static_cast<rlim_t>(limit);
    ::setrlimit(RLIMIT_NOFILE, &tight);
  }
  ~ScopedDescriptorLimit() { ::setrlimit(RLIMIT_NOFILE, &old_); }
  ScopedDescriptorLimit(const ScopedDescriptorLimit&) = delete;
  ScopedDescriptorLimit& operator=(const ScopedDescriptorLimit&) = delete;

 private:
  static bool IsOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

  rlimit old_{};
};

}  // namespace vesk::test
