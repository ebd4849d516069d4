#include "engine/base/whole_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <functional>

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

std::string ReadSmallFile(const std::string& path) {
  std::string text;
  if (!ReadWholeFile(path, text)) text.clear();
  return text;
}

std::string ReadFirstBytes(const std::string& path, std::size_t count) {
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return {};
  std::string text(count, '\0');
  std::size_t got = 0;
  while (got < text.size()) {
    const ssize_t n = ::read(fd.get(), text.data() + got, text.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  text.resize(got);
  return text;
}

namespace {

bool WriteAll(int fd, const char* data, std::size_t size) {
  for (std::size_t put = 0; put < size;) {
    const ssize_t wrote = ::write(fd, data + put, size - put);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    put += static_cast<std::size_t>(wrote);
  }
  return true;
}

// Fills an open file; false when it could not be filled whole.
using Filler = std::function<bool(int fd)>;

// Writes the file at path in place, for a path no rename can reach.
bool FillInPlace(const std::string& path, const Filler& fill) {
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  return fd && fill(fd.get()) && ::close(fd.release()) == 0;
}

// Fills a fresh file in tempDir and renames it over path.
bool ReplaceWhole(const std::string& path, const std::string& tempDir, const Filler& fill) {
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
  const bool filled = fill(fd.get());
  const bool closed = ::close(fd.release()) == 0;
  if (filled && closed && std::rename(fresh.c_str(), path.c_str()) == 0) return true;
  const bool elsewhere = filled && closed && errno == EXDEV;
  std::remove(fresh.c_str());
  return elsewhere && FillInPlace(path, fill);
}

}  // namespace

bool WriteNewFile(const std::string& path, const std::string& text) {
  const UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
  return fd && WriteAll(fd.get(), text.data(), text.size());
}

bool WriteWholeFile(const std::string& path, const std::string& text, const std::string& tempDir) {
  return ReplaceWhole(path, tempDir,
                      [&](int fd) { return WriteAll(fd, text.data(), text.size()); });
}

bool WriteExecutableFile(const std::string& path, std::string_view bytes) {
  UniqueFd out(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0755));
  if (!out || !WriteAll(out.get(), bytes.data(), bytes.size())) return false;
  // An existing file keeps its old mode through O_CREAT.
  return ::fchmod(out.get(), 0755) == 0 && ::close(out.release()) == 0;
}

bool CopyWholeFile(const std::string& from, const std::string& to, const std::string& tempDir) {
  // The source is opened for each fill: a copy in place after a failed
  // rename starts again from its first byte.
  const auto stream = [&](int target) {
    const UniqueFd source(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    if (!source) return false;
    char buffer[1 << 16];
    for (;;) {
      const ssize_t got = ::read(source.get(), buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return false;
      if (got == 0) return true;
      if (!WriteAll(target, buffer, static_cast<std::size_t>(got))) return false;
    }
  };
  // A source that cannot be read leaves the target as it was.
  if (::access(from.c_str(), R_OK) != 0) return false;
  return ReplaceWhole(to, tempDir, stream);
}

void PassOnWritten(int from, std::int64_t bytes, int to) {
  if (to < 0) return;
  char buffer[1 << 16];
  for (off_t at = 0; at < bytes;) {
    const ssize_t got = ::pread(from, buffer, sizeof buffer, at);
    if (got <= 0 || !WriteAll(to, buffer, static_cast<std::size_t>(got))) return;
    at += got;
  }
}

}  // namespace vesk
