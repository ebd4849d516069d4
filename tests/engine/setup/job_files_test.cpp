// Job setup and teardown on disk.
#include "engine/setup/job_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/job/job_record.h"
#include "tests/support/test_support.h"

namespace vesk {
namespace {

using test::TempDir;

class JobFilesTest : public ::testing::Test {
 protected:
  // The three programs have different contents, so a copy can be traced back to the file it was
  // made from.
  void SetUp() override {
    test::WriteFile(dir / "gen", "#!/bin/sh\necho gen\n");
    test::WriteFile(dir / "one", "#!/bin/sh\necho one\n");
    // Plain text is enough here because these tests copy the programs without running them. With
    // its mode cut to 0600, an executable copy of it can only have got that permission from setup.
    test::WriteFile(dir / "two", "two");
    ::chmod((dir / "two").c_str(), 0600);  // not executable by anyone
    ::mkdir((dir / "folder").c_str(), 0755);
    // These names are relative to the temporary folder, which the tests pass to PrepareScratch
    // separately.
    settings.generator = "gen";
    settings.program1 = "one";
    settings.program2 = "two";
  }

  // Prepares the scratch directory for settings: accepted when message is
  // empty (and removed again), else refused as that name clash; either way
  // the folder holds what it held before.
  void ExpectAcceptedOrClash(const std::string& message) {
    const std::vector<std::string> before = test::ListDir(dir.path());
    const SetupResult result = PrepareScratch(settings, dir.path(), copies);
    if (message.empty()) {
      EXPECT_EQ(result.error, SetupError::kNone) << result.message;
      RemoveScratch(copies, dir.path());
    } else {
      EXPECT_EQ(result.error, SetupError::kNameClash);
      EXPECT_EQ(result.message, message);
    }
    EXPECT_EQ(test::ListDir(dir.path()), before);
  }

  TempDir dir;
  JobOptions settings;
  // The paths put in here by PrepareScratch are relative to the working folder, so tests join them
  // to dir before opening a copy.
  ScratchCopies copies;
};

// The validator a job is given: none, a file (named relative to the
// working directory), or refused.
TEST_F(JobFilesTest, TheValidatorNamesAFile) {
  test::WriteFile(dir / "check", "");
  const struct {
    const char* given;
    const char* problem;
  } rows[] = {
      {"", ""},
      {"check", ""},
      {"missing", "Error:The validator missing does not exist"},
      {"folder", "Error:The validator folder does not exist"},
  };
  for (const auto& row : rows)
    EXPECT_EQ(ValidatorProblem(row.given, dir.path()), row.problem) << row.given;
}

// Covers a name that leads nowhere, a folder in place of a file and an empty name, spread over the
// three roles. One bad role is enough to refuse the job, even when the others are good.
TEST_F(JobFilesTest, MissingProgramsCreateNothing) {
  struct Row {
    const char* generator;
    const char* prog1;
    const char* prog2;
  };
  for (const Row row : {Row{"Generator.exe", "Standard.exe", "Yourprog.exe"},
                        Row{"folder", "one", "two"}, Row{"gen", "missing", "two"},
                        Row{"gen", "one", "folder"}, Row{"", "one", "two"}}) {
    settings.generator = row.generator;
    settings.program1 = row.prog1;
    settings.program2 = row.prog2;
    // Only the error code is compared here, because it is the same for each kind of bad program.
    // The detailed messages have their own test below.
    EXPECT_EQ(PrepareScratch(settings, dir.path(), copies).error, SetupError::kFileNotExists)
        << row.generator << " " << row.prog1 << " " << row.prog2;
    // Checked within the loop because the rows share one folder: a scratch directory left behind
    // is then caught in the row that made it.
    EXPECT_TRUE(test::ScratchNamesIn(dir.path()).empty());
  }
  // Looked up by code alone, the text names no program. The message in a SetupResult goes on to
  // say which one was at fault.
  EXPECT_EQ(SetupErrorMessage(SetupError::kFileNotExists), "Error:File Not Exists");
}

TEST_F(JobFilesTest, CopiesAreExecutableAndTeardownRemovesThem) {
  ASSERT_EQ(PrepareScratch(settings, dir.path(), copies).error, SetupError::kNone);
  ASSERT_EQ(test::ScratchNamesIn(dir.path()), std::vector<std::string>{copies.dir});
  EXPECT_EQ(copies.programs[Role::kGenerator].copy, copies.dir + "/Gen.exe");
  EXPECT_EQ(copies.programs[Role::kProgram1].copy, copies.dir + "/1.exe");
  EXPECT_EQ(copies.programs[Role::kProgram2].copy, copies.dir + "/2.exe");
  EXPECT_EQ(test::ReadFile(dir / copies.programs[Role::kProgram1].copy), "#!/bin/sh\necho one\n");
  EXPECT_EQ(test::ReadFile(dir / copies.programs[Role::kProgram2].copy), "two");
  struct stat st;
  ASSERT_EQ(::stat((dir / copies.programs[Role::kProgram2].copy).c_str(), &st), 0);
  EXPECT_TRUE(st.st_mode & S_IXUSR) << "the owner may run every copy";

  JobRecord record;
  FillRecord(record, settings, copies);
  EXPECT_EQ(record.programs[Role::kGenerator].copy, copies.programs[Role::kGenerator].copy);
  EXPECT_EQ(record.outputName, "output.txt");
  EXPECT_EQ(record.limits.cpuMillis, 1000);

  RemoveScratch(copies, dir.path());
  EXPECT_TRUE(test::ScratchNamesIn(dir.path()).empty());
}

TEST_F(JobFilesTest, OneFileMayFillEveryRole) {
  settings.program1 = settings.program2 = settings.generator;
  ASSERT_EQ(PrepareScratch(settings, dir.path(), copies).error, SetupError::kNone);
  for (const std::string* copy :
       {&copies.programs[Role::kGenerator].copy, &copies.programs[Role::kProgram1].copy,
        &copies.programs[Role::kProgram2].copy})
    EXPECT_EQ(test::ReadFile(dir / *copy), "#!/bin/sh\necho gen\n");
  RemoveScratch(copies, dir.path());
}

// The trial loop writes the input file, then each program's answer into the
// output file, which it then renames aside. A name shared by two of these
// files would overwrite or move the user's program or input, so setup
// refuses it, naming both, before it makes anything. The same file counts
// however it is spelled: by identity when both exist, by normalised path when
// the input or output file is yet to be made.
TEST_F(JobFilesTest, InputOrOutputNamingAnotherFileIsRefused) {
  struct Row {
    const char* name;
    std::string input;
    std::string output;
    std::string message;
  };
  // A relative link target is resolved from the folder holding the link, so "two" needs no path in
  // front of it.
  ASSERT_EQ(::symlink("two", (dir / "two.link").c_str()), 0);
  test::WriteFile(dir / "in.txt", "the user's case");
  ASSERT_EQ(::symlink("in.txt", (dir / "in.link").c_str()), 0);
  // Names that exist, such as in.txt, exercise the comparison by identity; new.txt is never
  // created, so it can only be matched by path. Each message quotes both names as they were set:
  // "./one" against "one" is reported as ./one and (one). The rows with links expect a clash,
  // although a link is also refused for being one, so the clash has to be reported first.
  const std::vector<Row> rows = {
      {"output is the input, neither there yet", "new.txt", "new.txt",
       "Error:The output file new.txt is also the input file (new.txt)"},
      {"output is the input, spelled with ./", "new.txt", "./new.txt",
       "Error:The output file ./new.txt is also the input file (new.txt)"},
      {"output is the input, through a folder and ..", "new.txt", "folder/../new.txt",
       "Error:The output file folder/../new.txt is also the input file (new.txt)"},
      {"output links to the existing input", "in.txt", "in.link",
       "Error:The output file in.link is also the input file (in.txt)"},
      {"output is the generator", "input.txt", "gen",
       "Error:The output file gen is also the generator (gen)"},
      {"output is program 1", "input.txt", "one",
       "Error:The output file one is also program 1 (one)"},
      {"output is program 2", "input.txt", "two",
       "Error:The output file two is also program 2 (two)"},
      {"output is program 1, spelled with ./", "input.txt", "./one",
       "Error:The output file ./one is also program 1 (one)"},
      {"output is program 1, by its full path", "input.txt", dir / "one",
       "Error:The output file " + (dir / "one") + " is also program 1 (one)"},
      {"output links to program 2", "input.txt", "two.link",
       "Error:The output file two.link is also program 2 (two)"},
      {"input is the generator", "gen", "output.txt",
       "Error:The input file gen is also the generator (gen)"},
      {"input is program 1, spelled with ./", "./one", "output.txt",
       "Error:The input file ./one is also program 1 (one)"},
      {"input links to program 2", "two.link", "output.txt",
       "Error:The input file two.link is also program 2 (two)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    settings.inputName = row.input;
    settings.outputName = row.output;
    // Taken anew for each row, after the links and files above exist, so that any name setup adds
    // or removes shows up as a difference.
    const std::vector<std::string> before = test::ListDir(dir.path());
    const SetupResult result = PrepareScratch(settings, dir.path(), copies);
    EXPECT_EQ(result.error, SetupError::kNameClash);
    EXPECT_EQ(result.message, row.message);
    EXPECT_EQ(test::ListDir(dir.path()), before);
    // The listing compares names only. Reading the contents back also catches a file overwritten
    // in place.
    EXPECT_EQ(test::ReadFile(dir / "one"), "#!/bin/sh\necho one\n");
    EXPECT_EQ(test::ReadFile(dir / "two"), "two");
    EXPECT_EQ(test::ReadFile(dir / "in.txt"), "the user's case");
  }
  EXPECT_EQ(SetupErrorMessage(SetupError::kNameClash), kNameClashMessage);
}

// Guards both sides of the clash check: it must not refuse names that merely look alike, nor hide
// a missing program.
TEST_F(JobFilesTest, DistinctNamesAndMissingProgramsAreToldAsBefore) {
  // Setup succeeds with the input and output beside the programs.
  settings.inputName = "one.in";
  // "one.in" and "one.out" begin with the name of program 1, "one", yet are different files, so a
  // comparison by prefix would wrongly refuse them.
  settings.outputName = "one.out";
  const SetupResult made = PrepareScratch(settings, dir.path(), copies);
  EXPECT_EQ(made.error, SetupError::kNone);
  EXPECT_EQ(made.message, "");
  RemoveScratch(copies, dir.path());
  // A missing program is reported first, even when a name also clashes.
  settings.program1 = "missing";
  // Program 1 and the output now share a name that does not exist, which would match by path.
  // Getting kFileNotExists shows that the programs are looked at before the names are compared.
  settings.outputName = "missing";
  const SetupResult missing = PrepareScratch(settings, dir.path(), copies);
  EXPECT_EQ(missing.error, SetupError::kFileNotExists);
  EXPECT_EQ(missing.message, std::string(kFileNotExistsMessage) + ": program 1 (missing)");
}

// A program that cannot be copied is told by which it is and why, so that
// the user knows which name to mend; one that does not exist keeps the
// classic words, followed by which.
TEST_F(JobFilesTest, ProgramThatIsNoRegularFileIsNamedWithWhy) {
  // Each row changes the options through a plain function pointer, to which a lambda without
  // captures converts.
  struct Row {
    const char* name;
    void (*change)(JobOptions&);
    std::string message;
  };
  ASSERT_EQ(::symlink("nowhere", (dir / "dangling").c_str()), 0);
  ASSERT_EQ(::symlink("folder", (dir / "folder.link").c_str()), 0);
  // Opening a fifo to read normally blocks until a writer comes, so setup has to recognise it
  // without such an open, or this test would hang.
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  const Row rows[] = {
      {"program 2 missing", [](JobOptions& o) { o.program2 = "Yourprog.exe"; },
       "Error:File Not Exists: program 2 (Yourprog.exe)"},
      {"generator missing", [](JobOptions& o) { o.generator = "Generator.exe"; },
       "Error:File Not Exists: the generator (Generator.exe)"},
      {"program 1 not named", [](JobOptions& o) { o.program1 = ""; },
       "Error:File Not Exists: program 1 ()"},
      {"program 2 in a folder that is a file", [](JobOptions& o) { o.program2 = "one/two"; },
       "Error:File Not Exists: program 2 (one/two)"},
      {"checker missing",
       [](JobOptions& o) {
         // The choice and the name are set together, because a checker's name alone does not
         // select comparison by checker.
         o.check = AnswerCheck::kChecker;
         o.checker = "judge";
       },
       "Error:File Not Exists: the checker (judge)"},
      {"program 2 a folder", [](JobOptions& o) { o.program2 = "folder"; },
       "Error:program 2 (folder) is a folder"},
      {"program 1 a link to a folder", [](JobOptions& o) { o.program1 = "folder.link"; },
       "Error:program 1 (folder.link) is a folder"},
      {"program 2 a link to nothing", [](JobOptions& o) { o.program2 = "dangling"; },
       "Error:program 2 (dangling) is a link to nothing"},
      {"generator a fifo", [](JobOptions& o) { o.generator = "pipe"; },
       "Error:the generator (pipe) is not a regular file"},
      {"program 2 /dev/null", [](JobOptions& o) { o.program2 = "/dev/null"; },
       "Error:program 2 (/dev/null) is not a regular file"},
      {"checker a folder",
       [](JobOptions& o) {
         o.check = AnswerCheck::kChecker;
         o.checker = "folder";
       },
       "Error:the checker (folder) is a folder"},
  };
  const JobOptions good = settings;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Starting again from the good options keeps one row's bad program from causing the refusal in
    // the next.
    settings = good;
    row.change(settings);
    const std::vector<std::string> before = test::ListDir(dir.path());
    const SetupResult result = PrepareScratch(settings, dir.path(), copies);
    // Folders, fifos and dangling links share the error code of a missing file. Only the message
    // tells them apart, so callers that need the reason must use it.
    EXPECT_EQ(result.error, SetupError::kFileNotExists);
    EXPECT_EQ(result.message, row.message);
    EXPECT_EQ(test::ListDir(dir.path()), before);
  }
}

// The input and output files are the trial's own: the programs write them
// and the trial removes and renames them. A link there would be written
// through into the file it leads to and then removed itself; a folder, a
// fifo or a device gives the programs no input, or is removed to clear the
// way for an answer. Setup refuses them all, naming the file and why, and
// leaves what stands there as it was.
TEST_F(JobFilesTest, InputOrOutputThatIsNoRegularFileIsRefused) {
  struct Row {
    const char* name;
    std::string input;
    std::string output;
    std::string message;
  };
  test::WriteFile(dir / "precious.txt", "the user's own file");
  ASSERT_EQ(::symlink("precious.txt", (dir / "in.link").c_str()), 0);
  ASSERT_EQ(::symlink("nowhere.txt", (dir / "dangling").c_str()), 0);
  ASSERT_EQ(::symlink("folder", (dir / "folder.link").c_str()), 0);
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  // Links are judged here without being followed: folder.link is reported as a symbolic link,
  // whereas the same link given as a program is reported as a folder. None of these names leads to
  // another file of the job, so the clash check has nothing to report.
  const std::vector<Row> rows = {
      {"input a link to a file", "in.link", "output.txt",
       "Error:The input file in.link is a symbolic link"},
      {"output a link to a file", "input.txt", "in.link",
       "Error:The output file in.link is a symbolic link"},
      {"output a link to nothing", "input.txt", "dangling",
       "Error:The output file dangling is a symbolic link"},
      {"input a link to a folder", "folder.link", "output.txt",
       "Error:The input file folder.link is a symbolic link"},
      {"input a folder", "folder", "output.txt", "Error:The input file folder is a folder"},
      {"output a folder", "input.txt", "folder", "Error:The output file folder is a folder"},
      {"input a fifo", "pipe", "output.txt", "Error:The input file pipe is not a regular file"},
      {"output /dev/null", "input.txt", "/dev/null",
       "Error:The output file /dev/null is not a regular file"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    settings.inputName = row.input;
    settings.outputName = row.output;
    const std::vector<std::string> before = test::ListDir(dir.path());
    const SetupResult result = PrepareScratch(settings, dir.path(), copies);
    EXPECT_EQ(result.error, SetupError::kUnusableFile);
    EXPECT_EQ(result.message, row.message);
    EXPECT_EQ(test::ListDir(dir.path()), before);
    // Two of the rows reach this file through in.link, so a write that followed the link would
    // show up here.
    EXPECT_EQ(test::ReadFile(dir / "precious.txt"), "the user's own file");
  }
  // Run as root, a setup that cleared the output's path would delete the real device, and a later
  // write could leave a regular file there. The test therefore confirms that /dev/null is still a
  // character device.
  struct stat st;
  EXPECT_EQ(::stat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
}

// The files a job writes besides the input and output: with answers kept,
// OUTPUT.1 and OUTPUT.2 are renamed over on a difference; with shrinking,
// INPUT.orig is written. None may be another file of the job.
TEST_F(JobFilesTest, KeptAnswersAndOriginalInputNamingAnotherFileAreRefused) {
  struct Row {
    const char* name;
    bool keepAnswers;
    bool shrink;
    std::string input;
    std::string output;
    std::string program2;
    std::string message;  // empty: accepted
  };
  test::WriteFile(dir / "out.txt.1", "program 1 of the user");
  ::chmod((dir / "out.txt.1").c_str(), 0755);
  test::WriteFile(dir / "out.txt.1.orig", "program 2 of the user");
  const std::vector<Row> rows = {
      {"input is program 2's kept answer", true, false, "out.txt.2", "out.txt", "two",
       "Error:The input file out.txt.2 is also the kept answer of program 2 (out.txt.2)"},
      {"input is program 1's kept answer, spelled with ./", true, false, "./out.txt.1",
       "out.txt", "two",
       "Error:The input file ./out.txt.1 is also the kept answer of program 1 (out.txt.1)"},
      {"program 2 is program 1's kept answer", true, false, "input.txt", "out.txt",
       "out.txt.1",
       "Error:The kept answer of program 1 out.txt.1 is also program 2 (out.txt.1)"},
      {"without answers kept the names are free", false, false, "out.txt.2", "out.txt", "two",
       ""},
      {"output is the original input", false, true, "in.txt", "in.txt.orig", "two",
       "Error:The output file in.txt.orig is also the original input (in.txt.orig)"},
      {"the original input beside program 2", false, true, "out.txt", "answer.txt",
       "out.txt.1", ""},
      {"the original input is program 2", false, true, "out.txt.1", "answer.txt",
       "out.txt.1.orig",
       "Error:The original input out.txt.1.orig is also program 2 (out.txt.1.orig)"},
      {"without shrinking the name is free", false, false, "in.txt", "in.txt.orig", "two", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    settings.keepAnswers = row.keepAnswers;
    settings.shrink = row.shrink;
    settings.inputName = row.input;
    settings.outputName = row.output;
    settings.program2 = row.program2;
    ExpectAcceptedOrClash(row.message);
  }
}

// With an interactor and answers kept, the transcripts are renamed over
// OUTPUT.1.transcript and OUTPUT.2.transcript, and the failing input is
// brought home under the input name: an input of a transcript's name was
// once replaced by it.
TEST_F(JobFilesTest, KeptTranscriptsNamingAnotherFileAreRefused) {
  struct Row {
    const char* name;
    bool keepAnswers;
    std::string interactor;
    std::string input;
    std::string program2;
    std::string message;  // empty: accepted
  };
  test::WriteFile(dir / "out.txt.1.transcript", "program 2 of the user");
  const std::vector<Row> rows = {
      {"input is program 1's transcript", true, "one", "out.txt.1.transcript", "two",
       "Error:The input file out.txt.1.transcript is also the kept transcript of program 1 "
       "(out.txt.1.transcript)"},
      {"input is program 2's transcript, spelled with ./", true, "one",
       "./out.txt.2.transcript", "two",
       "Error:The input file ./out.txt.2.transcript is also the kept transcript of program 2 "
       "(out.txt.2.transcript)"},
      {"program 2 is program 1's transcript", true, "one", "input.txt", "out.txt.1.transcript",
       "Error:The kept transcript of program 1 out.txt.1.transcript is also program 2 "
       "(out.txt.1.transcript)"},
      {"the interactor is program 1's transcript", true, "out.txt.1.transcript", "input.txt",
       "two",
       "Error:The kept transcript of program 1 out.txt.1.transcript is also the interactor "
       "(out.txt.1.transcript)"},
      {"without an interactor no transcript is kept", true, "", "out.txt.1.transcript", "two",
       ""},
      {"without answers kept no transcript is kept", false, "one", "out.txt.2.transcript", "two",
       ""},
  };
  settings.outputName = "out.txt";
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    settings.keepAnswers = row.keepAnswers;
    settings.interactor = row.interactor;
    settings.inputName = row.input;
    settings.program2 = row.program2;
    ExpectAcceptedOrClash(row.message);
    EXPECT_EQ(test::ReadFile(dir / "out.txt.1.transcript"), "program 2 of the user");
  }
}

// A file the job writes inside a case of the folder of saved cases or of
// cases to replay, a numbered folder there or to come or one being filled,
// would overwrite the case's file: an input named cases/1/input was once
// written over the saved case's. Beside the cases it is the user's own.
TEST_F(JobFilesTest, FilesOfTheJobInsideASavedCaseAreRefused) {
  struct Row {
    const char* name;
    bool keepAnswers;
    std::string input;
    std::string output;
    std::string saveCases;
    std::string replay;
    std::string message;  // empty: accepted
  };
  for (const char* folder : {"cases", "cases/1", "cases/notes"})
    ASSERT_EQ(::mkdir((dir / folder).c_str(), 0755), 0);
  test::WriteFile(dir / "cases/1/input", "a saved case");
  const std::vector<Row> rows = {
      {"input is a saved case's input", false, "cases/1/input", "out.txt", "cases", "",
       "Error:The input file cases/1/input is inside case folder 1 of the folder of saved "
       "cases (cases)"},
      {"input is where the next case goes", false, "cases/2/input", "out.txt", "./cases/", "",
       "Error:The input file cases/2/input is inside case folder 2 of the folder of saved cases "
       "(./cases/)"},
      {"output is a replayed case's answer", false, "input.txt", "cases/1/answer.1", "",
       "cases",
       "Error:The output file cases/1/answer.1 is inside case folder 1 of the folder of cases "
       "to replay (cases)"},
      {"output inside a case being filled", true, "input.txt", "cases/.saving-12-0000001/out",
       "cases", "",
       "Error:The output file cases/.saving-12-0000001/out is inside case folder "
       ".saving-12-0000001 of the folder of saved cases (cases)"},
      {"input and output beside the cases", false, "cases/in.txt", "cases/notes/out.txt",
       "cases", "cases", ""},
      {"the working directory as the folder of saved cases", true, "input.txt", "out.txt", ".",
       ".", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    settings.keepAnswers = row.keepAnswers;
    settings.inputName = row.input;
    settings.outputName = row.output;
    settings.saveCasesDir = row.saveCases;
    settings.replayDir = row.replay;
    ExpectAcceptedOrClash(row.message);
    EXPECT_EQ(test::ReadFile(dir / "cases/1/input"), "a saved case");
  }
}

// Hands out one number, always the same.
struct FixedDraw final : RandomSource {
  // The requested bound is ignored. The number 4321 becomes the directory name 0004321, padded to
  // seven digits, which lets a test know the name beforehand; drawing again would give the same
  // name.
  std::uint32_t Draw(std::uint32_t) override { return 4321; }
};

// A regular file already holds the only name that can be drawn, so the directory cannot be made.
// Setup must report this and leave the file in place.
TEST_F(JobFilesTest, ScratchNameTakenByAFileCannotBeCreated) {
  test::WriteFile(dir / "0004321", "in the way");
  FixedDraw random;
  EXPECT_EQ(PrepareScratch(settings, dir.path(), copies, random).error,
            SetupError::kCannotCreateScratch);
  EXPECT_EQ(test::ReadFile(dir / "0004321"), "in the way");
  EXPECT_EQ(SetupErrorMessage(SetupError::kCannotCreateScratch),
            "Error:Cannot Create Temp Directory or Cannot Copy Files to Temp Directory");
}

// The file passes the check for a regular file, then fails when read, so the error arises after
// the scratch directory exists. PrepareScratch does not clean up after such a failure; that falls
// to its caller.
TEST_F(JobFilesTest, CopyThatCannotBeMadeLeavesWhatWasMade) {
  // A regular file that even root cannot read from its start.
  settings.program2 = "/proc/self/mem";
  FixedDraw random;
  EXPECT_EQ(PrepareScratch(settings, dir.path(), copies, random).error,
            SetupError::kCannotCreateScratch);
  // Gen.exe and 1.exe were copied before the failure, and 2.exe was already created when reading
  // its source failed. A caller must therefore expect a partly filled directory after this error.
  EXPECT_EQ(test::ListDir(dir / "0004321"), (std::vector<std::string>{"1.exe", "2.exe", "Gen.exe"}));
}

}  // namespace
}  // namespace vesk
