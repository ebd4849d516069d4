#include "engine/base/whole_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "engine/base/unique_fd.h"

namespace vesk {

bool ReadWholeFile(const std::string& path, std::string& text) {
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return false;
  text.clear();
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    text.append(buffer, static_cast<std::size_t>(got));
  }
}

bool WriteWholeFile(const std::string& path, const std::string& text) {
  const std::string fresh = path + ".new";
  UniqueFd fd(::open(fresh.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (!fd) return false;
  for (std::size_t put = 0; put < text.size();) {
    const ssize_t wrote = ::write(fd.get(), text.data() + put, text.size() - put);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      fd.reset();
      std::remove(fresh.c_str());
      return false;
    }
    put += static_cast<std::size_t>(wrote);
  }
  fd.reset();
  if (std::rename(fresh.c_str(), path.c_str()) == 0) return true;
  std::remove(fresh.c_str());
  return false;
}

bool CopyWholeFile(const std::string& from, const std::string& to) {
  const UniqueFd source(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
  if (!source) return false;
  const std::string fresh = to + ".new";
  UniqueFd target(::open(fresh.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (!target) return false;
  const auto fail = [&] {
    target.reset();
    std::remove(fresh.c_str());
    return false;
  };
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = ::read(source.get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return fail();
    if (got == 0) break;
    for (ssize_t put = 0; put < got;) {
      const ssize_t wrote =
          ::write(target.get(), buffer + put, static_cast<std::size_t>(got - put));
      if (wrote < 0 && errno == EINTR) continue;
      if (wrote <= 0) return fail();
      put += wrote;
    }
  }
  if (::close(target.release()) != 0) {
    std::remove(fresh.c_str());
    return false;
  }
  if (std::rename(fresh.c_str(), to.c_str()) == 0) return true;
  std::remove(fresh.c_str());
  return false;
}

}  // namespace vesk
