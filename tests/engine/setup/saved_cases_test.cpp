// Cases saved into numbered folders and listed to replay, the failing case a
// job keeps; what a save of a case leaves when its tool is killed while it
// copies, and which of it the next save or replay into the folder removes.
#include "engine/setup/saved_cases.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/base/file_ops.h"
#include "engine/base/owner_record.h"
#include "engine/job/job_record.h"
#include "engine/job/replay_cases.h"
#include "engine/setup/job_options.h"
#include "engine/trial/outcome.h"
#include "tests/support/dead_owner.h"
#include "tests/support/test_support.h"

namespace vesk {
namespace {

using test::DeadOwnerRecord;
using test::ListDir;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// The names in dir of a save under way (or left by a dead one).
std::vector<std::string> SavingNamesIn(const std::string& dir) {
  std::vector<std::string> names = ListDir(dir);
  names.erase(
      std::remove_if(names.begin(), names.end(),
                     [](const std::string& name) { return name.rfind(kSavingPrefix, 0) != 0; }),
      names.end());
  return names;
}

// A process that saves a case into cases and is killed with SIGKILL while it
// copies the input: the input is a fifo, whose reader waits for a writer,
// so the moment is the test's own. Returns the killed process's id.
pid_t KillASaveWhileItCopies(const std::string& cases, const std::string& fifo) {
  const pid_t child = ::fork();
  if (child == 0) {
    CaseToSave files;
    files.input = fifo;
    files.outcome = "Difference Data Found!";
    std::string error;
    SaveCase(cases, files, error);
    // Not killed in the copy: the test's writer is let go, and finds no
    // save under way.
    ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ::_exit(0);
  }
  // Returns once the save has opened the input to copy it, its folder made.
  const int writer = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
  if (writer >= 0) {
    [[maybe_unused]] const ssize_t put = ::write(writer, "partial", 7);
  }
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (writer >= 0) ::close(writer);
  return child;
}

enum class Left {
  kKilledSave,    // a save killed while it copied: its folder and owner file
  kOwnerOnly,     // a dead save's owner file, its folder gone or moved
  kLiveOwner,     // a save of a tool that runs (this test)
  kOtherMachine,  // a save of another machine's tool
  kNoOwnerFile,   // a folder of that name without an owner file
};

struct LeftRow {
  const char* name;
  Left left;
  bool removed;
};

const LeftRow kLeftRows[] = {
    {"a save killed while it copied", Left::kKilledSave, true},
    {"a dead save's owner file alone", Left::kOwnerOnly, true},
    {"a save of a tool that runs", Left::kLiveOwner, false},
    {"a save of another machine", Left::kOtherMachine, false},
    {"a folder without an owner file", Left::kNoOwnerFile, false},
};

// Leaves in cases what the row says; returns the names it left.
std::vector<std::string> LeaveBehind(const LeftRow& row, const TempDir& dir,
                                     const std::string& cases) {
  if (row.left == Left::kKilledSave) {
    const std::string fifo = dir / "input.fifo";
    EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const pid_t killed = KillASaveWhileItCopies(cases, fifo);
    const std::vector<std::string> names = SavingNamesIn(cases);
    // The folder, with what it copied so far, and its owner file.
    EXPECT_EQ(names.size(), 2u);
    for (const std::string& name : names)
      EXPECT_EQ(name.rfind(kSavingPrefix + std::to_string(killed) + "-", 0), 0u) << name;
    return names;
  }
  ::mkdir(cases.c_str(), 0755);
  const std::string folder = cases + "/" + kSavingPrefix + "1-0001234";
  std::string owner;
  switch (row.left) {
    case Left::kOwnerOnly: owner = DeadOwnerRecord(); break;
    case Left::kLiveOwner: owner = OwnerRecord(); break;
    case Left::kOtherMachine: owner = "1 1 some-boot some-other-host\n"; break;
    default: break;
  }
  if (row.left != Left::kOwnerOnly) {
    EXPECT_EQ(::mkdir(folder.c_str(), 0755), 0);
    WriteFile(folder + "/input", "kept\n");
  }
  if (!owner.empty()) WriteFile(folder + kSavingOwnerSuffix, owner);
  return SavingNamesIn(cases);
}

struct NextJob {
  const char* name;
  std::function<void(const TempDir& dir, const std::string& cases)> run;
};

const NextJob kNextJobs[] = {
    {"the next save",
     [](const TempDir& dir, const std::string& cases) {
       WriteFile(dir / "input.txt", "1\n");
       CaseToSave files;
       files.input = dir / "input.txt";
       files.outcome = "Difference Data Found!";
       std::string error;
       EXPECT_EQ(SaveCase(cases, files, error), cases + "/1") << error;
     }},
    {"the next replay",
     [](const TempDir&, const std::string& cases) { EXPECT_TRUE(CasesToReplay(cases).empty()); }},
};

TEST(SavedCasesLeftBehind, TheNextSaveOrReplayRemovesWhatADeadSaveLeft) {
  for (const NextJob& next : kNextJobs) {
    for (const LeftRow& row : kLeftRows) {
      SCOPED_TRACE(std::string(next.name) + " after " + row.name);
      TempDir dir;
      const std::string cases = dir / "cases";
      const std::vector<std::string> left = LeaveBehind(row, dir, cases);
      ASSERT_FALSE(left.empty());
      next.run(dir, cases);
      EXPECT_EQ(SavingNamesIn(cases), row.removed ? std::vector<std::string>{} : left);
      if (!row.removed && row.left != Left::kOwnerOnly) {
        EXPECT_EQ(ReadFile(cases + "/" + kSavingPrefix + "1-0001234/input"), "kept\n");
      }
    }
  }
}

// A save that goes well leaves its case folder and nothing else.
TEST(SavedCasesLeftBehind, ASaveLeavesOnlyItsCase) {
  TempDir dir;
  WriteFile(dir / "input.txt", "1\n");
  CaseToSave files;
  files.input = dir / "input.txt";
  files.outcome = "Difference Data Found!";
  files.seed = "77";
  std::string error;
  ASSERT_EQ(SaveCase(dir / "cases", files, error), dir / "cases/1") << error;
  EXPECT_EQ(ListDir(dir / "cases"), std::vector<std::string>{"1"});
  const std::vector<ReplayCase> replay = CasesToReplay(dir / "cases");
  ASSERT_EQ(replay.size(), 1u);
  EXPECT_EQ(replay[0].input, dir / "cases/1/input");
  EXPECT_EQ(replay[0].name, "1");
  EXPECT_EQ(replay[0].seed, 77u);
}

// The seed a case folder keeps is its one number, or none.
TEST(SavedCasesLeftBehind, TheSeedOfACaseFolder) {
  struct Row {
    const char* name;
    const char* text;  // the seed file's; null: none
    std::optional<std::uint64_t> seed;
  };
  const Row rows[] = {
      {"a number and a line end", "12345\n", 12345u},
      {"a number alone", "0", 0u},
      {"the largest seed", "9223372036854775807\n", 9223372036854775807u},
      {"past the seeds", "9223372036854775808\n", std::nullopt},
      {"no seed file", nullptr, std::nullopt},
      {"empty", "", std::nullopt},
      {"words", "seed 5\n", std::nullopt},
      {"two lines", "5\n6\n", std::nullopt},
      {"a sign", "-5\n", std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    if (row.text != nullptr) WriteFile(dir / kCaseSeed, row.text);
    EXPECT_EQ(SavedCaseSeed(dir.path()), row.seed);
  }
}


// What fixture list_gen writes: a count, then the list.
constexpr const char* kOriginal = "8\n5 3 9 -4 7 1 -6 2\n";

TEST(SavedCases, NumberedFoldersNeverOverwritten) {
  TempDir dir;
  test::WriteFile(dir / "input.txt", "1\n-1\n");
  test::WriteFile(dir / "input.txt.orig", kOriginal);
  test::WriteFile(dir / "a1", "-1\n");
  test::WriteFile(dir / "a2", "0\n");
  const std::string cases = dir / "cases";
  std::filesystem::create_directories(cases + "/2");  // taken, by an older case
  CaseToSave files;
  files.input = dir / "input.txt";
  files.original = dir / "input.txt.orig";
  files.answers[0] = dir / "a1";
  files.answers[1] = dir / "a2";
  files.seed = "12345";
  files.outcome = "Difference Data Found!";
  files.generator = "gen.py";
  files.program1 = "brute.cpp";
  files.program2 = "fast.cpp";
  std::string error;
  EXPECT_EQ(SaveCase(cases, files, error), cases + "/3") << error;
  files.original.clear();
  files.answers[0].clear();
  files.answers[1].clear();
  files.seed.clear();
  EXPECT_EQ(SaveCase(cases, files, error), cases + "/4") << error;

  EXPECT_EQ(ReadFile(cases + "/3/input"), "1\n-1\n");
  EXPECT_EQ(ReadFile(cases + "/3/input.orig"), kOriginal);
  EXPECT_EQ(ReadFile(cases + "/3/answer.1"), "-1\n");
  EXPECT_EQ(ReadFile(cases + "/3/answer.2"), "0\n");
  EXPECT_EQ(ReadFile(cases + "/3/seed"), "12345\n");
  EXPECT_EQ(ReadFile(cases + "/3/case.txt"),
            "outcome: Difference Data Found!\ngenerator: gen.py\nprogram 1: brute.cpp\n"
            "program 2: fast.cpp\n");
  EXPECT_EQ(test::ListDir(cases + "/4"), (std::vector<std::string>{"case.txt", "input"}));
  // Folder 2 has no input: it is no case to run.
  EXPECT_EQ(SavedCaseInputs(cases),
            (std::vector<std::string>{cases + "/3/input", cases + "/4/input"}));
}

TEST(SavedCases, ListedInNumericOrder) {
  TempDir dir;
  for (const char* name : {"10", "2", "1", "x", "01"}) {
    std::filesystem::create_directories(dir / name);
    test::WriteFile(dir / (std::string(name) + "/input"), name);
  }
  EXPECT_EQ(SavedCaseInputs(dir.path()),
            (std::vector<std::string>{dir / "1/input", dir / "2/input", dir / "10/input"}));
  EXPECT_TRUE(SavedCaseInputs(dir / "missing").empty());
}

// A job's case is kept only when one of its trials failed, and the line says
// where it went.
TEST(SavedCases, KeptOnlyAfterAFailingTrial) {
  struct Row {
    const char* name;
    Outcome outcome;
    bool boundReached;
    bool inputLeft;
    bool saved;
  };
  const Row rows[] = {
      {"a difference", Outcome::kDifference, false, true, true},
      {"program 2 over its memory limit", Outcome::kProg2MemoryLimit, false, true, true},
      {"program 2 over its output limit", Outcome::kProg2OutputLimit, false, true, true},
      // Its input was cut short at the limit.
      {"the generator over its output limit", Outcome::kGenOutputLimit, false, true, false},
      {"the checker failed", Outcome::kCheckerFailed, false, true, true},
      {"a halt", Outcome::kAborted, false, true, false},
      {"the trial bound reached", Outcome::kNone, true, true, false},
      {"a program that cannot start", Outcome::kCannotStart, false, true, false},
      {"no input left to keep", Outcome::kDifference, false, false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    if (row.inputLeft) test::WriteFile(dir / "input.txt", "5\n");
    JobRecord record;
    record.outcome = row.outcome;
    record.trialBoundReached = row.boundReached;
    const std::string line = SaveFailingCase("cases", record, JobOptions(), dir.path());
    EXPECT_EQ(line, row.saved ? "case saved: " + dir / "cases/1" : "");
    EXPECT_EQ(IsDirectory(dir / "cases/1"), row.saved);
    if (row.saved) {
      EXPECT_EQ(ReadFile(dir / "cases/1/input"), "5\n");
      EXPECT_EQ(ReadFile(dir / "cases/1/case.txt")
                    .rfind("outcome: " + std::string(OutcomeMessage(row.outcome)) + "\n", 0),
                0U);
    }
  }
}

TEST(SavedCases, AFolderThatCannotBeMadeIsSaid) {
  TempDir dir;
  test::WriteFile(dir / "input.txt", "5\n");
  test::WriteFile(dir / "cases", "a file, not a folder\n");
  JobRecord record;
  record.outcome = Outcome::kDifference;
  const std::string line = SaveFailingCase("cases", record, JobOptions(), dir.path());
  EXPECT_EQ(line.rfind("case not saved: " + dir / "cases", 0), 0U) << line;
}

}  // namespace
}  // namespace vesk
