// Names resolved against a working directory, and what kind of file a name is.
#include "engine/base/file_ops.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "tests/support/test_support.h"

namespace vesk {
namespace {

TEST(ResolvePath, RelativeNamesGoUnderTheWorkingDirectory) {
  // A slash that ends the working directory is not doubled, an empty working directory leaves the
  // name as it is, and an absolute name ignores the directory altogether.
  const struct {
    const char* workingDirectory;
    const char* name;
    const char* path;
  } rows[] = {
      {"/work", "input.txt", "/work/input.txt"},
      {"/work/", "input.txt", "/work/input.txt"},
      {"/work", "sub/a b", "/work/sub/a b"},
      {"/work", "/abs/input.txt", "/abs/input.txt"},
      {"", "input.txt", "input.txt"},
      {"/", "input.txt", "/input.txt"},
  };
  for (const auto& row : rows)
    EXPECT_EQ(ResolvePath(row.workingDirectory, row.name), row.path)
        << row.workingDirectory << " + " << row.name;
}

TEST(AbsolutePath, RelativeNamesGoUnderTheCurrentDirectory) {
  char here[4096];
  // getcwd gives null when the path does not fit the buffer; the assert then stops the test before
  // here is read as a string.
  ASSERT_NE(::getcwd(here, sizeof here), nullptr);
  EXPECT_EQ(AbsolutePath("a.txt"), std::string(here) + "/a.txt");
  EXPECT_EQ(AbsolutePath("/x/a.txt"), "/x/a.txt");
}

TEST(FileKinds, LinksAreFollowedAndAFolderIsNoFile) {
  const test::TempDir dir;
  test::WriteFile(dir / "file", "x");
  ASSERT_EQ(::mkdir((dir / "folder").c_str(), 0700), 0);
  // The link targets are relative, so they are looked up from the folder that holds the link, not
  // from the directory the test runs in.
  ASSERT_EQ(::symlink("file", (dir / "to_file").c_str()), 0);
  ASSERT_EQ(::symlink("folder", (dir / "to_folder").c_str()), 0);
  // symlink does not look for its target, so this succeeds and leaves a link that leads nowhere;
  // following it must give neither a file nor a folder.
  ASSERT_EQ(::symlink("missing", (dir / "dangling").c_str()), 0);
  const struct {
    const char* name;
    bool file, folder;
  } rows[] = {
      {"file", true, false},     {"folder", false, true},    {"to_file", true, false},
      {"to_folder", false, true}, {"dangling", false, false}, {"missing", false, false},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(IsRegularFile(dir / row.name), row.file) << row.name;
    EXPECT_EQ(IsDirectory(dir / row.name), row.folder) << row.name;
  }
}

}  // namespace
}  // namespace vesk
