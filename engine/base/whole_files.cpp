#include "engine/base/whole_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>

#include "engine/base/file_ops.h"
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

namespace {

bool WriteAll(int fd, const std::string& text) {
  for (std::size_t put = 0; put < text.size();) {
    const ssize_t wrote = ::write(fd, text.data() + put, text.size() - put);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    put += static_cast<std::size_t>(wrote);
  }
  return true;
}

// Writes the file at path in place, for a path no rename can reach.
bool WriteInPlace(const std::string& path, const std::string& text) {
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  return fd && WriteAll(fd.get(), text) && ::close(fd.release()) == 0;
}

}  // namespace

bool WriteWholeFile(const std::string& path, const std::string& text, const std::string& tempDir) {
  // Several lanes may write at once into one folder: the name is drawn from
  // the process and a counter, and made with O_EXCL so that nothing there is
  // ever overwritten.
  static std::atomic<std::uint64_t> drawn{0};
  std::string fresh;
  UniqueFd fd;
  for (int attempt = 0; attempt < 100 && !fd; ++attempt) {
    fresh = ResolvePath(
        tempDir, "write-" + std::to_string(::getpid()) + "-" + std::to_string(drawn.fetch_add(1)));
    fd.reset(::open(fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (!fd && errno != EEXIST) return false;
  }
  if (!fd) return false;
  const bool written = WriteAll(fd.get(), text);
  const bool closed = ::close(fd.release()) == 0;
  if (written && closed && std::rename(fresh.c_str(), path.c_str()) == 0) return true;
  const bool elsewhere = written && closed && errno == EXDEV;
  std::remove(fresh.c_str());
  return elsewhere && WriteInPlace(path, text);
}

}  // namespace vesk
