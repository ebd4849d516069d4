// What a save of a case leaves when its tool is killed while it copies, and
// which of it the next save or replay into the folder removes.
#include "engine/setup/saved_cases.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "engine/base/owner_record.h"
#include "engine/job/replay_cases.h"
#include "tests/support/test_support.h"

namespace vesk {
namespace {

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

// An owner record of a process that has ended.
std::string DeadOwnerRecord() {
  int pipe[2];
  if (::pipe2(pipe, O_CLOEXEC) != 0) return {};
  const pid_t child = ::fork();
  if (child == 0) {
    const std::string record = OwnerRecord();
    [[maybe_unused]] const ssize_t put = ::write(pipe[1], record.data(), record.size());
    ::_exit(0);
  }
  ::close(pipe[1]);
  char text[512] = {};
  const ssize_t got = ::read(pipe[0], text, sizeof text - 1);
  ::close(pipe[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return got > 0 ? std::string(text, static_cast<std::size_t>(got)) : std::string();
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

}  // namespace
}  // namespace vesk
