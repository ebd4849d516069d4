// Bad input everywhere gets a clear message and loses nothing: program files
// that cannot run, a program that changes between the check and the copy, a
// scratch directory or a copy that cannot be made. Running as root, failures
// are made with names that are taken or too long, never with permissions.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/random_source.h"
#include "engine/base/unique_fd.h"
#include "engine/setup/job_files.h"
#include "engine/trial/outcome.h"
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

std::string Mode(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return "missing";
  return std::to_string(st.st_mode);
}

// --- Program files that are no programs ----------------------------------

struct UnrunnableRow {
  const char* name;
  std::string content;
  mode_t mode;
};

void PrintTo(const UnrunnableRow& row, std::ostream* out) { *out << row.name; }

class UnrunnableProgramTest : public ::testing::TestWithParam<std::tuple<UnrunnableRow, int>> {};

// Such a program ends the job at once, as one that cannot be started, with
// the reason; the trial leaves no file of its own, and the program is kept.
TEST_P(UnrunnableProgramTest, EndsTheJobAtOnceAndKeepsTheFile) {
  const auto& [row, role] = GetParam();
  TempDir work;
  ASSERT_TRUE(CopyProgram(Fixture("gen"), work / "gen"));
  ASSERT_TRUE(CopyProgram(Fixture("copy"), work / "copy"));
  WriteFile(work / "bad", row.content);
  ASSERT_EQ(::chmod((work / "bad").c_str(), row.mode), 0);
  const std::string modeBefore = Mode(work / "bad");

  JobOptions settings;
  settings.generator = "gen";
  settings.program1 = role == 1 ? "bad" : "copy";
  settings.program2 = role == 2 ? "bad" : "copy";
  ScratchCopies copies;
  ASSERT_EQ(PrepareScratch(settings, work.path(), copies).error, SetupError::kNone);
  Outcome outcome = Outcome::kNone;
  {
    TimedJob job(work.path());
    FillRecord(job.Record(), settings, copies);
    job.Start();
    ASSERT_TRUE(job.WaitForEnd());
    outcome = job.FinalOutcome();
    EXPECT_EQ(job.Record().trialCount, 1);
    const TrialResult& trial = job.Record().failingTrial;
    EXPECT_EQ(trial.failedPart, role == 1 ? Role::kProgram1 : Role::kProgram2);
    EXPECT_EQ(trial.failure, Failure::kCannotStart);
    EXPECT_NE((role == 1 ? trial.program1 : trial.program2).startError, 0);
  }
  RemoveScratch(copies, work.path());
  EXPECT_TRUE(test::NoChildProcesses());

  EXPECT_EQ(outcome, Outcome::kCannotStart);
  EXPECT_EQ(ReadFile(work / "bad"), row.content) << "the program file was changed";
  EXPECT_EQ(Mode(work / "bad"), modeBefore);
  // Nothing of the trial: no input, no output, no renamed answer.
  EXPECT_EQ(test::ListDir(work.path()), (std::vector<std::string>{"bad", "copy", "gen"}));
}

std::string Garbage() {
  std::string bytes;
  for (int i = 0; i < 4096; ++i) bytes += static_cast<char>((i * 131 + 7) % 256);
  return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Files, UnrunnableProgramTest,
    ::testing::Combine(
        ::testing::Values(UnrunnableRow{"TextWithoutInterpreterLine",
                                        "read the numbers\nand add them up\n", 0755},
                          UnrunnableRow{"EmptyFile", "", 0755},
                          UnrunnableRow{"NotMarkedExecutable", "plain words", 0644},
                          UnrunnableRow{"BinaryGarbage", Garbage(), 0755},
                          UnrunnableRow{"MissingInterpreter", "#!/no/such/interpreter\necho\n",
                                        0755}),
        ::testing::Values(1, 2)),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).name) + "AsProgram" +
             std::to_string(std::get<1>(info.param));
    });

// --- A program that changes between the check and the copy ----------------

// Job setup draws the scratch directory's name after checking the programs
// and before copying them: a draw that first runs a change to the files is
// the change landing in that window.
class DrawAfter final : public RandomSource {
 public:
  explicit DrawAfter(std::function<void()> change) : change_(std::move(change)) {}
  std::uint32_t Draw(std::uint32_t) override {
    if (change_) std::exchange(change_, nullptr)();
    return 4321;
  }

 private:
  std::function<void()> change_;
};

constexpr char kScratch[] = "0004321";

struct ChangeRow {
  const char* name;
  void (*change)(const std::string& work);
  std::vector<std::string> copiesMade;  // in the scratch directory
  std::vector<std::string> programsLeft;  // of gen, one, two (and link targets)
};

void PrintTo(const ChangeRow& row, std::ostream* out) { *out << row.name; }

class ChangedProgramTest : public ::testing::TestWithParam<ChangeRow> {};

TEST_P(ChangedProgramTest, CannotCopyAndLosesNothing) {
  const ChangeRow& row = GetParam();
  TempDir work;
  WriteFile(work / "gen.real", "#!/bin/sh\necho gen\n");
  std::filesystem::create_symlink("gen.real", work / "gen");
  WriteFile(work / "one", "#!/bin/sh\necho one\n");
  WriteFile(work / "two", "#!/bin/sh\necho two\n");
  JobOptions settings;
  settings.generator = "gen";
  settings.program1 = "one";
  settings.program2 = "two";
  ScratchCopies copies;
  DrawAfter random([&] { row.change(work.path()); });

  const SetupError error = PrepareScratch(settings, work.path(), copies, random).error;
  EXPECT_EQ(error, SetupError::kCannotCreateScratch);
  EXPECT_EQ(SetupErrorMessage(error),
            "Error:Cannot Create Temp Directory or Cannot Copy Files to Temp Directory");
  ASSERT_EQ(copies.dir, kScratch);
  EXPECT_EQ(ListDir(work / kScratch), row.copiesMade);
  std::vector<std::string> expected = row.programsLeft;
  expected.push_back(kScratch);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(ListDir(work.path()), expected);
  for (const char* name : {"gen.real", "one", "two"}) {
    if (std::filesystem::is_regular_file(work / name)) {
      EXPECT_EQ(ReadFile(work / name), std::string("#!/bin/sh\necho ") +
                                           (name[0] == 'g' ? "gen" : name) + "\n");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Changes, ChangedProgramTest,
    ::testing::Values(
        ChangeRow{"Program1Vanishes",
                  [](const std::string& work) { ::unlink((work + "/one").c_str()); },
                  {"Gen.exe"},
                  {"gen", "gen.real", "two"}},
        ChangeRow{"Program2BecomesAFolder",
                  [](const std::string& work) {
                    ::unlink((work + "/two").c_str());
                    ::mkdir((work + "/two").c_str(), 0755);
                  },
                  {"1.exe", "Gen.exe"},
                  {"gen", "gen.real", "one", "two"}},
        ChangeRow{"GeneratorLinkDangles",
                  [](const std::string& work) { ::unlink((work + "/gen.real").c_str()); },
                  {},
                  {"gen", "one", "two"}}),
    [](const auto& info) { return std::string(info.param.name); });

// A program replaced by a fifo in that window: the copy must fail like for
// any other file that is not a regular one, not wait for a writer that never
// comes. Should the copy block, the test plays the writer to free it, then
// fails.
TEST(ChangedProgram, BecomesAFifoAndTheCopyFailsWithoutWaiting) {
  TempDir work;
  WriteFile(work / "gen", "#!/bin/sh\necho gen\n");
  WriteFile(work / "one", "#!/bin/sh\necho one\n");
  WriteFile(work / "two", "#!/bin/sh\necho two\n");
  JobOptions settings;
  settings.generator = "gen";
  settings.program1 = "one";
  settings.program2 = "two";
  ScratchCopies copies;
  DrawAfter random([&] {
    ::unlink((work / "one").c_str());
    ::mkfifo((work / "one").c_str(), 0600);
  });

  std::mutex mutex;
  std::condition_variable changed;
  bool done = false;
  SetupError error = SetupError::kNone;
  std::thread setup([&] {
    const SetupError got = PrepareScratch(settings, work.path(), copies, random).error;
    std::lock_guard lock(mutex);
    error = got;
    done = true;
    changed.notify_all();
  });
  bool blocked = false;
  {
    // A copy that fails returns at once; this only bounds the wait for one
    // that blocks.
    std::unique_lock lock(mutex);
    if (!changed.wait_for(lock, std::chrono::seconds(10), [&] { return done; })) {
      blocked = true;
      lock.unlock();
      const UniqueFd writer(::open((work / "one").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
    }
  }
  setup.join();
  EXPECT_FALSE(blocked) << "job setup waited for a writer to the fifo";
  EXPECT_EQ(error, SetupError::kCannotCreateScratch);
  EXPECT_EQ(ListDir(work / kScratch), std::vector<std::string>{"Gen.exe"});
}

// --- A scratch directory or a copy that cannot be made ---------------------

// Always draws the same number, so the scratch directory's name is known.
struct FixedDraw final : RandomSource {
  std::uint32_t Draw(std::uint32_t) override { return 4321; }
};

struct TakenRow {
  const char* name;
  void (*take)(const std::string& path);
};

void PrintTo(const TakenRow& row, std::ostream* out) { *out << row.name; }

class ScratchNameTakenTest : public ::testing::TestWithParam<TakenRow> {};

TEST_P(ScratchNameTakenTest, CannotCreateAndLeavesTheNameAlone) {
  TempDir work;
  for (const char* name : {"gen", "one", "two"}) WriteFile(work / name, "#!/bin/sh\n");
  GetParam().take(work / kScratch);
  const std::vector<std::string> before = ListDir(work.path());
  const std::string modeBefore = Mode(work / kScratch);
  JobOptions settings;
  settings.generator = "gen";
  settings.program1 = "one";
  settings.program2 = "two";
  ScratchCopies copies;
  FixedDraw random;
  EXPECT_EQ(PrepareScratch(settings, work.path(), copies, random).error,
            SetupError::kCannotCreateScratch);
  EXPECT_EQ(ListDir(work.path()), before);
  EXPECT_EQ(Mode(work / kScratch), modeBefore);
}

INSTANTIATE_TEST_SUITE_P(
    Names, ScratchNameTakenTest,
    ::testing::Values(
        TakenRow{"ByADanglingLink",
                 [](const std::string& path) {
                   std::filesystem::create_symlink("nowhere", path);
                 }},
        TakenRow{"ByALinkToAFile",
                 [](const std::string& path) {
                   WriteFile(path + ".target", "a file");
                   std::filesystem::create_symlink(path + ".target", path);
                 }},
        TakenRow{"ByAFifo", [](const std::string& path) { ::mkfifo(path.c_str(), 0600); }}),
    [](const auto& info) { return std::string(info.param.name); });

// The scratch directory can be made but no copy inside it: in a working
// directory whose path is so long that the directory's path still fits in
// PATH_MAX and the copies' paths do not.
TEST(CopyThatCannotBeMade, PathTooLongForTheCopiesLeavesTheEmptyDirectory) {
  TempDir base;
  const std::string programs = base / "programs";
  ::mkdir(programs.c_str(), 0755);
  for (const char* name : {"gen", "one", "two"}) WriteFile(programs + "/" + name, "#!/bin/sh\n");

  // Nested folders until the path is between PATH_MAX - 16 and - 9 long:
  // "/0004321" (8) fits after it, "/0004321/Gen.exe" (16) does not.
  std::string work = base.path();
  const std::size_t target = PATH_MAX - 12;
  while (work.size() < target) {
    const std::size_t rest = target - work.size();
    work += "/" + std::string(std::min<std::size_t>(200, rest > 2 ? rest - 1 : 2), 'd');
    ASSERT_EQ(::mkdir(work.c_str(), 0755), 0) << work.size();
  }
  ASSERT_GE(work.size() + 16, std::size_t(PATH_MAX));
  ASSERT_LT(work.size() + 8, std::size_t(PATH_MAX));

  JobOptions settings;
  settings.generator = programs + "/gen";
  settings.program1 = programs + "/one";
  settings.program2 = programs + "/two";
  ScratchCopies copies;
  FixedDraw random;
  EXPECT_EQ(PrepareScratch(settings, work, copies, random).error,
            SetupError::kCannotCreateScratch);
  EXPECT_EQ(ListDir(work), std::vector<std::string>{kScratch});
  EXPECT_TRUE(ListDir(work + "/" + kScratch).empty());
  EXPECT_EQ(ListDir(programs), (std::vector<std::string>{"gen", "one", "two"}));
}

}  // namespace
}  // namespace vesk
