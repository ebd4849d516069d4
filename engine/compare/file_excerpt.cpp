#include "engine/compare/file_excerpt.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "engine/base/unique_fd.h"

namespace vesk {
namespace {

// Reads up to size bytes at offset; fewer at the end of the file or on an
// error.
std::size_t ReadAt(int fd, char* into, std::size_t size, std::int64_t offset) {
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n =
        ::pread(fd, into + got, size - got, static_cast<off_t>(offset + static_cast<std::int64_t>(got)));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  return got;
}

struct LineCount {
  std::int64_t lines = 0;
  bool exact = true;
};

// The lines from byte from to the end of a file of size bytes, reading at
// most FileExcerpt::kCountBytes. Holes are skipped where the file system
// tells them, as they read as zero bytes.
LineCount CountLinesFrom(int fd, std::int64_t from, std::int64_t size) {
  constexpr std::size_t kChunk = 256 * 1024;
  std::vector<char> chunk(kChunk);
  std::int64_t feeds = 0;
  std::int64_t lineStart = from;  // just past the last line feed seen
  std::int64_t read = 0;
  std::int64_t pos = from;
  while (pos < size) {
    std::int64_t dataEnd = size;
    const off_t data = ::lseek(fd, static_cast<off_t>(pos), SEEK_DATA);
    if (data >= 0) {
      pos = data;
      const off_t hole = ::lseek(fd, static_cast<off_t>(pos), SEEK_HOLE);
      if (hole >= 0) dataEnd = std::min<std::int64_t>(hole, size);
    } else if (errno == ENXIO) {
      break;  // only a hole to the end
    }
    while (pos < dataEnd) {
      if (read >= FileExcerpt::kCountBytes) return {feeds + 1, false};
      const std::size_t want = static_cast<std::size_t>(
          std::min<std::int64_t>(kChunk, std::min(dataEnd - pos, FileExcerpt::kCountBytes - read)));
      const std::size_t got = ReadAt(fd, chunk.data(), want, pos);
      if (got == 0) return {feeds + 1, false};
      for (std::size_t i = 0; i < got; ++i) {
        if (chunk[i] == '\n') {
          ++feeds;
          lineStart = pos + static_cast<std::int64_t>(i) + 1;
        }
      }
      pos += static_cast<std::int64_t>(got);
      read += static_cast<std::int64_t>(got);
    }
  }
  return {feeds + (size > lineStart ? 1 : 0), true};
}

}  // namespace

FileExcerpt ReadExcerpt(const std::string& path, std::int64_t offset, std::int64_t line) {
  FileExcerpt excerpt;
  excerpt.firstLine = line;
  // Non-blocking, so that a fifo of that name fails at once instead of waiting.
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  struct stat st;
  if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return excerpt;
  const std::int64_t size = st.st_size;
  offset = std::clamp<std::int64_t>(offset, 0, size);
  const std::int64_t start = std::max<std::int64_t>(0, offset - FileExcerpt::kBytesAround);
  const std::int64_t end = std::min(size, offset + FileExcerpt::kBytesAround);

  std::string bytes(static_cast<std::size_t>(end - start), '\0');
  bytes.resize(ReadAt(fd.get(), bytes.data(), bytes.size(), start));
  excerpt.bytesRead = static_cast<std::int64_t>(bytes.size());
  const std::size_t point = std::min(static_cast<std::size_t>(offset - start), bytes.size());

  // Before the place: from a line's start when one is in reach, and at most
  // kLinesAround lines before the place's own.
  std::size_t from = 0;
  if (start > 0) {
    const std::size_t feed = bytes.find('\n');
    if (feed != std::string::npos && feed < point) from = feed + 1;
  }
  std::int64_t linesBefore = std::count(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                                        bytes.begin() + static_cast<std::ptrdiff_t>(point), '\n');
  for (; linesBefore > FileExcerpt::kLinesAround; --linesBefore) from = bytes.find('\n', from) + 1;

  // After it: to a line's end when one is in reach, and at most kLinesAround
  // lines after the place's own.
  std::size_t to = bytes.size();
  std::int64_t linesAfter = 0;
  for (std::size_t i = point; i < bytes.size(); ++i) {
    if (bytes[i] == '\n' && ++linesAfter > FileExcerpt::kLinesAround) {
      to = i + 1;
      break;
    }
  }
  if (to == bytes.size() && end < size) {
    const std::size_t feed = bytes.rfind('\n');
    if (feed != std::string::npos && feed >= point) to = feed + 1;
  }

  excerpt.bytes = bytes.substr(from, to - from);
  excerpt.point = point - from;
  excerpt.firstLine = line - linesBefore;
  excerpt.cutBefore = start + static_cast<std::int64_t>(from) > 0;
  const std::int64_t after = start + static_cast<std::int64_t>(to);
  excerpt.cutAfter = after < size;
  if (excerpt.cutAfter) {
    const LineCount count = CountLinesFrom(fd.get(), after, size);
    excerpt.linesAfter = count.lines;
    excerpt.linesAfterExact = count.exact;
  }
  return excerpt;
}

}  // namespace vesk
