// Job setup and teardown on disk.
#include "engine/job_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "engine/job_record.h"
#include "tests/support/test_support.h"

namespace vesk {
namespace {

using test::TempDir;

// Gives each test a directory with three program files and a folder, and settings that name the
// files relative to that directory. PrepareScratch fills copies and RemoveScratch uses it to clean
// up. The programs are only copied, never run, so "two" can be plain text.
class JobFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::WriteFile(dir / "gen", "#!/bin/sh\necho gen\n");
    test::WriteFile(dir / "one", "#!/bin/sh\necho one\n");
    test::WriteFile(dir / "two", "two");
    ::chmod((dir / "two").c_str(), 0600);  // not executable by anyone
    ::mkdir((dir / "folder").c_str(), 0755);
    settings.Generator = "gen";
    settings.Prog1 = "one";
    settings.Prog2 = "two";
  }

  TempDir dir;
  JobSettings settings;
  ScratchCopies copies;
};

TEST_F(JobFilesTest, MissingProgramsCreateNothing) {
  struct Row {
    const char* generator;
    const char* prog1;
    const char* prog2;
  };
  // The rows spoil the roles in turn, with a missing file, a folder in place of a file, or an
  // empty name. The error is the same for each.
  for (const Row row : {Row{"Generator.exe", "Standard.exe", "Yourprog.exe"},
                        Row{"folder", "one", "two"}, Row{"gen", "missing", "two"},
                        Row{"gen", "one", "folder"}, Row{"", "one", "two"}}) {
    settings.Generator = row.generator;
    settings.Prog1 = row.prog1;
    settings.Prog2 = row.prog2;
    EXPECT_EQ(PrepareScratch(settings, dir.path(), copies), SetupError::kFileNotExists)
        << row.generator << " " << row.prog1 << " " << row.prog2;
    // In some rows the generator is fine and a later program is not, so copying before all three
    // were checked would leave a directory here.
    EXPECT_TRUE(test::ScratchNamesIn(dir.path()).empty());
  }
  EXPECT_EQ(SetupErrorMessage(SetupError::kFileNotExists), "Error:File Not Exists");
}

TEST_F(JobFilesTest, CopiesAreExecutableAndTeardownRemovesThem) {
  ASSERT_EQ(PrepareScratch(settings, dir.path(), copies), SetupError::kNone);
  // Everything made for the job lies under a single entry, which is what lets teardown remove it
  // whole.
  ASSERT_EQ(test::ScratchNamesIn(dir.path()), std::vector<std::string>{copies.Dir});
  EXPECT_EQ(copies.GenExe, copies.Dir + "/Gen.exe");
  EXPECT_EQ(copies.Prog1Exe, copies.Dir + "/1.exe");
  EXPECT_EQ(copies.Prog2Exe, copies.Dir + "/2.exe");
  EXPECT_EQ(test::ReadFile(dir / copies.Prog1Exe), "#!/bin/sh\necho one\n");
  EXPECT_EQ(test::ReadFile(dir / copies.Prog2Exe), "two");
  struct stat st;
  ASSERT_EQ(::stat((dir / copies.Prog2Exe).c_str(), &st), 0);
  // The source has mode 0600, so this bit cannot come from copying the mode; it must be set on the
  // copy.
  EXPECT_TRUE(st.st_mode & S_IXUSR) << "the owner may run every copy";

  JobRecord record;
  FillRecord(record, settings, copies);
  EXPECT_EQ(record.GenExe, copies.GenExe);
  // SetUp names only the programs, so this output name and the time limit of 1 are the defaults of
  // the settings.
  EXPECT_EQ(record.OutputName, "output.txt");
  EXPECT_EQ(record.TimeLimitSecs, 1);

  RemoveScratch(copies, dir.path());
  EXPECT_TRUE(test::ScratchNamesIn(dir.path()).empty());
}

TEST_F(JobFilesTest, OneFileMayFillEveryRole) {
  settings.Prog1 = settings.Prog2 = settings.Generator;
  ASSERT_EQ(PrepareScratch(settings, dir.path(), copies), SetupError::kNone);
  // The roles get separate copies under their own names even when the source is one file.
  for (const std::string* copy : {&copies.GenExe, &copies.Prog1Exe, &copies.Prog2Exe})
    EXPECT_EQ(test::ReadFile(dir / *copy), "#!/bin/sh\necho gen\n");
  RemoveScratch(copies, dir.path());
}

// Hands out one number, always the same.
struct FixedDraw final : RandomSource {
  // Ignores the bound it is given, which makes the scratch name predictable: 4321 padded to seven
  // digits, "0004321".
  std::uint32_t Draw(std::uint32_t) override { return 4321; }
};

TEST_F(JobFilesTest, ScratchNameTakenByAFileCannotBeCreated) {
  // Takes the name before the job can. The draw never changes, so drawing again would give the
  // same name.
  test::WriteFile(dir / "0004321", "in the way");
  FixedDraw random;
  EXPECT_EQ(PrepareScratch(settings, dir.path(), copies, random),
            SetupError::kCannotCreateScratch);
  // The file in the way must survive: a failed setup may not delete or overwrite what it did not
  // make.
  EXPECT_EQ(test::ReadFile(dir / "0004321"), "in the way");
  EXPECT_EQ(SetupErrorMessage(SetupError::kCannotCreateScratch),
            "Error:Cannot Create Temp Directory or Cannot Copy Files to Temp Directory");
}

TEST_F(JobFilesTest, CopyThatCannotBeMadeLeavesWhatWasMade) {
  // A regular file that even root cannot read from its start.
  settings.Prog2 = "/proc/self/mem";
  FixedDraw random;
  EXPECT_EQ(PrepareScratch(settings, dir.path(), copies, random),
            SetupError::kCannotCreateScratch);
  // A failed setup does not clean up after itself. The directory stays, and 2.exe is in it because
  // the target was created before the read failed.
  EXPECT_EQ(test::ListDir(dir / "0004321"), (std::vector<std::string>{"1.exe", "2.exe", "Gen.exe"}));
}

}  // namespace
}  // namespace vesk
