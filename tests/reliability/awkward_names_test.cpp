// Awkward names: program files, input and output names and working
// directories with spaces, quotes, letters beyond ASCII and a leading dash;
// an output name in a subfolder; a folder where the output file should be.
// Every job is set up as the windows do it: PrepareScratch copies the
// programs, FillRecord fills the record, and a headless host runs it.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/setup/job_files.h"
#include "engine/setup/job_notes.h"
#include "engine/trial/outcome.h"
#include "engine/trial/trial.h"
#include "tests/support/test_support.h"
#include "tests/support/timed_job.h"

namespace vesk {
namespace {

using test::Fixture;
using test::ListDir;
using test::ReadFile;
using test::ScratchNamesIn;
using test::TempDir;
using test::TimedJob;
using test::WriteFile;

// The named_* fixtures read the input and output names from names.txt.
struct Row {
  const char* name;
  const char* workDir;  // made inside the test's directory
  const char* generator;
  const char* prog1;
  const char* prog2;
  const char* input;
  const char* output;
  bool absolutePrograms;  // name the programs by absolute paths elsewhere
};

void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

class AwkwardNamesTest : public ::testing::TestWithParam<Row> {
 protected:
  void SetUp() override {
    const Row& row = GetParam();
    work = base / row.workDir;
    ASSERT_TRUE(std::filesystem::create_directories(work));
    const std::string programDir = row.absolutePrograms ? base / "programs 'ü' -x" : work;
    std::filesystem::create_directories(programDir);
    const auto place = [&](const char* name, const char* behaviour) {
      const std::string path = programDir + "/" + name;
      EXPECT_TRUE(CopyProgram(Fixture(behaviour), path)) << path;
      return row.absolutePrograms ? path : std::string(name);
    };
    settings.generator = place(row.generator, "named_gen");
    settings.program1 = place(row.prog1, "named_copy");
    settings.program2 = place(row.prog2, "named_differ");
    settings.inputName = row.input;
    settings.outputName = row.output;
    WriteFile(work + "/names.txt", std::string(row.input) + "\n" + row.output + "\n");
    for (const char* name : {row.input, row.output}) {
      const auto folder = std::filesystem::path(work) / std::filesystem::path(name).parent_path();
      std::filesystem::create_directories(folder);
    }
    before = ListDir(work);
  }

  // Sets the job up from settings, runs it and tears the scratch down. With
  // haltInThirdTrial the job is halted as the third trial is counted, when
  // the second one has deleted its answers and the third has made nothing.
  Outcome RunJob(bool haltInThirdTrial) {
    ScratchCopies copies;
    EXPECT_EQ(PrepareScratch(settings, work, copies).error, SetupError::kNone);
    Outcome outcome = Outcome::kNone;
    {
      TimedJob job(work);
      FillRecord(job.Record(), settings, copies);
      if (haltInThirdTrial) {
        job.onCount = [&job](std::int32_t count) {
          if (count == 3) job.Halt();
        };
      }
      job.Start();
      EXPECT_TRUE(job.WaitForEnd());
      outcome = job.FinalOutcome();
      if (haltInThirdTrial) {
        EXPECT_EQ(job.Record().trialCount, 3);
      }
    }
    RemoveScratch(copies, work);
    return outcome;
  }

  // After a job: the input file is kept, and nothing else is new.
  void ExpectOnlyTheInputKept() {
    const Row& row = GetParam();
    EXPECT_FALSE(ReadFile(work + "/" + row.input).empty()) << "the input file is not kept";
    EXPECT_FALSE(std::filesystem::exists(work + "/" + row.output));
    EXPECT_TRUE(ScratchNamesIn(work).empty()) << "an answer or the scratch directory is left";
    const bool inFolder = std::string(row.input).find('/') != std::string::npos;
    EXPECT_EQ(Added(), inFolder ? std::vector<std::string>{}
                                : std::vector<std::string>{row.input});
  }

  // What the job left besides what was there before it.
  std::vector<std::string> Added() {
    std::vector<std::string> added;
    for (const std::string& name : ListDir(work)) {
      if (std::find(before.begin(), before.end(), name) == before.end()) added.push_back(name);
    }
    return added;
  }

  TempDir base;
  std::string work;
  JobOptions settings;
  std::vector<std::string> before;
};

TEST_P(AwkwardNamesTest, DifferenceFoundInputKeptEverythingElseGone) {
  EXPECT_EQ(RunJob(false), Outcome::kDifference);
  ExpectOnlyTheInputKept();
}

// Had a rename or a comparison failed over a name, the job would have ended
// with a difference in the first trial.
TEST_P(AwkwardNamesTest, AgreeingAnswersRunUntilHalted) {
  settings.program2 = settings.program1;
  EXPECT_EQ(RunJob(true), Outcome::kAborted);
  ExpectOnlyTheInputKept();
}

INSTANTIATE_TEST_SUITE_P(
    Names, AwkwardNamesTest,
    ::testing::Values(
        Row{"SpacesAndQuotes", "work dir", "my gen.exe", "it's \"one\".exe", "two  words .exe",
            "in put.txt", "out 'put' \"x\".txt", false},
        Row{"LettersBeyondAscii", "wörk-ordner", "générateur", "программа 1", "程序二",
            "entrée ü.txt", "sortie ø.txt", false},
        Row{"LeadingDash", "-work", "-gen", "--prog1", "-p 2", "-in", "-out", false},
        Row{"OutputInASubfolder", "w", "gen", "one", "two", "sub dir/in.txt",
            "sub dir/deeper/out put.txt", false},
        Row{"AbsoluteProgramPaths", "-wörk 'dir'", "-gen 'ü'", "--one \"1\"", "two ✓", "-in",
            "-out", true}),
    [](const auto& info) { return std::string(info.param.name); });

// The output name cannot become a regular file: a folder, or a link to one,
// comes to stand there once the job is set up (setup refuses one that is
// there already, see job_files_test). The tool cannot clear the way for program 1's answer, says so
// as its own failure, and leaves whatever stands under that name as it was;
// a name in a folder that does not exist is "Program1 Has no Output".
struct NoOutputRow {
  const char* name;
  const char* output;
  void (*arrange)(const std::string& work);
  Outcome outcome;
};

void PrintTo(const NoOutputRow& row, std::ostream* out) { *out << row.name; }

class OutputNameUnusableTest : public ::testing::TestWithParam<NoOutputRow> {};

TEST_P(OutputNameUnusableTest, NothingStandingThereIsLost) {
  TempDir work;
  const NoOutputRow& row = GetParam();
  WriteFile(work / "names.txt", std::string("input.txt\n") + row.output + "\n");
  for (const auto& [role, behaviour] :
       {std::pair{"gen", "named_gen"}, {"one", "named_copy"}, {"two", "named_differ"}})
    ASSERT_TRUE(CopyProgram(Fixture(behaviour), work / role));
  JobOptions settings;
  settings.generator = "gen";
  settings.program1 = "one";
  settings.program2 = "two";
  settings.outputName = row.output;

  ScratchCopies copies;
  ASSERT_EQ(PrepareScratch(settings, work.path(), copies).error, SetupError::kNone);
  row.arrange(work.path());
  std::vector<std::string> before = ListDir(work.path());
  std::erase(before, copies.dir);
  Outcome outcome;
  TrialResult failing;
  {
    TimedJob job(work.path());
    FillRecord(job.Record(), settings, copies);
    job.Start();
    ASSERT_TRUE(job.WaitForEnd());
    outcome = job.FinalOutcome();
    failing = job.Record().failingTrial;
  }
  RemoveScratch(copies, work.path());
  EXPECT_EQ(outcome, row.outcome) << OutcomeMessage(outcome);
  if (row.outcome == Outcome::kToolFailed) {
    EXPECT_EQ(CannotStartMessage(failing, "gen", "one", "two"),
              std::string("Error:") + row.output + " could not be removed before one started: " +
                  "Is a directory");
  }
  std::vector<std::string> expected = before;
  // A trial whose program could not start leaves no input of its own.
  if (row.outcome != Outcome::kToolFailed) expected.push_back("input.txt");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(ListDir(work.path()), expected);
  if (std::filesystem::is_directory(work / "answer")) {
    EXPECT_EQ(ReadFile(work / "answer/keep.txt"), "keep me\n");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, OutputNameUnusableTest,
    ::testing::Values(
        NoOutputRow{"FolderInTheWay", "answer",
                    [](const std::string& work) {
                      std::filesystem::create_directory(work + "/answer");
                      WriteFile(work + "/answer/keep.txt", "keep me\n");
                    },
                    Outcome::kToolFailed},
        NoOutputRow{"LinkToAFolderInTheWay", "link",
                    [](const std::string& work) {
                      std::filesystem::create_directory(work + "/answer");
                      WriteFile(work + "/answer/keep.txt", "keep me\n");
                      std::filesystem::create_directory_symlink("answer", work + "/link");
                    },
                    Outcome::kToolFailed},
        NoOutputRow{"MissingSubfolder", "no such folder/out.txt", [](const std::string&) {},
                    Outcome::kProg1NoOutput}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vesk
