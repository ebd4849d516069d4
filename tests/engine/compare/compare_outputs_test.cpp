#include "engine/compare/compare_outputs.h"
#include "engine/compare/answer_file.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace vesk {
namespace {

using namespace std::string_literals;

// Printable ASCII as is, every other byte as \xNN, so failures show exactly
// which bytes were in the files.
std::string Escaped(std::string_view bytes) {
  std::string text;
  for (const unsigned char c : bytes) {
    if (c >= 32 && c < 127 && c != '\\') {
      text += static_cast<char>(c);
    } else {
      char code[8];
      std::snprintf(code, sizeof code, "\\x%02x", c);
      text += code;
    }
  }
  return text;
}

// Each test gets its own fresh directory for its files.
class CompareFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = ::testing::TempDir() + "compare_outputs_test.XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr) << std::strerror(errno);
    dir_ = pattern;
  }

  void TearDown() override {
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }

  std::string PathOf(const std::string& name) const { return dir_ + "/" + name; }

  std::string Write(const std::string& name, std::string_view bytes) {
    const std::string path = PathOf(name);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    EXPECT_TRUE(out) << "cannot write " << path;
    return path;
  }

  // The answer must not depend on which file is passed first.
  static void ExpectBothOrders(const std::string& a, const std::string& b, bool ignoreSpaces,
                               CompareResult expected) {
    SCOPED_TRACE(ignoreSpaces ? "whitespace-blind" : "exact");
    EXPECT_EQ(CompareOutputs(a, b, ignoreSpaces), expected);
    EXPECT_EQ(CompareOutputs(b, a, ignoreSpaces), expected) << "swapped";
  }

  static void ExpectBothOrders(const std::string& a, const std::string& b,
                               const CompareOptions& options, CompareResult expected) {
    EXPECT_EQ(CompareOutputs(a, b, options), expected);
    EXPECT_EQ(CompareOutputs(b, a, options), expected) << "swapped";
  }

  std::string dir_;
};

CompareOptions Numbers(double epsilon) { return {CompareMode::kNumbers, epsilon}; }

// ---------------------------------------------------------------------------
// Small cases, each judged in both modes.

struct SmallCase {
  const char* name;
  std::string first;
  std::string second;
  int exact;  // as CompareResult: 1 same, 0 different
  int blind;
};

void PrintTo(const SmallCase& row, std::ostream* os) {
  *os << row.name << ": \"" << Escaped(row.first) << "\" vs \"" << Escaped(row.second) << "\"";
}

const SmallCase kSmallCases[] = {
    {"Identical", "1 2\n3\n", "1 2\n3\n", 1, 1},
    {"CrLfAgainstLf", "1\r\n2\r\n", "1\n2\n", 0, 1},
    {"TrailingLineEnd", "42", "42\n", 0, 1},
    {"BothEmpty", "", "", 1, 1},
    {"EmptyAgainstBlanksOnly", "", " \t\r\n\0\x1f  \n"s, 0, 1},
    {"ByteZeroIsBlank", "a\0b"s, "ab", 0, 1},
    {"Byte33IsNotBlank", "a!b", "ab", 0, 0},
    {"CtrlZAtStart",
     "\x1a"
     "abc",
     "", 1, 1},
    {"CtrlZInMiddle", "5\x1a junk", "5", 1, 1},
    {"NothingAfterCtrlZIsSeen",
     "5\x1a"
     "a",
     "5\x1a"
     "b",
     1, 1},
    {"CtrlZEndsDataIsNotBlank",
     "1\x1a"
     "2",
     "12", 0, 0},
    {"StrictPrefix", "123", "1234", 0, 0},
    {"PrefixThenBlanks", "123", "123 \n\t", 0, 1},
    {"Byte127IsNotBlank",
     "a\x7f"
     "b",
     "ab", 0, 0},
    {"HighBytesDiffer", "\x80", "\x81", 0, 0},
    {"HighBytesAgree", "\xff x", "\xff x", 1, 1},
    {"HighByteIsNotBlank", "\xa0", "", 0, 0},
    {"SpacesAgainstLineEnds", "1 2 3", "1\n2\n3\n", 0, 1},
    {"BlankBetweenDigits", "1 2", "12", 0, 1},
    {"OneByteAgainstEmpty", "a", "", 0, 0},
};

class SmallCaseTest : public CompareFilesTest, public ::testing::WithParamInterface<SmallCase> {};

TEST_P(SmallCaseTest, GivesExpectedResultInBothModes) {
  const SmallCase& row = GetParam();
  const std::string first = Write("first", row.first);
  const std::string second = Write("second", row.second);
  ExpectBothOrders(first, second, false, CompareResult{row.exact});
  ExpectBothOrders(first, second, true, CompareResult{row.blind});
}

INSTANTIATE_TEST_SUITE_P(Rows, SmallCaseTest, ::testing::ValuesIn(kSmallCases),
                         [](const ::testing::TestParamInfo<SmallCase>& info) {
                           return std::string(info.param.name);
                         });

// ---------------------------------------------------------------------------
// Files of a few MiB, with the interesting byte placed at and around every
// power of two where a reader might cut its blocks.

constexpr std::size_t kLongSize = 3u << 20;

std::vector<std::size_t> PositionsAroundBoundaries() {
  std::vector<std::size_t> positions;
  for (std::size_t boundary = 1u << 12; boundary < kLongSize; boundary *= 2) {
    positions.push_back(boundary - 1);
    positions.push_back(boundary);
    positions.push_back(boundary + 1);
  }
  return positions;
}

// Numbers of 1 to 9 digits separated by one space or line end, exactly size
// bytes long.
std::string NumberText(std::size_t size, std::uint32_t seed) {
  std::mt19937 random(seed);
  std::string text;
  text.reserve(size + 16);
  while (text.size() < size) {
    const int digits = 1 + static_cast<int>(random() % 9);
    for (int i = 0; i < digits; ++i) {
      text += static_cast<char>('0' + random() % 10);
    }
    text += (random() % 8 == 0) ? '\n' : ' ';
  }
  text.resize(size);
  return text;
}

// A different byte that is not blank, so both modes must see the change.
char OtherNonBlank(char c) { return c == '7' ? '8' : '7'; }

TEST_F(CompareFilesTest, ChangedByteNearBlockBoundaries) {
  const std::string text = NumberText(kLongSize, 1);
  const std::string original = Write("original", text);
  ExpectBothOrders(original, Write("copy", text), false, CompareResult::kSame);
  ExpectBothOrders(original, PathOf("copy"), true, CompareResult::kSame);
  for (const std::size_t position : PositionsAroundBoundaries()) {
    SCOPED_TRACE("changed byte at " + std::to_string(position));
    std::string changed = text;
    changed[position] = OtherNonBlank(changed[position]);
    const std::string path = Write("changed", changed);
    ExpectBothOrders(original, path, false, CompareResult::kDifferent);
    ExpectBothOrders(original, path, true, CompareResult::kDifferent);
  }
}

TEST_F(CompareFilesTest, CtrlZNearBlockBoundaries) {
  const std::string text = NumberText(kLongSize, 2);
  const std::string whole = Write("whole", text);
  for (const std::size_t position : PositionsAroundBoundaries()) {
    SCOPED_TRACE("byte 26 at " + std::to_string(position));
    std::string stopped = text;
    stopped[position] = '\x1a';
    const std::string stoppedPath = Write("stopped", stopped);
    const std::string cut = Write("cut", text.substr(0, position));
    ExpectBothOrders(stoppedPath, cut, false, CompareResult::kSame);
    ExpectBothOrders(stoppedPath, cut, true, CompareResult::kSame);
    ExpectBothOrders(stoppedPath, whole, false, CompareResult::kDifferent);
    ExpectBothOrders(stoppedPath, whole, true, CompareResult::kDifferent);
  }
}

TEST_F(CompareFilesTest, PrefixEndingAtBlockBoundaries) {
  const std::string text = NumberText(kLongSize, 3);
  const std::string whole = Write("whole", text);
  for (const std::size_t position : PositionsAroundBoundaries()) {
    SCOPED_TRACE("prefix of " + std::to_string(position) + " bytes");
    const std::string prefix = Write("prefix", text.substr(0, position));
    ExpectBothOrders(prefix, whole, false, CompareResult::kDifferent);
    ExpectBothOrders(prefix, whole, true, CompareResult::kDifferent);
  }
}

// The same numbers laid out with very different blanks: long runs of mixed
// blanks, numbers glued together, and one run of blanks longer than any
// block. The non-blank streams then sit at unrelated offsets in the two
// files and cross block boundaries at different places.
class ShiftedBlanksTest : public CompareFilesTest {
 protected:
  void SetUp() override {
    CompareFilesTest::SetUp();
    std::mt19937 random(4);
    const std::string blanks = " \t\r\n\0\x1f\x0b"s;
    std::size_t count = 0;
    while (tight_.size() < kLongSize) {
      std::string number = std::to_string(random() % 1000000);
      tight_ += number + ' ';
      ++count;
      if (count == 20000) {
        loose_ += std::string((5u << 20) / 2, ' ');
      }
      loose_ += number;
      const std::size_t run = random() % 512 == 0 ? random() % 3000 : random() % 4;
      for (std::size_t i = 0; i < run; ++i) {
        loose_ += blanks[random() % blanks.size()];
      }
    }
    tightPath_ = Write("tight", tight_);
  }

  std::string tight_;
  std::string loose_;
  std::string tightPath_;
};

TEST_F(ShiftedBlanksTest, SameNumbersAgreeOnlyWhenBlind) {
  const std::string loose = Write("loose", loose_);
  ExpectBothOrders(tightPath_, loose, true, CompareResult::kSame);
  ExpectBothOrders(tightPath_, loose, false, CompareResult::kDifferent);
  ExpectBothOrders(tightPath_, Write("padded", loose_ + "\n\n  \t"), true, CompareResult::kSame);
}

TEST_F(ShiftedBlanksTest, ChangedDigitNearBlockBoundariesIsSeen) {
  for (const std::size_t position : PositionsAroundBoundaries()) {
    std::string changed = loose_;
    std::size_t digit = position;
    while (digit < changed.size() && static_cast<unsigned char>(changed[digit]) <= 32) {
      ++digit;
    }
    if (digit == changed.size()) continue;
    SCOPED_TRACE("changed digit at " + std::to_string(digit));
    changed[digit] = OtherNonBlank(changed[digit]);
    ExpectBothOrders(tightPath_, Write("changed", changed), true, CompareResult::kDifferent);
  }
}

TEST_F(ShiftedBlanksTest, ExtraOrMissingNumberAtTheEndIsSeen) {
  ExpectBothOrders(tightPath_, Write("longer", loose_ + " 0"), true, CompareResult::kDifferent);
  std::string shorter = loose_;
  while (static_cast<unsigned char>(shorter.back()) <= 32) shorter.pop_back();
  shorter.pop_back();  // the last digit
  ExpectBothOrders(tightPath_, Write("shorter", shorter), true, CompareResult::kDifferent);
}

// Blank-blind answers that are byte for byte the same up to some point and
// then part: the comparison must take up the non-blank bytes from exactly
// where they part, wherever that falls in a block.
TEST_F(CompareFilesTest, BlindAnswersPartingNearBlockBoundaries) {
  const std::string text = NumberText(kLongSize, 5);
  const std::string original = Write("original", text);
  for (const std::size_t position : PositionsAroundBoundaries()) {
    SCOPED_TRACE("parting at " + std::to_string(position));
    // An extra blank shifts everything after it by one byte.
    std::string shifted = text;
    shifted.insert(position, 1, '\r');
    const std::string shiftedPath = Write("shifted", shifted);
    ExpectBothOrders(original, shiftedPath, true, CompareResult::kSame);
    ExpectBothOrders(original, shiftedPath, false, CompareResult::kDifferent);
    // A blank left out where two numbers meet would glue them; a space
    // replaced by a line end keeps everything aligned but differs anyway.
    std::string swapped = text;
    const std::size_t space = swapped.find(' ', position);
    swapped[space] = '\n';
    ExpectBothOrders(original, Write("swapped", swapped), true, CompareResult::kSame);
    // After the parting, a changed digit, a missing digit and an early end
    // of the data must all still be seen.
    std::string changed = shifted;
    const std::size_t digit = changed.find_first_of("0123456789", position + 1000);
    changed[digit] = OtherNonBlank(changed[digit]);
    ExpectBothOrders(original, Write("changed", changed), true, CompareResult::kDifferent);
    std::string missing = shifted;
    missing.erase(digit, 1);
    ExpectBothOrders(original, Write("missing", missing), true, CompareResult::kDifferent);
    std::string stopped = shifted;
    stopped[digit] = '\x1a';
    ExpectBothOrders(original, Write("stopped", stopped), true, CompareResult::kDifferent);
    ExpectBothOrders(Write("cut", text.substr(0, digit - 1)), Write("stopped", stopped), true,
                     CompareResult::kSame);
  }
}

// ---------------------------------------------------------------------------
// Number mode: tokens one by one, numbers within a tolerance.

struct NumberCase {
  const char* name;
  std::string first;
  std::string second;
  double epsilon;
  CompareResult expected;
};

void PrintTo(const NumberCase& row, std::ostream* os) {
  *os << row.name << ": \"" << Escaped(row.first) << "\" vs \"" << Escaped(row.second)
      << "\" within " << row.epsilon;
}

const NumberCase kNumberCases[] = {
    {"SameTokensOtherBlanks", "1 2\r\n3", "1\n2 3\n\n", 0, CompareResult::kSame},
    {"TokensAreNotGlued", "12", "1 2", 0, CompareResult::kDifferent},
    {"EqualValueOtherSpelling", "1.0 +5 -0 .5 5. 1e2 1E+2", "1 5 0 0.5 5 100 100.0", 0, CompareResult::kSame},
    {"AbsoluteWithin", "0.1000001", "0.1", 1e-6, CompareResult::kSame},
    {"AbsoluteOutside", "0.100002", "0.1", 1e-6, CompareResult::kDifferent},
    {"RelativeWithin", "1000000", "1000001", 1e-6, CompareResult::kSame},
    {"RelativeOutside", "1000000", "1000003", 1e-6, CompareResult::kDifferent},
    {"OppositeSignsOutside", "-1", "1", 1, CompareResult::kDifferent},
    {"OppositeSignsWithin", "-1", "1", 2, CompareResult::kSame},
    {"ZeroToleranceNeedsEqualValues", "0.30000000000000004", "0.3", 0, CompareResult::kDifferent},
    {"WordsMustMatchBytes", "abc", "abc", 1, CompareResult::kSame},
    {"WordsDiffer", "abc", "abd", 1, CompareResult::kDifferent},
    {"WordAgainstNumber", "x", "0", 1e9, CompareResult::kDifferent},
    {"InfinityIsAWord", "inf", "1e999", 1e9, CompareResult::kDifferent},
    {"NanIsAWordEqualToItself", "nan", "nan", 0, CompareResult::kSame},
    {"HexIsAWord", "0x10", "16", 0, CompareResult::kDifferent},
    {"BrokenNumbersAreWords", "1e 1. --1 1.2.3 1,5", "1e 1 --1 1.2.3 1.5", 1, CompareResult::kDifferent},
    {"BrokenNumbersEqualAsBytes", "1e --1 1.2.3 1,5 .", "1e --1 1.2.3 1,5 .", 0, CompareResult::kSame},
    {"OutOfRangeEqualAsBytes", "1e999 -1e999", "1e999 -1e999", 0, CompareResult::kSame},
    {"OutOfRangeIsAWord", "1e999", "1e998", 1, CompareResult::kDifferent},
    {"TooSmallIsZero", "1e-999 -0.0000e-99999999999999999999 00.00001e-400", "0 0 0", 1e-300, CompareResult::kSame},
    {"TooSmallWithinTolerance", "1e-999", "1e-300", 1e-299, CompareResult::kSame},
    {"HugeExponentOfSmallMantissaIsAWord", "0.000001e999999", "0", 1, CompareResult::kDifferent},
    {"HighBytes", "\xff\x80 1", "\xff\x80 1.0", 0, CompareResult::kSame},
    {"ExtraToken", "1 2", "1 2 3", 1e9, CompareResult::kDifferent},
    {"TrailingBlanks", "1 2", "1 2 \n\t", 0, CompareResult::kSame},
    {"EmptyAgainstBlanks", "", " \n\0", 0, CompareResult::kSame},
    {"EmptyAgainstToken", "", "0", 1, CompareResult::kDifferent},
    {"CtrlZEndsData", "1 2\x1a 3", "1 2", 0, CompareResult::kSame},
    {"CtrlZEndsToken",
     "12\x1a"
     "3",
     "12", 0, CompareResult::kSame},
    {"CtrlZIsNotABlank",
     "1\x1a"
     "2",
     "1 2", 0, CompareResult::kDifferent},
};

class NumberCaseTest : public CompareFilesTest, public ::testing::WithParamInterface<NumberCase> {};

TEST_P(NumberCaseTest, GivesExpectedResult) {
  const NumberCase& row = GetParam();
  ExpectBothOrders(Write("first", row.first), Write("second", row.second), Numbers(row.epsilon),
                   row.expected);
}

INSTANTIATE_TEST_SUITE_P(Rows, NumberCaseTest, ::testing::ValuesIn(kNumberCases),
                         [](const ::testing::TestParamInfo<NumberCase>& info) {
                           return std::string(info.param.name);
                         });

// Tokens longer than a read block, and around the length past which a token
// is no longer read as a number.
TEST_F(CompareFilesTest, LongTokensInNumberMode) {
  const std::string digits = NumberText(kLongSize, 6);
  std::string word;  // one token of digits, longer than a block
  for (const char c : digits) {
    if (c != ' ' && c != '\n') word += c;
  }
  const std::string whole = Write("whole", "1 " + word + " 2");
  ExpectBothOrders(whole, Write("copy", "1\n" + word + "\n2\n"), Numbers(1), CompareResult::kSame);
  for (const std::size_t position : PositionsAroundBoundaries()) {
    if (position >= word.size()) continue;
    SCOPED_TRACE("changed digit at " + std::to_string(position));
    std::string changed = word;
    changed[position] = OtherNonBlank(changed[position]);
    ExpectBothOrders(whole, Write("changed", "1 " + changed + " 2"), Numbers(1), CompareResult::kDifferent);
    ExpectBothOrders(whole, Write("cut", "1 " + word.substr(0, position) + " 2"), Numbers(1),
                     CompareResult::kDifferent);
  }

  // 4096 characters still read as a number; 4097 are only bytes.
  const std::string longest = "0." + std::string(4093, '0') + "1";
  ASSERT_EQ(longest.size(), 4096u);
  ExpectBothOrders(Write("longest", longest), Write("zero", "0"), Numbers(1e-3), CompareResult::kSame);
  ExpectBothOrders(Write("too-long", longest + "1"), Write("zero", "0"), Numbers(1e-3), CompareResult::kDifferent);
  ExpectBothOrders(Write("too-long", longest + "1"), Write("too-long-copy", longest + "1"),
                   Numbers(0), CompareResult::kSame);
  ExpectBothOrders(Write("too-long", longest + "1"), Write("too-long-other", longest + "2"),
                   Numbers(1), CompareResult::kDifferent);
  ExpectBothOrders(Write("too-long", longest + "1"), Write("longest", longest), Numbers(1),
                   CompareResult::kDifferent);
}

// ---------------------------------------------------------------------------
// Files that cannot be read, and cancelling.

TEST_F(CompareFilesTest, MissingFileOnEitherSideIsUnreadable) {
  const std::string present = Write("present", "1\n");
  const std::string missing = PathOf("missing");
  for (const bool blind : {false, true}) {
    ExpectBothOrders(present, missing, blind, CompareResult::kUnreadable);
    ExpectBothOrders(missing, PathOf("also-missing"), blind, CompareResult::kUnreadable);
  }
  ExpectBothOrders(present, missing, Numbers(1), CompareResult::kUnreadable);
}

TEST_F(CompareFilesTest, DirectoryOnEitherSideIsUnreadable) {
  const std::string directory = PathOf("directory");
  ASSERT_EQ(::mkdir(directory.c_str(), 0755), 0) << std::strerror(errno);
  // An empty file is the case a reader would wrongly accept if it took a
  // failed read of the directory for an empty one.
  const std::string empty = Write("empty", "");
  const std::string text = Write("text", "1\n");
  for (const bool blind : {false, true}) {
    ExpectBothOrders(empty, directory, blind, CompareResult::kUnreadable);
    ExpectBothOrders(text, directory, blind, CompareResult::kUnreadable);
  }
  ExpectBothOrders(empty, directory, Numbers(1), CompareResult::kUnreadable);
}

TEST_F(CompareFilesTest, CancelledComparisonHasItsOwnVerdict) {
  const std::string a = Write("a", "1 2\n");
  const std::string b = Write("b", "1 2\n");
  std::atomic<bool> cancel{true};
  EXPECT_EQ(CompareOutputs(a, b, false, &cancel), CompareResult::kCancelled);
  EXPECT_EQ(CompareOutputs(a, b, true, &cancel), CompareResult::kCancelled);
  EXPECT_EQ(CompareOutputs(a, b, Numbers(0), &cancel), CompareResult::kCancelled);
  cancel = false;
  EXPECT_EQ(CompareOutputs(a, b, false, &cancel), CompareResult::kSame);
  EXPECT_EQ(CompareOutputs(a, b, true, &cancel), CompareResult::kSame);
  EXPECT_EQ(CompareOutputs(a, b, Numbers(0), &cancel), CompareResult::kSame);
}

// ---------------------------------------------------------------------------
// Random short files against a model that reads one byte at a time.

std::string ModelData(std::string_view bytes, bool ignoreSpaces) {
  std::string data;
  for (const unsigned char c : bytes) {
    if (c == 26) break;
    if (ignoreSpaces && c <= 32) continue;
    data += static_cast<char>(c);
  }
  return data;
}

// Tokens and numbers the plain way: split at blanks, parse with strtod.
std::vector<std::string> ModelTokens(std::string_view bytes) {
  std::vector<std::string> tokens;
  std::string current;
  for (const unsigned char c : ModelData(bytes, false) + " ") {
    if (c <= 32) {
      if (!current.empty()) tokens.push_back(current);
      current.clear();
    } else {
      current += static_cast<char>(c);
    }
  }
  return tokens;
}

bool ModelNumber(const std::string& token, double* value) {
  // strtod takes more than decimal numbers; the alphabet below keeps to
  // digits, signs, points and "e", which it reads as the mode must.
  if (token.find_first_not_of("0123456789+-.e") != std::string::npos) return false;
  if (token.find_first_of("0123456789") == std::string::npos) return false;
  char* end = nullptr;
  *value = std::strtod(token.c_str(), &end);
  return end == token.c_str() + token.size();
}

CompareResult ModelNumbers(std::string_view a, std::string_view b, double epsilon) {
  const std::vector<std::string> first = ModelTokens(a);
  const std::vector<std::string> second = ModelTokens(b);
  if (first.size() != second.size()) return CompareResult::kDifferent;
  for (std::size_t i = 0; i < first.size(); ++i) {
    double x, y;
    if (first[i] == second[i]) continue;
    if (!ModelNumber(first[i], &x) || !ModelNumber(second[i], &y)) return CompareResult::kDifferent;
    const double d = std::fabs(x - y);
    if (d > epsilon && d > epsilon * std::max(std::fabs(x), std::fabs(y))) return CompareResult::kDifferent;
  }
  return CompareResult::kSame;
}

CompareResult ModelCompare(std::string_view a, std::string_view b, bool ignoreSpaces) {
  return ModelData(a, ignoreSpaces) == ModelData(b, ignoreSpaces) ? CompareResult::kSame : CompareResult::kDifferent;
}

TEST_F(CompareFilesTest, AgreesWithByteAtATimeModel) {
  const std::string alphabet = "ab \n\r\x1a\0\xc8"s;
  std::mt19937 random(20240611);
  auto randomByte = [&] { return alphabet[random() % alphabet.size()]; };
  auto randomText = [&] {
    std::string text(random() % 11, ' ');
    for (char& c : text) c = randomByte();
    return text;
  };
  int agreeing = 0;
  for (int pair = 0; pair < 400; ++pair) {
    const std::string first = randomText();
    // Half the pairs are small edits of each other, so that agreement is
    // common rather than a fluke.
    std::string second = first;
    if (pair % 2 == 0) {
      second = randomText();
    } else {
      for (int edits = 1 + random() % 2; edits > 0; --edits) {
        const std::size_t at = random() % (second.size() + 1);
        switch (random() % 3) {
          case 0: second.insert(at, 1, randomByte()); break;
          case 1:
            if (at < second.size()) second.erase(at, 1);
            break;
          default:
            if (at < second.size()) second[at] = randomByte();
            break;
        }
      }
    }
    const std::string a = Write("a", first);
    const std::string b = Write("b", second);
    for (const bool blind : {false, true}) {
      const CompareResult expected = ModelCompare(first, second, blind);
      agreeing += expected == CompareResult::kSame;
      ASSERT_EQ(CompareOutputs(a, b, blind), expected)
          << (blind ? "blind" : "exact") << ": \"" << Escaped(first) << "\" vs \""
          << Escaped(second) << "\"";
      ASSERT_EQ(CompareOutputs(b, a, blind), expected)
          << (blind ? "blind" : "exact") << " swapped: \"" << Escaped(first) << "\" vs \""
          << Escaped(second) << "\"";
    }
  }
  // Guards the generator: a model run where nothing ever agrees proves little.
  EXPECT_GT(agreeing, 100);
}

TEST_F(CompareFilesTest, NumberModeAgreesWithTokenModel) {
  const std::string alphabet = "15 \n.-+e\x1a\0"s;
  std::mt19937 random(7);
  auto randomByte = [&] { return alphabet[random() % alphabet.size()]; };
  auto randomText = [&] {
    std::string text(random() % 12, ' ');
    for (char& c : text) c = randomByte();
    return text;
  };
  int agreeing = 0;
  for (int pair = 0; pair < 600; ++pair) {
    const std::string first = randomText();
    std::string second = first;
    if (pair % 3 == 0) {
      second = randomText();
    } else {
      const std::size_t at = random() % (second.size() + 1);
      if (random() % 2 == 0 || at == second.size()) {
        second.insert(at, 1, randomByte());
      } else {
        second[at] = randomByte();
      }
    }
    const double epsilon = (random() % 3 == 0) ? 0.0 : 0.5;
    const CompareResult expected = ModelNumbers(first, second, epsilon);
    agreeing += expected == CompareResult::kSame;
    const std::string a = Write("a", first);
    const std::string b = Write("b", second);
    ASSERT_EQ(CompareOutputs(a, b, Numbers(epsilon)), expected)
        << "\"" << Escaped(first) << "\" vs \"" << Escaped(second) << "\" within " << epsilon;
    ASSERT_EQ(CompareOutputs(b, a, Numbers(epsilon)), expected)
        << "swapped: \"" << Escaped(first) << "\" vs \"" << Escaped(second) << "\"";
  }
  EXPECT_GT(agreeing, 100);
}

// The number mode skips runs of bytes the same in both files and parses only
// where they part; the runs end at block boundaries and inside tokens. Long
// answers whose blanks shift the two files against each other by a few bytes,
// with random tails, put every kind of token across every kind of seam.
TEST_F(CompareFilesTest, NumberModeAgreesWithTokenModelAcrossBlocks) {
  const std::string alphabet = "15 \n.-+e"s;
  std::mt19937 random(11);
  auto randomText = [&](std::size_t length) {
    std::string text(length, ' ');
    for (char& c : text) c = alphabet[random() % alphabet.size()];
    return text;
  };
  int agreeing = 0;
  for (int pair = 0; pair < 60; ++pair) {
    // The same tokens on both sides; one side's blanks are doubled now and
    // then, so that the block boundary falls at a different token in each.
    std::string first, second;
    const std::size_t length = kBlockSize - 40 + random() % 80;
    while (first.size() < length) {
      const std::string token = std::to_string(random() % 100000);
      first += token + ' ';
      second += token + (random() % 50 == 0 ? "  " : " ");
    }
    const std::string tail = randomText(random() % 24);
    first += tail;
    second += random() % 2 == 0 ? tail : randomText(random() % 24);
    if (pair % 4 == 1) second[random() % second.size()] = alphabet[random() % alphabet.size()];
    const double epsilon = (random() % 3 == 0) ? 0.0 : 0.5;
    const CompareResult expected = ModelNumbers(first, second, epsilon);
    agreeing += expected == CompareResult::kSame;
    const std::string a = Write("a", first);
    const std::string b = Write("b", second);
    ASSERT_EQ(CompareOutputs(a, b, Numbers(epsilon)), expected) << "pair " << pair;
    ASSERT_EQ(CompareOutputs(b, a, Numbers(epsilon)), expected) << "swapped pair " << pair;
  }
  EXPECT_GT(agreeing, 10);
  EXPECT_LT(agreeing, 55);
}

}  // namespace
}  // namespace vesk
