#include "fuzz/compare_check.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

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

// The tokens of one answer's data: the maximal runs of non-blank bytes.
std::vector<std::string> ModelTokens(const std::string& bytes) {
  std::vector<std::string> tokens;
  ModelReader reader(bytes);
  while (!reader.SkipBlanks()) {
    std::string token;
    while (!reader.AtEndOfData() && !ModelReader::IsBlank(reader.Peek()))
      token += static_cast<char>(reader.Read());
    tokens.push_back(std::move(token));
  }
  return tokens;
}

// A whole number of any size: its sign and its decimal digits, without
// leading zeros ("0" for zero, which is never negative).
struct BigWhole {
  bool negative = false;
  std::string digits = "0";

  bool operator==(const BigWhole&) const = default;
};

BigWhole Whole(bool negative, std::string digits) {
  const std::size_t nonzero = digits.find_first_not_of('0');
  if (nonzero == std::string::npos) return {};
  return {negative, digits.substr(nonzero)};
}

// Schoolbook sums of digit strings, from the right.
std::string AddDigits(const std::string& a, const std::string& b) {
  std::string sum;
  int carry = 0;
  for (std::size_t i = 0; i < std::max(a.size(), b.size()) || carry; ++i) {
    const int x = i < a.size() ? a[a.size() - 1 - i] - '0' : 0;
    const int y = i < b.size() ? b[b.size() - 1 - i] - '0' : 0;
    sum.insert(sum.begin(), static_cast<char>('0' + (x + y + carry) % 10));
    carry = (x + y + carry) / 10;
  }
  return sum;
}

// a - b for digit strings without leading zeros, a not less than b.
std::string SubtractDigits(const std::string& a, const std::string& b) {
  std::string difference;
  int borrow = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    int x = a[a.size() - 1 - i] - '0' - borrow;
    const int y = i < b.size() ? b[b.size() - 1 - i] - '0' : 0;
    borrow = x < y ? 1 : 0;
    x += 10 * borrow;
    difference.insert(difference.begin(), static_cast<char>('0' + x - y));
  }
  return difference;
}

bool DigitsLess(const std::string& a, const std::string& b) {
  return a.size() != b.size() ? a.size() < b.size() : a < b;
}

BigWhole Sum(const BigWhole& a, const BigWhole& b) {
  if (a.negative == b.negative) return Whole(a.negative, AddDigits(a.digits, b.digits));
  if (DigitsLess(a.digits, b.digits)) return Whole(b.negative, SubtractDigits(b.digits, a.digits));
  return Whole(a.negative, SubtractDigits(a.digits, b.digits));
}

BigWhole Small(long long value) {
  return Whole(value < 0, std::to_string(value < 0 ? -value : value));
}

// A decimal number written out in full: 0.DIGITS times ten to the power,
// DIGITS without zeros at either end (empty for zero, which is never
// negative).
struct ModelDecimal {
  bool negative = false;
  std::string digits;
  BigWhole power;

  bool operator==(const ModelDecimal&) const = default;
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// An optional sign, digits with an optional point among or around them (one
// digit at least), and an optional exponent: "e" or "E", an optional sign,
// digits.
bool ModelDecimalOf(const std::string& token, ModelDecimal* number) {
  std::size_t at = 0;
  bool negative = false;
  if (at < token.size() && (token[at] == '+' || token[at] == '-')) negative = token[at++] == '-';
  std::string digits;
  long long wholeDigits = -1;  // digits before the point; -1: no point yet
  for (; at < token.size(); ++at) {
    if (IsDigit(token[at])) {
      digits += token[at];
    } else if (token[at] == '.' && wholeDigits < 0) {
      wholeDigits = static_cast<long long>(digits.size());
    } else {
      break;
    }
  }
  if (digits.empty()) return false;
  if (wholeDigits < 0) wholeDigits = static_cast<long long>(digits.size());
  BigWhole exponent;
  if (at < token.size() && (token[at] == 'e' || token[at] == 'E')) {
    ++at;
    bool exponentNegative = false;
    if (at < token.size() && (token[at] == '+' || token[at] == '-'))
      exponentNegative = token[at++] == '-';
    std::string exponentDigits;
    while (at < token.size() && IsDigit(token[at])) exponentDigits += token[at++];
    if (exponentDigits.empty()) return false;
    exponent = Whole(exponentNegative, exponentDigits);
  }
  if (at != token.size()) return false;
  const std::size_t first = digits.find_first_not_of('0');
  if (first == std::string::npos) {
    *number = ModelDecimal{};
    return true;
  }
  const std::size_t last = digits.find_last_not_of('0');
  number->negative = negative;
  number->digits = digits.substr(first, last - first + 1);
  number->power = Sum(exponent, Small(wholeDigits - static_cast<long long>(first)));
  return true;
}

bool IsNanWord(std::string token) {
  if (!token.empty() && (token[0] == '+' || token[0] == '-')) token.erase(0, 1);
  for (char& c : token) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return token == "nan";
}

bool ModelTokensAgree(const std::string& a, const std::string& b, NumberTolerance tolerance,
                      double epsilon) {
  if (a == b) return true;
  // Longer than the engine's number heads: bytes only.
  if (a.size() > 4096 || b.size() > 4096) return false;
  if (IsNanWord(a) || IsNanWord(b)) return IsNanWord(a) && IsNanWord(b);
  ModelDecimal x, y;
  if (!ModelDecimalOf(a, &x) || !ModelDecimalOf(b, &y)) return false;
  if (x == y) return true;
  if (epsilon == 0) return false;
  // strtod rounds to nearest as the engine's reader does; too large for a
  // double is no double, too small is zero (or the nearest subnormal).
  const double p = std::strtod(a.c_str(), nullptr);
  const double q = std::strtod(b.c_str(), nullptr);
  if (std::fabs(p) == HUGE_VAL || std::fabs(q) == HUGE_VAL) return false;
  const double d = std::fabs(p - q);
  switch (tolerance) {
    case NumberTolerance::kAbsolute: return d <= epsilon;
    case NumberTolerance::kRelative: return d <= epsilon * std::fabs(p);
    case NumberTolerance::kAbsoluteOrRelative: break;
  }
  return d <= epsilon || d <= epsilon * std::max(std::fabs(p), std::fabs(q));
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
  char mode[80];
  if (c.numbers) {
    std::snprintf(mode, sizeof mode, "numbers (tolerance %d, EPS %g)",
                  static_cast<int>(c.tolerance), c.epsilon);
  } else {
    std::snprintf(mode, sizeof mode, "%s", c.ignoreSpaces ? "whitespace-blind" : "exact");
  }
  char text[200];
  std::snprintf(text, sizeof text, "%s mode, answers of %zu and %zu bytes", mode, c.first.size(),
                c.second.size());
  return text;
}

// The number separator "|#D|" at hash, if it is one; its digit picks the
// tolerance and EPS.
bool NumberSeparator(std::string_view rest, std::size_t hash, Case& c) {
  if (hash + 3 >= rest.size() || rest[hash + 2] < '0' || rest[hash + 2] > '8' ||
      rest[hash + 3] != '|')
    return false;
  constexpr double kEpsilons[] = {0, 1e-6, 0.5};
  const int digit = rest[hash + 2] - '0';
  c.numbers = true;
  c.tolerance = static_cast<NumberTolerance>(digit % 3);
  c.epsilon = kEpsilons[digit / 3];
  return true;
}

}  // namespace

Case SplitInput(const std::uint8_t* data, std::size_t size) {
  Case c;
  if (size == 0) return c;
  const unsigned mode = data[0];
  c.ignoreSpaces = (mode & 1) != 0;
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  std::size_t at = rest.find(kSeparator);
  std::size_t separatorSize = std::strlen(kSeparator);
  for (std::size_t hash = rest.find("|#"); hash < at; hash = rest.find("|#", hash + 1)) {
    if (NumberSeparator(rest, hash, c)) {
      at = hash;
      separatorSize = 4;
      break;
    }
  }
  if (at == std::string_view::npos) {
    c.first = std::string(rest);
  } else {
    c.first = std::string(rest.substr(0, at));
    c.second = std::string(rest.substr(at + separatorSize));
  }
  if (mode & 2) BlowUp(c, (mode >> 2) & 3, mode >> 4);
  return c;
}

int ModelCompare(const std::string& first, const std::string& second, bool ignoreSpaces) {
  ModelReader a(first), b(second);
  return ignoreSpaces ? CompareIgnoringBlanks(a, b) : CompareExactly(a, b);
}

int ModelCompareNumbers(const std::string& first, const std::string& second,
                        NumberTolerance tolerance, double epsilon) {
  const std::vector<std::string> a = ModelTokens(first);
  const std::vector<std::string> b = ModelTokens(second);
  if (a.size() != b.size()) return 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!ModelTokensAgree(a[i], b[i], tolerance, epsilon)) return 0;
  }
  return 1;
}

std::string CheckInput(const std::uint8_t* data, std::size_t size) {
  const Case c = SplitInput(data, size);
  const auto model = [&c](const std::string& first, const std::string& second) {
    return c.numbers ? ModelCompareNumbers(first, second, c.tolerance, c.epsilon)
                     : ModelCompare(first, second, c.ignoreSpaces);
  };
  const int expected = model(c.first, c.second);
  // Only relative tolerance measures against the first answer.
  const int expectedBackward = model(c.second, c.first);
  if (expectedBackward != expected &&
      !(c.numbers && c.tolerance == NumberTolerance::kRelative && c.epsilon > 0))
    return "the model itself depends on the order of the answers (" + Describe(c) + ")";

  const std::string first = ScratchDir() + "/first";
  const std::string second = ScratchDir() + "/second";
  WriteAll(first, c.first);
  WriteAll(second, c.second);
  const CompareOptions options =
      c.numbers ? CompareOptions{CompareMode::kNumbers, c.epsilon, c.tolerance}
                : CompareOptions{c.ignoreSpaces ? CompareMode::kIgnoreSpaces : CompareMode::kExact};
  const int forward = static_cast<int>(CompareOutputs(first, second, options));
  const int backward = static_cast<int>(CompareOutputs(second, first, options));
  std::string failure;
  if (forward != expected)
    failure += "CompareOutputs(first, second) = " + std::to_string(forward) + ", the rules say " +
               std::to_string(expected) + "; ";
  if (backward != expectedBackward)
    failure += "CompareOutputs(second, first) = " + std::to_string(backward) + ", the rules say " +
               std::to_string(expectedBackward) + "; ";
  if (!failure.empty()) failure += "(" + Describe(c) + ")";
  return failure;
}

}  // namespace vesk::fuzz
