// The line model: tokens and the blanks around them, written back as they
// were; which tokens are numbers.
#include "engine/shrink/input_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vesk {
namespace {

// Parses each text into lines of tokens, then has Render append every line to one string, which
// must equal the text byte for byte, blanks and line ends included. An empty text has no lines,
// while a lone "\n" is one line without tokens. The later tests edit a parsed line and sort tokens
// into numbers and words.
TEST(ParseLines, TokensAndBlanksAreReadAndWrittenBack) {
  const struct {
    const char* text;
    std::vector<std::vector<std::string>> tokens;  // each line's
  } rows[] = {
      {"", {}},
      {"\n", {{}}},
      {"3\n1 2 3\n", {{"3"}, {"1", "2", "3"}}},
      {"1 2", {{"1", "2"}}},  // a last line without its end
      {"  4\t5  \r\n\n6\n", {{"4", "5"}, {}, {"6"}}},
      {"a\v\fb\r\n", {{"a", "b"}}},
  };
  for (const auto& row : rows) {
    const std::vector<Line> lines = ParseLines(row.text);
    ASSERT_EQ(lines.size(), row.tokens.size()) << row.text;
    std::string written;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(lines[i].tokens, row.tokens[i]) << row.text << ", line " << i;
      Render(lines[i], written);
    }
    EXPECT_EQ(written, row.text);
  }
}

TEST(ParseLines, ALineKeepsItsFirstSeparatorAndItsCrlfEnd) {
  std::vector<Line> lines = ParseLines("\t1\t\t2 3 \r\n");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].lead, "\t");
  EXPECT_EQ(lines[0].separator, "\t\t");
  // The '\r' belongs to the trailing blanks, so ended stands for the '\n' alone.
  EXPECT_EQ(lines[0].trail, " \r");
  EXPECT_TRUE(lines[0].ended);
  // With "1" gone, the kept separator joins what is left: "2" and "3" had one space between them
  // and come back with the two tabs that followed "1".
  lines[0].tokens.erase(lines[0].tokens.begin());
  std::string written;
  Render(lines[0], written);
  EXPECT_EQ(written, "\t2\t\t3 \r\n");
}

// The value must fit a signed 64-bit integer: one above INT64_MAX gives nullopt, not a wrapped
// number.
TEST(IntegerValue, OnlyWholeDecimalNumbers) {
  const struct {
    const char* token;
    std::optional<std::int64_t> value;
  } rows[] = {
      {"0", 0},
      {"42", 42},
      {"-7", -7},
      {"9223372036854775807", INT64_MAX},
      {"9223372036854775808", std::nullopt},
      {"", std::nullopt},
      {"+5", std::nullopt},
      {"5x", std::nullopt},
      {"2.5", std::nullopt},
      {"1e3", std::nullopt},
  };
  for (const auto& row : rows) EXPECT_EQ(IntegerValue(row.token), row.value) << row.token;
}

// Wider than IntegerValue, which refuses a plus sign, a fraction and an exponent.
TEST(LooksNumeric, NumbersOfAnyKindButNoWords) {
  for (const char* token : {"12", "-3", "2.5", "1e-9", "+4", "1E5", ".5"})
    EXPECT_TRUE(LooksNumeric(token)) << token;
  for (const char* token : {"", "-", "e", "abc", "12a", "0x1f", "."})
    EXPECT_FALSE(LooksNumeric(token)) << token;
}

}  // namespace
}  // namespace vesk
