// The path every job takes in both front ends: a job prepared, hosted
// headless and finished into its report.
#include "engine/setup/job_pipeline.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "engine/base/event_fd.h"
#include "engine/base/file_ops.h"
#include "engine/base/unique_fd.h"
#include "engine/job/headless_host.h"
#include "engine/job/job_record.h"
#include "engine/process/watched_child.h"
#include "engine/setup/job_options.h"
#include "tests/support/descriptor_limit.h"
#include "tests/support/fixture_job.h"
#include "tests/support/scoped_env.h"
#include "tests/support/test_support.h"

namespace vesk {
namespace {

using test::Fixture;
using test::FixtureJob;
using test::kLaneNames;
using test::ListDir;
using test::TempDir;

class PipelineTest : public ::testing::Test {
 protected:
  void TearDown() override {
    EXPECT_TRUE(test::NoChildProcesses()) << "a child or zombie was left behind";
    EXPECT_TRUE(test::ScratchNamesIn(dir.path()).empty()) << "a scratch directory was left";
  }

  // Prepares, hosts and finishes a job as a front end does.
  JobReport Run(const JobOptions& options, const ReportWording& wording = {"use --stdio"}) {
    Preparation prepared = PrepareJob(options, dir.path());
    if (!prepared.job) return prepared.refusal;
    HeadlessHost host(dir.path());
    prepared.job->FillRecord(host.TheJob().record);
    host.Go();
    host.Run();
    return FinishJob(*prepared.job, host.TheJob(), wording);
  }

  TempDir dir;
};

TEST_F(PipelineTest, RefusedJobsLeaveNothing) {
  const struct {
    const char* name;
    void (*change)(JobOptions&);
    std::string headline;  // how it begins
  } rows[] = {
      {"a missing program", [](JobOptions& o) { o.program2 = "nothing"; }, "Error:File Not Exists"},
      {"a missing validator",
       [](JobOptions& o) {
         o.shrink = true;
         o.validator = "nothing";
       },
       "Error:The validator nothing does not exist"},
      {"lanes with a folder in the output name",
       [](JobOptions& o) {
         o.lanes = 2;
         o.outputName = "sub/output.txt";
       },
       kLaneNames},
      // Would run (as long as there is no bound) on answers that can never
      // be written.
      {"an output file's folder that does not exist",
       [](JobOptions& o) {
         o.outputName = "nowhere/out.txt";
         o.maxTrials = 1;
       },
       "Error:The output file's folder ("},
      {"an input file's folder that is a file",
       [](JobOptions& o) {
         o.inputName = "broken.cpp/in.txt";
         o.maxTrials = 1;
       },
       "Error:The input file's folder ("},
      {"a source that does not compile", [](JobOptions& o) { o.program2 = "broken.cpp"; },
       "Error:program 2 (broken.cpp) does not compile:"},
      // Passes every check, then cannot be read once the scratch directory
      // exists: what was made goes.
      {"a program that cannot be copied", [](JobOptions& o) { o.program2 = "/proc/self/mem"; },
       "Error:"},
      // A kept file that could not be put in place was once dropped without
      // a word, the answers left under seven-digit names.
      {"a folder where a kept answer goes",
       [](JobOptions& o) {
         o.keepAnswers = true;
         o.maxTrials = 1;
       },
       "Error:The kept answer of program 1 output.txt.1 is a folder"},
      {"a kept answer's name too long",
       [](JobOptions& o) {
         o.keepAnswers = true;
         o.maxTrials = 1;
         o.outputName = std::string(254, 'o');
       },
       "Error:The kept answer of program 1 " + std::string(254, 'o') +
           ".1 is too long a name: choose a shorter output or input name"},
      {"a folder where a kept transcript goes",
       [](JobOptions& o) {
         o.keepAnswers = true;
         o.maxTrials = 1;
         o.outputName = "talk.txt";
         o.interactor = Fixture("guess_interactor");
       },
       "Error:The kept transcript of program 2 talk.txt.2.transcript is a folder"},
      {"a folder where the original input goes",
       [](JobOptions& o) {
         o.shrink = true;
         o.maxTrials = 1;
         o.inputName = "in.txt";
       },
       "Error:The original input in.txt.orig is a folder"},
  };
  test::WriteFile(dir / "broken.cpp", "int main() { return missing; }\n");
  for (const char* folder : {"output.txt.1", "talk.txt.2.transcript", "in.txt.orig"})
    ASSERT_EQ(::mkdir((dir / folder).c_str(), 0755), 0);
  const TempDir cacheDir;
  const test::ScopedEnv cache("XDG_CACHE_HOME", cacheDir.path());
  for (const auto& row : rows) {
    JobOptions options = FixtureJob("gen", "copy", "copy");
    row.change(options);
    const std::vector<std::string> before = ListDir(dir.path());
    const JobReport report = Run(options);
    EXPECT_EQ(report.kind, JobReport::Kind::kRefused) << row.name;
    EXPECT_EQ(report.exitStatus, kExitCannotRun) << row.name;
    EXPECT_EQ(report.headline.substr(0, row.headline.size()), row.headline) << row.name;
    EXPECT_EQ(ListDir(dir.path()), before) << row.name;
  }
}

TEST_F(PipelineTest, TheWaitingNoticeComesFromTheEnvironment) {
  const struct {
    std::optional<std::string> value;
    std::chrono::seconds notice;
  } rows[] = {
      {std::nullopt, kWaitingNotice},
      {"1", std::chrono::seconds(1)},
      {"3600", std::chrono::seconds(3600)},
      {"0", kWaitingNotice},
      {"3601", kWaitingNotice},
      {"-2", kWaitingNotice},
      {"2s", kWaitingNotice},
      {"", kWaitingNotice},
      {"99999999999999999999", kWaitingNotice},
  };
  for (const auto& row : rows) {
    const test::ScopedEnv notice("VESK_WAITING_NOTICE", row.value);
    Preparation prepared = PrepareJob(FixtureJob("gen", "copy", "copy"), dir.path());
    ASSERT_TRUE(prepared.job) << prepared.refusal.headline;
    JobRecord record;
    prepared.job->FillRecord(record);
    EXPECT_EQ(record.waitingNotice, row.notice) << row.value.value_or("(unset)");
  }
}

TEST_F(PipelineTest, EndedJobsSayWhatTheyCameTo) {
  JobOptions differ = FixtureJob("gen", "copy", "differ");
  JobReport report = Run(differ);
  EXPECT_EQ(report.kind, JobReport::Kind::kEnded);
  EXPECT_EQ(report.headline, "Difference Data Found!");
  EXPECT_EQ(report.exitStatus, kExitDifference);
  EXPECT_EQ(report.trials, 1);
  EXPECT_TRUE(report.notes.empty());
  EXPECT_FALSE(report.kept.has_value());

  JobOptions agree = FixtureJob("gen", "copy", "copy");
  agree.maxTrials = 3;
  report = Run(agree);
  EXPECT_EQ(report.headline, "No difference in 3 trials");
  EXPECT_EQ(report.exitStatus, kExitNoDifference);
  EXPECT_EQ(report.trials, 3);
}

// The notes come in one order in both front ends: the kept answers' first
// difference, the saved case, the costs and, last, the seed.
TEST_F(PipelineTest, NotesComeInOneOrder) {
  JobOptions options = FixtureJob("seed_gen", "copy", "seed_differ");
  options.seedArg = true;
  options.seed = 100;
  options.keepAnswers = true;
  options.saveCasesDir = "cases";
  const JobReport report = Run(options, {"use --stdio", true, true});
  ASSERT_EQ(report.headline, "Difference Data Found!");
  ASSERT_GE(report.notes.size(), 4u);
  EXPECT_EQ(report.notes.front().rfind("first difference: ", 0), 0u) << report.notes.front();
  EXPECT_EQ(report.notes[1], "case saved: " + dir.path() + "/cases/1");
  EXPECT_EQ(report.notes[2].rfind("stats: generator ", 0), 0u) << report.notes[2];
  EXPECT_EQ(report.notes.back(), "seed: 103");
  ASSERT_TRUE(report.kept.has_value());
  EXPECT_EQ(report.kept->input, dir / "input.txt");
  EXPECT_EQ(test::ReadFile(report.kept->answers[1]), test::ReadFile(dir / "output.txt.2"));
}

// Two jobs in one folder would share its input and output files and take
// each other's answers: while one is prepared (until FinishJob), a second is
// refused before it looks at or makes anything, and the lock leaves no file
// of its own. The folder is free again once the first is finished or
// dropped, and a job in another folder is never held up.
TEST_F(PipelineTest, SecondJobInTheSameFolderIsRefused) {
  const JobOptions options = FixtureJob("gen", "copy", "copy");
  const JobOptions second = FixtureJob("gen", "copy", "differ");
  Preparation first = PrepareJob(options, dir.path());
  ASSERT_TRUE(first.job) << first.refusal.headline;
  const std::vector<std::string> held = ListDir(dir.path());

  // The folder itself is locked, however it is reached.
  const TempDir links;
  ASSERT_EQ(::symlink(dir.path().c_str(), (links / "work").c_str()), 0);
  for (const std::string& here : {dir.path(), links / "work"}) {
    SCOPED_TRACE(here);
    const Preparation refused = PrepareJob(second, here);
    EXPECT_FALSE(refused.job);
    EXPECT_EQ(refused.refusal.kind, JobReport::Kind::kRefused);
    EXPECT_EQ(refused.refusal.exitStatus, kExitCannotRun);
    EXPECT_EQ(refused.refusal.headline,
              "Error:Another job is running in this folder (" + here + ")");
    EXPECT_EQ(ListDir(dir.path()), held);
  }

  // Another folder is free all along.
  const TempDir elsewhere;
  EXPECT_TRUE(PrepareJob(second, elsewhere.path()).job);

  // Once the first is finished, the folder takes a job again, and its
  // outcome is its own.
  {
    HeadlessHost host(dir.path());
    first.job->FillRecord(host.TheJob().record);
    host.TheJob().record.maxTrials = 2;
    host.Go();
    host.Run();
    EXPECT_EQ(FinishJob(*first.job, host.TheJob(), {}).headline, "No difference in 2 trials");
  }
  EXPECT_EQ(Run(second).headline, "Difference Data Found!");
  EXPECT_EQ(ListDir(dir.path()), std::vector<std::string>({"input.txt"}));

  // A dropped job lets the folder go too.
  Preparation dropped = PrepareJob(options, dir.path());
  ASSERT_TRUE(dropped.job);
  EXPECT_FALSE(PrepareJob(options, dir.path()).job);
  dropped.job.reset();
  EXPECT_TRUE(PrepareJob(options, dir.path()).job);
}

// A job also writes in the folders of its input and output files, wherever
// they are: each answer is renamed aside beside the output file, what a
// program printed is gathered there, the answers are kept there. Two jobs
// with one output file elsewhere took each other's answers (a difference
// between identical programs). While one is prepared, a second that would
// write in a folder of the first's, or run in one, is refused before it
// makes anything, naming the folder as the second reaches it.
TEST_F(PipelineTest, SecondJobWritingInAFolderOfTheFirstIsRefused) {
  const TempDir shared;
  JobOptions options = FixtureJob("gen", "copy", "copy");
  options.outputName = shared / "out.txt";
  Preparation first = PrepareJob(options, dir.path());
  ASSERT_TRUE(first.job) << first.refusal.headline;
  const std::vector<std::string> held = ListDir(dir.path());

  const TempDir links;
  ASSERT_EQ(::symlink(shared.path().c_str(), (links / "shared").c_str()), 0);
  const TempDir own;
  const std::string writing = "Error:Another job is writing in ";
  const struct {
    const char* name;
    std::string input;
    std::string output;
    std::string workingDirectory;
    std::string headline;
  } rows[] = {
      {"the same output file", "input.txt", shared / "out.txt", own.path(),
       writing + "the output file's folder (" + shared.path() + ")"},
      {"another output file there, through a link", "input.txt", links / "shared/other.txt",
       own.path(), writing + "the output file's folder (" + (links / "shared") + ")"},
      {"an input file there", shared / "in.txt", "output.txt", own.path(),
       writing + "the input file's folder (" + shared.path() + ")"},
      {"both files there", shared / "in.txt", shared / "out.txt", own.path(),
       writing + "the input and output files' folder (" + shared.path() + ")"},
      {"a job that runs there", "input.txt", "output.txt", shared.path(),
       "Error:Another job is running in this folder (" + shared.path() + ")"},
      {"an output file in the first's working directory", "input.txt", dir / "out.txt", own.path(),
       writing + "the output file's folder (" + dir.path() + ")"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    JobOptions second = FixtureJob("gen", "copy", "differ");
    second.inputName = row.input;
    second.outputName = row.output;
    const std::vector<std::string> before = ListDir(row.workingDirectory);
    const Preparation refused = PrepareJob(second, row.workingDirectory);
    EXPECT_FALSE(refused.job);
    EXPECT_EQ(refused.refusal.kind, JobReport::Kind::kRefused);
    EXPECT_EQ(refused.refusal.exitStatus, kExitCannotRun);
    EXPECT_EQ(refused.refusal.headline, row.headline);
    EXPECT_EQ(ListDir(row.workingDirectory), before);
    EXPECT_EQ(ListDir(shared.path()), std::vector<std::string>());
    EXPECT_EQ(ListDir(dir.path()), held);
  }

  // Once the first has gone, a job writing there comes to its own verdict.
  first.job.reset();
  JobOptions second = FixtureJob("named_gen", "named_copy", "named_differ");
  second.outputName = shared / "out.txt";
  test::WriteFile(dir / "names.txt", "input.txt\n" + second.outputName + "\n");
  EXPECT_EQ(Run(second).headline, "Difference Data Found!");
}

// A folder reached by several names (the working directory by its absolute
// path or a link, "./" and "sub/..", the input's and the output's folder
// elsewhere) is one folder, locked once: a job is never refused by its own
// lock, and holds the folder all the same.
TEST_F(PipelineTest, FolderReachedByTwoNamesIsLockedOnce) {
  const TempDir shared;
  const TempDir links;
  ASSERT_EQ(::symlink(dir.path().c_str(), (links / "work").c_str()), 0);
  ASSERT_EQ(::mkdir((dir / "sub").c_str(), 0755), 0);
  const struct {
    const char* name;
    std::string input;
    std::string output;
    std::int32_t lanes;
    std::string heldFolder;  // a second job writing an output there is refused
  } rows[] = {
      {"the output by the working directory's absolute path", "input.txt", dir / "out.txt", 1,
       dir.path()},
      {"the input through a link to the working directory", links / "work/in.txt", "output.txt", 1,
       links / "work"},
      {"./ and sub/..", "./input.txt", "sub/../output.txt", 1, dir.path()},
      {"both in one folder elsewhere", shared / "in.txt", shared / "out.txt", 1, shared.path()},
      {"lanes", "input.txt", "output.txt", 2, dir.path()},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    JobOptions options = FixtureJob("gen", "copy", "copy");
    options.inputName = row.input;
    options.outputName = row.output;
    options.lanes = row.lanes;
    Preparation prepared = PrepareJob(options, dir.path());
    ASSERT_TRUE(prepared.job) << prepared.refusal.headline;
    JobOptions second = FixtureJob("gen", "copy", "copy");
    second.outputName = row.heldFolder + "/other.txt";
    const TempDir other;
    EXPECT_EQ(PrepareJob(second, other.path()).refusal.headline,
              "Error:Another job is writing in the output file's folder (" + row.heldFolder + ")");
  }
}

// Replaying saved cases and shrinking write inputs whole, each by way of a
// temporary file renamed into place. The temporaries are the tool's own and
// go in its scratch directory or a lane's folder: a file of the user's under
// any name beside the input (input.txt.new, as they once were) stays as it
// was.
TEST_F(PipelineTest, TemporariesNeverTakeTheUsersNames) {
  const struct {
    const char* name;
    void (*change)(JobOptions&);
    std::string headline;
  } rows[] = {
      {"replaying a saved case", [](JobOptions& o) { o.replayDir = "cases"; },
       "Difference Data Found!"},
      {"replaying with two lanes",
       [](JobOptions& o) {
         o.replayDir = "cases";
         o.lanes = 2;
       },
       "Difference Data Found!"},
      {"shrinking", [](JobOptions& o) { o.shrink = true; }, "Difference Data Found!"},
      {"shrinking with two lanes",
       [](JobOptions& o) {
         o.shrink = true;
         o.lanes = 2;
       },
       "Difference Data Found!"},
  };
  const std::vector<std::string> users = {"input.txt.new", "input.txt.orig.new", "write-1-0",
                                          "cases.new"};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const TempDir work;
    for (const std::string& name : users) test::WriteFile(work / name, "the user's " + name);
    JobOptions save = FixtureJob("list_gen", "sum_ref", "sum_skip_neg");
    save.saveCasesDir = "cases";
    JobOptions options = FixtureJob("list_gen", "sum_ref", "sum_skip_neg");
    options.maxTrials = 5;  // a bound, should the case not be replayed
    row.change(options);
    for (const JobOptions* job : {&save, &options}) {
      Preparation prepared = PrepareJob(*job, work.path());
      ASSERT_TRUE(prepared.job) << prepared.refusal.headline;
      HeadlessHost host(work.path());
      prepared.job->FillRecord(host.TheJob().record);
      host.Go();
      host.Run();
      EXPECT_EQ(FinishJob(*prepared.job, host.TheJob(), {}).headline, row.headline);
    }
    for (const std::string& name : users)
      EXPECT_EQ(test::ReadFile(work / name), "the user's " + name) << name;
    std::vector<std::string> expected = {"cases", "input.txt"};
    if (options.shrink) expected.push_back("input.txt.orig");
    expected.insert(expected.end(), users.begin(), users.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(ListDir(work.path()), expected);
  }
}

// A folder on another file system than the test's directory, removed with
// what it holds; empty, with why, where there is none (/dev/shm missing, or
// on the same file system).
class FolderElsewhere {
 public:
  explicit FolderElsewhere(const std::string& here) {
    struct stat mine, shm;
    if (::stat(here.c_str(), &mine) != 0 || ::stat("/dev/shm", &shm) != 0) {
      why_ = "/dev/shm cannot be looked at";
    } else if (mine.st_dev == shm.st_dev) {
      why_ = "/dev/shm is on the same file system as " + here;
    } else {
      char name[] = "/dev/shm/vesk-test-XXXXXX";
      if (::mkdtemp(name) == nullptr) {
        why_ = "no folder can be made in /dev/shm";
      } else {
        path_ = name;
      }
    }
  }
  ~FolderElsewhere() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  FolderElsewhere(const FolderElsewhere&) = delete;
  FolderElsewhere& operator=(const FolderElsewhere&) = delete;

  const std::string& path() const { return path_; }
  const std::string& why() const { return why_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
  std::string why_;
};

// An input or output file on another file system than the working directory
// works as one beside it: each program's answer is renamed aside in the
// output file's own folder (a rename across file systems fails), and with
// --stdio what the generator and the programs print becomes the input or
// output file from there too. Once the answer was renamed across, failing,
// and compared as missing: a false difference; with --stdio the input was
// lost and the programs read nothing.
TEST_F(PipelineTest, InputAndOutputOnAnotherFileSystemWork) {
  const FolderElsewhere elsewhere(dir.path());
  if (elsewhere.path().empty()) GTEST_SKIP() << elsewhere.why();
  const std::string input = elsewhere / "in.txt";
  const std::string output = elsewhere / "out.txt";
  struct Row {
    const char* name;
    const char* generator;
    const char* program1;
    const char* program2;
    bool stdio;
    bool inputElsewhere;
    bool outputElsewhere;
    bool keepAnswers;
    std::string headline;
  };
  const Row rows[] = {
      {"agreeing answers to an output elsewhere", "named_gen", "named_copy", "named_copy", false,
       false, true, false, "No difference in 3 trials"},
      {"a difference to an output elsewhere, answers kept", "named_gen", "named_copy",
       "named_differ", false, false, true, true, "Difference Data Found!"},
      {"--stdio, agreeing, input elsewhere", "print_gen", "cat", "cat", true, true, false, false,
       "No difference in 3 trials"},
      {"--stdio, a difference, input elsewhere", "print_gen", "cat", "cat_differ", true, true,
       false, false, "Difference Data Found!"},
      {"--stdio, a difference, both elsewhere, answers kept", "print_gen", "cat", "cat_differ",
       true, true, true, true, "Difference Data Found!"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    JobOptions options = FixtureJob(row.generator, row.program1, row.program2);
    options.stdio = row.stdio;
    options.maxTrials = 3;
    options.keepAnswers = row.keepAnswers;
    if (row.inputElsewhere) options.inputName = input;
    if (row.outputElsewhere) options.outputName = output;
    test::WriteFile(dir / "names.txt", options.inputName + "\n" + options.outputName + "\n");
    const JobReport report = Run(options);
    EXPECT_EQ(report.headline, row.headline);
    // The input stays, whole: the trial's case.
    const std::string inputText = test::ReadFile(ResolvePath(dir.path(), options.inputName));
    EXPECT_FALSE(inputText.empty());
    std::vector<std::string> there = {row.inputElsewhere ? "in.txt" : "input.txt"};
    if (row.keepAnswers) {
      const std::string kept = ResolvePath(dir.path(), options.outputName);
      EXPECT_EQ(test::ReadFile(kept + ".1"), inputText);
      EXPECT_EQ(test::ReadFile(kept + ".2"), inputText + "x");
      for (const char* name : {".1", ".2"})
        there.push_back(std::string(row.outputElsewhere ? "out.txt" : "output.txt") + name);
    }
    std::vector<std::string> left = ListDir(elsewhere.path());
    for (const std::string& name : ListDir(dir.path())) {
      if (name != "names.txt") left.push_back(name);
    }
    std::sort(left.begin(), left.end());
    std::sort(there.begin(), there.end());
    EXPECT_EQ(left, there);
    for (const std::string& name : ListDir(elsewhere.path()))
      std::filesystem::remove(elsewhere / name);
    for (const std::string& name : there) std::remove((dir / name).c_str());
  }
}

// Sets or clears the append-only attribute of a folder: files can be made
// in it, but none renamed or removed, not even by root. False where the file
// system or the process cannot.
bool SetFolderAttribute(const std::string& folder, int attribute, bool on) {
  UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  int flags = 0;
  if (!fd || ::ioctl(fd.get(), FS_IOC_GETFLAGS, &flags) != 0) return false;
  flags = on ? flags | attribute : flags & ~attribute;
  return ::ioctl(fd.get(), FS_IOC_SETFLAGS, &flags) == 0;
}
bool SetAppendOnly(const std::string& folder, bool on) {
  return SetFolderAttribute(folder, FS_APPEND_FL, on);
}

// A working folder where nothing can be made: the job is refused with the
// design's words, then the folder it could not make and why (once the
// words alone, with no reason).
TEST_F(PipelineTest, AFolderWhereNothingCanBeMadeIsSaidWithWhy) {
  const std::string work = dir / "work";
  ASSERT_EQ(::mkdir(work.c_str(), 0755), 0);
  for (const char* name : {"gen", "copy"}) ASSERT_TRUE(CopyProgram(Fixture(name), work + "/" + name));
  // Root may write anywhere but into an immutable folder.
  const bool immutable = ::geteuid() == 0;
  if (immutable ? !SetFolderAttribute(work, FS_IMMUTABLE_FL, true)
                : ::chmod(work.c_str(), 0555) != 0)
    GTEST_SKIP() << "the folder cannot be made read-only here";
  JobOptions options;
  options.generator = "gen";
  options.program1 = "copy";
  options.program2 = "copy";
  const Preparation prepared = PrepareJob(options, work);
  if (immutable) {
    EXPECT_TRUE(SetFolderAttribute(work, FS_IMMUTABLE_FL, false));
  }
  ::chmod(work.c_str(), 0755);
  ASSERT_FALSE(prepared.job);
  const std::string& headline = prepared.refusal.headline;
  const std::string start = std::string(kCannotCreateScratchMessage) + " (" + work + "/";
  EXPECT_EQ(headline.rfind(start, 0), 0u) << headline;
  EXPECT_TRUE(headline.ends_with(immutable ? "): Operation not permitted" : "): Permission denied"))
      << headline;
  EXPECT_EQ(ListDir(work), (std::vector<std::string>{"copy", "gen"}));
}

// An answer the tool cannot rename aside is the tool's failure: the job
// ends saying what could not be done and why, as a program that cannot
// start does, never on a verdict (the missing answer once compared as a
// difference).
TEST_F(PipelineTest, AnswerThatCannotBeRenamedAsideIsTheToolsFailure) {
  ASSERT_EQ(::mkdir((dir / "kept").c_str(), 0755), 0);
  if (!SetAppendOnly(dir / "kept", true))
    GTEST_SKIP() << "the append-only attribute cannot be set here";
  JobOptions options = FixtureJob("named_gen", "named_copy", "named_copy");
  options.outputName = "kept/out.txt";
  options.maxTrials = 2;
  test::WriteFile(dir / "names.txt", "input.txt\nkept/out.txt\n");
  const JobReport report = Run(options);
  EXPECT_TRUE(SetAppendOnly(dir / "kept", false));
  EXPECT_EQ(report.kind, JobReport::Kind::kRefused);
  EXPECT_EQ(report.exitStatus, kExitCannotRun);
  EXPECT_EQ(report.headline.rfind("Error:kept/out.txt could not be renamed aside to kept/", 0), 0u)
      << report.headline;
  EXPECT_TRUE(report.headline.ends_with(": Operation not permitted")) << report.headline;
}

// No program ever runs on an input its generator did not write in that
// trial. A generator that wrote none ends the job at once, and whatever the
// input file held before (here a case on which the two programs would
// differ) is back in its place; nothing of the trial is left. Once the
// programs ran on the old file and the job said "Difference Data Found!".
TEST_F(PipelineTest, AGeneratorThatWritesNoInputEndsTheJob) {
  struct Row {
    const char* name;
    const char* generator;
    const char* before;  // the input file before the job, or null
    std::int32_t lanes;
    std::vector<std::string> notes;
  };
  const std::string hint = ": for a generator that prints its input, use --stdio";
  const Row rows[] = {
      {"writes nothing", "silent", "2\n-5 -6\n", 1, {"the generator did not write input.txt"}},
      {"writes nothing, no input before", "silent", nullptr, 1,
       {"the generator did not write input.txt"}},
      {"crashes", "crash", "2\n-5 -6\n", 1,
       {"the generator was ended by signal 11 (Segmentation fault)"}},
      {"prints instead", "print_gen", "2\n-5 -6\n", 1, {"Generator wrote N bytes to standard output" + hint}},
      {"writes nothing, two lanes", "silent", "2\n-5 -6\n", 2,
       {"the generator did not write input.txt"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    if (row.before != nullptr) test::WriteFile(dir / "input.txt", row.before);
    JobOptions options = FixtureJob(row.generator, "copy", "differ");
    options.lanes = row.lanes;
    options.saveCasesDir = "cases";
    const JobReport report = Run(options);
    EXPECT_EQ(report.headline, "Generator Has no Output");
    EXPECT_EQ(report.exitStatus, kExitChildFailed);
    std::vector<std::string> notes = report.notes;
    for (std::string& note : notes) {
      if (const std::size_t at = note.find(" wrote "); at != std::string::npos)
        note.replace(at + 7, note.find(" bytes") - at - 7, "N");
    }
    EXPECT_EQ(notes, row.notes);
    // No case to keep: the input file is not the trial's.
    std::vector<std::string> left = {};
    if (row.before != nullptr) {
      EXPECT_EQ(test::ReadFile(dir / "input.txt"), row.before);
      left.push_back("input.txt");
    }
    EXPECT_EQ(ListDir(dir.path()), left);
    std::remove((dir / "input.txt").c_str());
  }
}

// A generator that writes its input replaces what the file held, and the
// copy set aside for a generator that might not goes with the job.
TEST_F(PipelineTest, AGeneratorThatWritesItsInputLeavesNothingAside) {
  test::WriteFile(dir / "input.txt", "from before\n");
  JobOptions options = FixtureJob("gen", "copy", "copy");
  options.maxTrials = 3;
  EXPECT_EQ(Run(options).headline, "No difference in 3 trials");
  EXPECT_EQ(ListDir(dir.path()), std::vector<std::string>{"input.txt"});
  EXPECT_NE(test::ReadFile(dir / "input.txt"), "from before\n");
}

// With standard streams an empty answer of a program that ended well is an
// answer, compared like any other (a problem whose right answer can be
// empty); a program that printed nothing and ended otherwise, with runtime
// errors not judged, has none, so that two crashing programs never agree.
TEST_F(PipelineTest, AnEmptyPrintedAnswerIsAnAnswer) {
  struct Row {
    const char* name;
    const char* program1;
    const char* program2;
    bool runtimeErrors;
    std::string headline;
  };
  const Row rows[] = {
      {"both print nothing", "silent", "silent", true, "No difference in 3 trials"},
      {"program 2 prints nothing", "cat", "silent", true, "Difference Data Found!"},
      {"program 1 prints nothing", "silent", "cat", true, "Difference Data Found!"},
      {"both crash, runtime errors off", "crash", "crash", false, "Program1 Has no Output"},
      {"program 2 exits with 3, runtime errors off", "cat", "exit3", false,
       "Program2 Has no Output"},
      {"program 2 exits with 3", "cat", "exit3", true, "Program2 Runtime Error"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    JobOptions options = FixtureJob("print_gen", row.program1, row.program2);
    options.stdio = true;
    options.runtimeErrors = row.runtimeErrors;
    options.maxTrials = 3;
    EXPECT_EQ(Run(options).headline, row.headline);
    // Program 1's answer, set aside, stays when program 2 fails.
    for (const std::string& name : test::ScratchNamesIn(dir.path()))
      std::remove((dir / name).c_str());
  }
}

// The output limit the trials get: as chosen, or, when none is, 1024 MiB
// with standard streams (the tool writes what the programs print into
// files) and none without.
TEST_F(PipelineTest, TheOutputLimitIsAsChosenOrAsTheStreamsSay) {
  struct Row {
    const char* name;
    bool stdio;
    std::optional<std::int64_t> chosen;
    std::int64_t mib;
  };
  const Row rows[] = {
      {"files, none chosen", false, std::nullopt, 0},
      {"stdio, none chosen", true, std::nullopt, 1024},
      {"stdio, no limit chosen", true, 0, 0},
      {"files, chosen", false, 16, 16},
      {"stdio, chosen", true, 16, 16},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    JobOptions options = FixtureJob("gen", "copy", "copy");
    options.stdio = row.stdio;
    options.outputLimitMiB = row.chosen;
    EXPECT_EQ(OutputLimitMiB(options), row.mib);
    Preparation prepared = PrepareJob(options, dir.path());
    ASSERT_TRUE(prepared.job);
    HeadlessHost host(dir.path());
    prepared.job->FillRecord(host.TheJob().record);
    EXPECT_EQ(host.TheJob().record.limits.outputMiB, row.mib);
  }
}

// What the tool itself cannot do with a file of a trial is its own failure,
// said with the file and why (exit status 3), never a verdict on the
// programs: once an answer it could not read was "Difference Data Found!".
TEST_F(PipelineTest, AnAnswerTheToolCannotReadIsItsOwnFailure) {
  struct Row {
    const char* name;
    const char* program2;
    bool rootReads;  // root may read it all the same
    std::string ending;
  };
  const Row rows[] = {
      {"a read that fails", "unreadable_answer", false, "cannot be read: Input/output error"},
      {"no one may read it", "answer_mode_000", true, "cannot be read: Permission denied"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    if (row.rootReads && ::geteuid() == 0) continue;
    const JobReport report = Run(FixtureJob("gen", "copy", row.program2));
    EXPECT_EQ(report.kind, JobReport::Kind::kRefused);
    EXPECT_EQ(report.exitStatus, kExitCannotRun);
    EXPECT_EQ(report.figures.outcome, Outcome::kToolFailed);
    EXPECT_EQ(report.headline.rfind("Error:program 2's answer (output.txt, set aside as 0", 0), 0u)
        << report.headline;
    EXPECT_TRUE(report.headline.ends_with(row.ending)) << report.headline;
    EXPECT_EQ(test::ScratchNamesIn(dir.path()), std::vector<std::string>());
  }
}

// A working folder removed under a running job is no program's missing
// answer.
TEST_F(PipelineTest, AFolderRemovedDuringTheJobIsTheToolsFailure) {
  const std::string work = dir / "work";
  ASSERT_EQ(::mkdir(work.c_str(), 0755), 0);
  Preparation prepared = PrepareJob(FixtureJob("gen", "remove_folder", "copy"), work);
  ASSERT_TRUE(prepared.job);
  HeadlessHost host(work);
  prepared.job->FillRecord(host.TheJob().record);
  host.Go();
  host.Run();
  const JobReport report = FinishJob(*prepared.job, host.TheJob(), {"use --stdio"});
  EXPECT_EQ(report.exitStatus, kExitCannotRun);
  EXPECT_EQ(report.headline,
            "Error:the folder the job runs in (" + work + ") was removed while program 1 ran");
}

// A full disk that cuts an answer short is said as such: program 1's answer,
// set aside, took the room that program 2 (the same program) needed.
TEST_F(PipelineTest, AnAnswerCutShortByAFullDiskIsSaidSo) {
  const std::string small = dir / "small";
  ASSERT_EQ(::mkdir(small.c_str(), 0755), 0);
  if (::geteuid() != 0 || std::system(("mount -t tmpfs -o size=3m tmpfs '" + small +
                                       "' 2>/dev/null").c_str()) != 0)
    GTEST_SKIP() << "a small file system cannot be mounted here";
  test::WriteFile(dir / "big.txt", "2\n");
  JobOptions options = FixtureJob("print_gen", "print_big", "print_big");
  options.stdio = true;
  options.runtimeErrors = false;
  options.outputName = "small/out.txt";
  const JobReport report = Run(options);
  EXPECT_EQ(std::system(("umount '" + small + "'").c_str()), 0);
  EXPECT_EQ(report.exitStatus, kExitCannotRun);
  EXPECT_EQ(report.headline.rfind("Error:the disk holding small/out.txt is full (", 0), 0u)
      << report.headline;
  EXPECT_TRUE(report.headline.ends_with("KiB free): an answer may be cut short"))
      << report.headline;
}

// Preparation tells each step that may take a while as it starts; a stop
// during any of them (the front end's Cancel, told on the preparing thread
// here) ends the preparation as "Aborted", with nothing left on disk and no
// step after it begun.
TEST_F(PipelineTest, PreparationTellsEachStepAndAStopDuringItAborts) {
  const std::vector<std::string> steps = {
      "Copying the programs...", "Compiling program 2 (two.cpp)...",
      "Measuring how long python3 takes to start...", "Reading the saved cases..."};
  test::WriteFile(dir / "gen.py", "open('input.txt', 'w').write('1\\n')\n");
  test::WriteFile(dir / "two.cpp", "#include <cstdio>\nint main() { std::puts(\"1\"); }\n");
  ASSERT_EQ(::mkdir((dir / "cases").c_str(), 0755), 0);
  JobOptions options = FixtureJob("gen", "copy", "copy");
  options.generator = "gen.py";
  options.program2 = "two.cpp";
  options.replayDir = "cases";
  const std::vector<std::string> before = ListDir(dir.path());
  // -1: no stop.
  for (int stopAt = -1; stopAt < static_cast<int>(steps.size()); ++stopAt) {
    SCOPED_TRACE(stopAt < 0 ? std::string("no stop") : "a stop at " + steps[stopAt]);
    // A fresh cache, so that the source is compiled every time.
    const TempDir cacheDir;
    const test::ScopedEnv cache("XDG_CACHE_HOME", cacheDir.path());
    const EventFd stop;
    std::vector<std::string> told;
    Preparation prepared =
        PrepareJob(options, dir.path(), stop.Fd(), [&](const std::string& doing) {
          told.push_back(doing);
          if (stopAt >= 0 && doing == steps[stopAt]) stop.Signal();
        });
    if (stopAt < 0) {
      ASSERT_TRUE(prepared.job) << prepared.refusal.headline;
      EXPECT_EQ(told, steps);
      prepared.job.reset();
    } else {
      ASSERT_FALSE(prepared.job);
      EXPECT_EQ(prepared.refusal.headline, "Aborted");
      EXPECT_EQ(prepared.refusal.exitStatus, kExitInterrupted);
      EXPECT_EQ(told, std::vector<std::string>(steps.begin(), steps.begin() + stopAt + 1));
    }
    EXPECT_EQ(ListDir(dir.path()), before);
    EXPECT_TRUE(test::NoChildProcesses());
  }
}

// A prepared job that a front end drops (an exception on its side) takes
// its scratch directory with it.
TEST_F(PipelineTest, DroppedJobRemovesItsFiles) {
  JobOptions options = FixtureJob("gen", "copy", "copy");
  options.lanes = 3;
  Preparation prepared = PrepareJob(options, dir.path());
  ASSERT_TRUE(prepared.job);
  EXPECT_EQ(test::ScratchNamesIn(dir.path()).size(), 1u);
  prepared.job.reset();
  EXPECT_EQ(ListDir(dir.path()), std::vector<std::string>());
}

// Lanes that cannot all be started (no descriptors left) end the job as
// refused, with every lane stopped and nothing left on disk.
TEST_F(PipelineTest, LanesThatCannotStartAreRefused) {
#ifdef VESK_SANITIZED
  GTEST_SKIP() << "the sanitizers' runtime needs descriptors of its own";
#endif
  JobOptions options = FixtureJob("gen", "copy", "copy");
  options.lanes = 200;
  Preparation prepared = PrepareJob(options, dir.path());
  ASSERT_TRUE(prepared.job);
  JobReport report;
  {
    HeadlessHost host(dir.path());
    prepared.job->FillRecord(host.TheJob().record);
    const test::ScopedDescriptorLimit limit(20);
    host.Go();
    host.Run();
    report = FinishJob(*prepared.job, host.TheJob(), {});
  }
  EXPECT_EQ(report.kind, JobReport::Kind::kRefused);
  EXPECT_EQ(report.exitStatus, kExitCannotRun);
  EXPECT_EQ(report.headline.rfind("Error:", 0), 0u) << report.headline;
  EXPECT_EQ(ListDir(dir.path()), std::vector<std::string>());
}

}  // namespace
}  // namespace vesk
