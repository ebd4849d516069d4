// The table of languages: which of its rows compile a job's programs.
#include "engine/setup/languages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/setup/languages_file.h"

namespace vesk {
namespace {

std::vector<std::string> NamesOf(const std::vector<const Language*>& rows) {
  std::vector<std::string> names;
  for (const Language* row : rows) names.push_back(row->name);
  return names;
}

TEST(LanguagesTest, TheRowsCompilingTheProgramsByTheirOwnFlags) {
  struct Row {
    const char* what;
    std::vector<std::string> programs;
    std::vector<std::string> languages;
  };
  const std::vector<Row> rows = {
      {"C, C++, Python and programs as they are: none", {"gen.py", "a.cpp", "b.c", "run"}, {}},
      {"nothing to compile: none", {"gen.js", ""}, {}},
      {"in the table's order, each once",
       {"b.rs", "Main.java", "a.rs", "c.go"},
       {"Java", "Rust", "Go"}},
      {"by the extension of a path", {"/home/me/src/Main.kt"}, {"Kotlin"}},
  };
  const LanguageTable table;
  for (const Row& row : rows)
    EXPECT_EQ(NamesOf(LanguagesCompiling(table, row.programs)), row.languages) << row.what;
}

// A row the user's file changes in how it compiles is one of them, even
// C++'s, and a row it adds is too, with the flags the file gives.
TEST(LanguagesTest, TheUsersRowsCompileByTheirFlags) {
  LanguageTable table;
  ASSERT_EQ(ApplyLanguagesText(
                "[\"C++\"]\nflags = \"-O1\"\n\n"
                "[Zig]\nextensions = [\".zig\"]\n"
                "compile = \"zig build-exe {flags} {source}\"\nflags = \"-OReleaseFast\"\n",
                "languages.toml", table),
            "");
  const std::vector<const Language*> used = LanguagesCompiling(table, {"a.cpp", "b.zig", "c.c"});
  ASSERT_EQ(NamesOf(used), (std::vector<std::string>{"C++", "Zig"}));
  EXPECT_EQ(used[0]->flags, "-O1");
  EXPECT_EQ(used[1]->flags, "-OReleaseFast");
}

}  // namespace
}  // namespace vesk
