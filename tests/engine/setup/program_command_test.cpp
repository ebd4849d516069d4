// A program's field read as a command: a whole existing file stays that
// file, otherwise the program and its arguments.
#include "engine/setup/program_command.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace vesk {
namespace {

using test::TempDir;

TEST(ProgramCommandTest, ReadsAFieldAsTheProgramThenItsArguments) {
  TempDir dir;
  test::WriteFile(dir / "my gen.py", "");
  test::WriteFile(dir / "data.txt", "");
  const std::string data = dir / "data.txt";
  const struct {
    const char* text;
    ProgramCommand command;
  } rows[] = {
      {"", {"", {}}},
      {"gen", {"gen", {}}},
      {"gen 10 [1..1000]", {"gen", {"10", "[1..1000]"}}},
      // An existing file's whole name, spaces and all, is that file.
      {"my gen.py", {"my gen.py", {}}},
      {"'my gen.py' 3", {"my gen.py", {"3"}}},
      {"my\\ gen.py \"a b\"", {"my gen.py", {"a b"}}},
      // A missing file of that name splits: its first word is the program.
      {"my gen.cpp", {"my", {"gen.cpp"}}},
      // A quote left open is the name as it is.
      {"gen 'open", {"gen 'open", {}}},
      // An argument naming a file beside the job reaches it from anywhere.
      {"gen data.txt ./data.txt nothing.txt", {"gen", {data, data, "nothing.txt"}}},
      {"gen /etc/none", {"gen", {"/etc/none"}}},
  };
  for (const auto& row : rows) {
    const ProgramCommand command = SplitProgramCommand(row.text, dir.path());
    EXPECT_EQ(command.program, row.command.program) << row.text;
    EXPECT_EQ(command.arguments, row.command.arguments) << row.text;
  }
}

}  // namespace
}  // namespace vesk
