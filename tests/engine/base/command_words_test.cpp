// A command line split into its words as a shell splits them, and joined
// back.
#include "engine/base/command_words.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vesk {
namespace {

using Words = std::optional<std::vector<std::string>>;

// Quotes join what they touch and end no word, so a"b"'c'd is the one word abcd, yet '' alone
// still makes an empty word. Nothing is expanded: $HOME, * and ~ stay as typed, and # starts no
// comment.
TEST(CommandWordsTest, SplitsAsAShellSplitsASimpleCommand) {
  const struct {
    const char* text;
    // No value means the text was refused: an open quote or a lone backslash at the end. The blank
    // rows spell out an empty vector because a bare {} would make an empty optional, which is the
    // refusal.
    Words words;
  } rows[] = {
      {"", std::vector<std::string>{}},
      {" \t\n ", std::vector<std::string>{}},
      {"gen", {{"gen"}}},
      {"  gen   10  [1..1000] ", {{"gen", "10", "[1..1000]"}}},
      {"gen\t10\n20", {{"gen", "10", "20"}}},
      {"'my gen' 'a  b'", {{"my gen", "a  b"}}},
      {"\"my gen\" \"a  b\"", {{"my gen", "a  b"}}},
      {"my\\ gen a\\\\b \\'", {{"my gen", "a\\b", "'"}}},
      {"a\"b\"'c'd", {{"abcd"}}},
      {"gen '' \"\"", {{"gen", "", ""}}},
      {"'a\\b' \"a\\b\" \"\\\"\\\\\\$\\`\"", {{"a\\b", "a\\b", "\"\\$`"}}},
      {"\"it's\" 'say \"hi\"'", {{"it's", "say \"hi\""}}},
      {"gen a\\\nb", {{"gen", "ab"}}},
      {"$HOME * ~ #x", {{"$HOME", "*", "~", "#x"}}},
      {"'open", std::nullopt},
      {"\"open", std::nullopt},
      {"gen \"a\\\"", std::nullopt},
      {"gen \\", std::nullopt},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(SplitCommandWords(row.text), row.words) << row.text;
  }
}

TEST(CommandWordsTest, AJoinedCommandSplitsIntoItsWords) {
  const std::vector<std::string> rows[] = {
      {"gen", "10", "517"},
      {"my gen", "it's", "", "[1..5]", "$x", "a\\b", "\"q\""},
  };
  for (const auto& words : rows) {
    EXPECT_EQ(SplitCommandWords(JoinedCommand(words)), words) << JoinedCommand(words);
  }
  // The round trip holds for any quoting that splits back, so these two lines pin the text itself:
  // brackets are quoted, @ is not.
  EXPECT_EQ(JoinedCommand({"gen", "10", "@"}), "gen 10 @");
  EXPECT_EQ(JoinedCommand({"my gen", "[1..5]"}), "'my gen' '[1..5]'");
}

}  // namespace
}  // namespace vesk
