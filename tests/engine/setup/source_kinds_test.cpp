// What kind of program a file is, by its name.
#include "engine/setup/source_kinds.h"

#include <gtest/gtest.h>

#include <vector>

namespace vesk {
namespace {

// Runs KindOfProgram over a table of names and expects the last extension alone to decide, with
// case counted: "a.cpp.exe" is an executable, and so is "a.C", though "a.c" is C. A name without a
// dot, even "cpp", is kExecutable too.
TEST(SourceKindsTest, KindComesFromTheExtension) {
  struct Row {
    const char* name;
    ProgramKind kind;
  };
  const std::vector<Row> rows = {
      {"a.cpp", ProgramKind::kCxx},       {"dir/a.cc", ProgramKind::kCxx},
      {"a.cxx", ProgramKind::kCxx},       {"a.c", ProgramKind::kC},
      {"gen.py", ProgramKind::kPython},   {"Yourprog.exe", ProgramKind::kExecutable},
      {"a.cpp.exe", ProgramKind::kExecutable}, {"cpp", ProgramKind::kExecutable},
      {"a.C", ProgramKind::kExecutable},  {"a.pyc", ProgramKind::kExecutable},
  };
  for (const Row& row : rows) EXPECT_EQ(KindOfProgram(row.name), row.kind) << row.name;
}

}  // namespace
}  // namespace vesk
