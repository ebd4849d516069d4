#include "fuzz/compare_check.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "engine/compare/compare_outputs.h"

namespace vesk::fuzz {
namespace {

// The engine reads its files in blocks of this size; answers that cross it
// exercise the joins between blocks.
constexpr std::size_t kBlock = 256 * 1024;

// Blanks used for padding: every kind the rules name, not only the usual ones.
constexpr char kBlanks[] = {' ', '\n', '\r', '\t', '\0', '\x1f', '\x01', '\x0b'};

std::string Pad(std::size_t count, unsigned which) {
  return std::string(count, kBlanks[which % sizeof kBlanks]);
}

// Makes the answers longer than a block, in one of four ways picked by
// bits 2-3 of the mode, shifted by the small number p in bits 4-7.
void BlowUp(Case& c, unsigned kind, unsigned p) {
  switch (kind) {
    case 0: {
      // The same run of blanks in front of both, so that equal answers stay
      // equal and their data straddles the first block boundary.
      const std::string pad = Pad(kBlock - p, p);
      c.first.insert(0, pad);
      c.second.insert(0, pad);
      break;
    }
    case 1: {
      // Both answers repeated the same number of times, past one block.
      const std::size_t longest = std::max(c.first.size(), c.second.size());
      if (longest == 0) break;
      const std::size_t times = (kBlock + p) / longest + 2;
      std::string first, second;
      first.reserve(c.first.size() * times);
      second.reserve(c.second.size() * times);
      for (std::size_t i = 0; i < times; ++i) {
        first += c.first;
        second += c.second;
      }
      c.first = std::move(first);
      c.second = std::move(second);
      break;
    }
    case 2:
      // Trailing blanks of different lengths, on either side of a block
      // boundary; sometimes an end-of-data byte and more text after them.
      c.first += Pad(kBlock - p, p);
      c.second += Pad(kBlock + p, p + 1);
      if (p & 8) c.first += std::string("\x1a", 1) + "after the end";
      break;
    case 3:
      // Blanks of very different lengths in the middle of each answer.
      c.first.insert(c.first.size() / 2, Pad(kBlock + p, p + 2));
      c.second.insert(c.second.size() / 3, Pad(p, p + 3));
      break;
  }
}

// One answer read as the rules say: forward, one byte at a time; the data
// ends at the physical end or at the first byte 26, which is never data.
class ModelReader {
 public:
  explicit ModelReader(const std::string& bytes) : bytes_(bytes) {}

  bool AtEndOfData() const {
    return next_ >= bytes_.size() || static_cast<unsigned char>(bytes_[next_]) == 26;
  }
  unsigned char Peek() const { return static_cast<unsigned char>(bytes_[next_]); }
  unsigned char Read() { return static_cast<unsigned char>(bytes_[next_++]); }

  // Consumes blanks up to the next non-blank byte; true at end of data.
  bool SkipBlanks() {
    while (!AtEndOfData() && IsBlank(Peek())) Read();
    return AtEndOfData();
  }

  static bool IsBlank(unsigned char c) { return c <= 32 && c != 26; }

 private:
  const std::string& bytes_;
  std::size_t next_ = 0;
};

int CompareExactly(ModelReader& first, ModelReader& second) {
  bool same = true;
  while (!first.AtEndOfData() && !second.AtEndOfData()) {
    if (first.Read() != second.Read()) {
      same = false;
      break;
    }
  }
  return first.AtEndOfData() && second.AtEndOfData() && same ? 1 : 0;
}

int CompareIgnoringBlanks(ModelReader& first, ModelReader& second) {
  bool same = true;
  for (;;) {
    if (first.SkipBlanks()) break;
    if (second.SkipBlanks()) break;
    if (first.Read() != second.Read()) {
      same = false;
      break;
    }
  }
  const bool firstEnded = first.SkipBlanks();
  const bool secondEnded = second.SkipBlanks();
  return firstEnded && secondEnded && same ? 1 : 0;
}

void WriteAll(const std::string& path, const std::string& bytes) {
  // A fresh file each time: ext4 flushes a file that was truncated and
  // rewritten when it is closed, which would make every case wait for the disk.
  ::unlink(path.c_str());
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) throw std::runtime_error("cannot create " + path + ": " + std::strerror(errno));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ::close(fd);
      throw std::runtime_error("cannot write " + path);
    }
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
}

// A directory of this process's own for the two answer files, made at first
// use and removed at exit; in memory (/dev/shm) when there is one, since the
// files are rewritten for every case.
const std::string& ScratchDir() {
  static const std::string dir = [] {
    std::error_code error;
    const std::filesystem::path base = std::filesystem::is_directory("/dev/shm", error) &&
                                               ::access("/dev/shm", W_OK) == 0
                                           ? std::filesystem::path("/dev/shm")
                                           : std::filesystem::temp_directory_path();
    std::string pattern = (base / "vesk-compare-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    return pattern;
  }();
  static const bool cleanup = [] {
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(dir, ignored);
    });
    return true;
  }();
  (void)cleanup;
  return dir;
}

std::string Describe(const Case& c) {
  char text[160];
  std::snprintf(text, sizeof text, "%s mode, answers of %zu and %zu bytes",
                c.ignoreSpaces ? "whitespace-blind" : "exact", c.first.size(),
                c.second.size());
  return text;
}

}  // namespace

Case SplitInput(const std::uint8_t* data, std::size_t size) {
  Case c;
  if (size == 0) return c;
  const unsigned mode = data[0];
  c.ignoreSpaces = (mode & 1) != 0;
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::size_t at = rest.find(kSeparator);
  if (at == std::string_view::npos) {
    c.first = std::string(rest);
  } else {
    c.first = std::string(rest.substr(0, at));
    c.second = std::string(rest.substr(at + std::strlen(kSeparator)));
  }
  if (mode & 2) BlowUp(c, (mode >> 2) & 3, mode >> 4);
  return c;
}

int ModelCompare(const std::string& first, const std::string& second, bool ignoreSpaces) {
  ModelReader a(first), b(second);
  return ignoreSpaces ? CompareIgnoringBlanks(a, b) : CompareExactly(a, b);
}

std::string CheckInput(const std::uint8_t* data, std::size_t size) {
  const Case c = SplitInput(data, size);
  const int expected = ModelCompare(c.first, c.second, c.ignoreSpaces);
  if (ModelCompare(c.second, c.first, c.ignoreSpaces) != expected)
    return "the model itself depends on the order of the answers (" + Describe(c) + ")";

  const std::string first = ScratchDir() + "/first";
  const std::string second = ScratchDir() + "/second";
  WriteAll(first, c.first);
  WriteAll(second, c.second);
  const int forward = static_cast<int>(CompareOutputs(first, second, c.ignoreSpaces));
  const int backward = static_cast<int>(CompareOutputs(second, first, c.ignoreSpaces));
  std::string failure;
  if (forward != expected)
    failure += "CompareOutputs(first, second) = " + std::to_string(forward) + ", the rules say " +
               std::to_string(expected) + "; ";
  if (backward != expected)
    failure += "CompareOutputs(second, first) = " + std::to_string(backward) +
               ", the rules say " + std::to_string(expected) + "; ";
  if (!failure.empty()) failure += "(" + Describe(c) + ")";
  return failure;
}

}  // namespace vesk::fuzz
