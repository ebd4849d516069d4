// `vesk run` as a user meets it: the real binary on fixture programs, each
// case in a fresh working directory.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>  // posix_openpt, grantpt, unlockpt, ptsname
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/unique_fd.h"
#include "tests/cli/vesk_process.h"
#include "tests/support/scoped_env.h"
#include "tests/support/test_support.h"

namespace vesk::test {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

// `vesk run` with three fixture programs and any further options.
std::vector<std::string> Job(const std::string& gen, const std::string& prog1,
                             const std::string& prog2, std::vector<std::string> more = {}) {
  return FixtureRun(gen, prog1, prog2, std::move(more));
}

TEST(VeskRunTest, ExitStatusAndLastLineTellHowTheJobEnded) {
  struct Row {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::string out;
    std::string err;
  };
  const std::vector<Row> rows = {
      {"answers differ", Job("gen", "copy", "differ"), 1,
       "trials: 1\nDifference Data Found!\n", ""},
      {"blanks count without -w", Job("gen", "copy", "copy_spaced"), 1,
       "trials: 1\nDifference Data Found!\n", ""},
      {"blanks ignored with -w", Job("gen", "copy", "copy_spaced", {"-w", "-n", "2"}), 0,
       "trials: 2\nNo difference in 2 trials\n", ""},
      {"program 2 leaves no output", Job("gen", "copy", "silent"), 2,
       "trials: 1\nProgram2 Has no Output\n", ""},
      {"generator over its time limit", Job("spin", "copy", "copy", {"-t", "1"}), 2,
       "trials: 1\nGenerator TimeLimit Exceed\n", ""},
      {"max trials reached", Job("gen", "copy", "copy", {"--max-trials", "3"}), 0,
       "trials: 3\nNo difference in 3 trials\n", ""},
      {"default programs missing", {"run"}, 3, "",
       "Error:File Not Exists: the generator (Generator.exe)\n"},
      {"program under test missing", Job("gen", "copy", "no_such_program"), 3, "",
       "Error:File Not Exists: program 2 (" + Fixture("no_such_program") + ")\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    const VeskResult result = RunVesk(row.args, dir.path());
    EXPECT_EQ(result.status, row.status);
    EXPECT_EQ(result.out, row.out);
    EXPECT_EQ(result.err, row.err);  // no progress either: standard error is no terminal
    EXPECT_THAT(ScratchDirsIn(dir.path()), IsEmpty());
    if (row.status == 3) {
      EXPECT_THAT(ListDir(dir.path()), IsEmpty());
    }
  }
}

TEST(VeskRunTest, MaxTrialsRunsExactlyThatManyTrials) {
  for (const int trials : {1, 4}) {
    SCOPED_TRACE(trials);
    TempDir dir;
    // A generator that logs each of its runs: the next trial must not start.
    WriteFile(dir / "gen", "#!/bin/sh\necho run >> gen.log\necho $$ > input.txt\n");
    ASSERT_EQ(::chmod((dir / "gen").c_str(), 0755), 0);
    const std::string n = std::to_string(trials);
    const VeskResult result = RunVesk(
        {"run", "-g", "gen", "-s", Fixture("copy"), "-p", Fixture("copy"), "-n", n}, dir.path());
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "trials: " + n + "\nNo difference in " + n + " trials\n");
    std::string runs;
    for (int i = 0; i < trials; ++i) runs += "run\n";
    EXPECT_EQ(ReadFile(dir / "gen.log"), runs);
  }
}

TEST(VeskRunTest, ScratchDirectoryThatCannotBeMadeIsAnError) {
  // Nobody, root included, can make a directory in /proc.
  const VeskResult result = RunVesk(Job("gen", "copy", "copy"), "/proc");
  EXPECT_EQ(result.status, 3);
  EXPECT_EQ(result.out, "");
  // The design's words, then the folder that could not be made and why.
  EXPECT_THAT(result.err,
              testing::MatchesRegex("Error:Cannot Create Temp Directory or Cannot Copy Files to "
                                    "Temp Directory \\(/proc/[0-9]{7}\\): [A-Za-z ]+\n"));
}

TEST(VeskRunTest, OutputNamedLikeAProgramIsRefusedAndTheProgramKept) {
  TempDir dir;
  const std::vector<std::pair<std::string, std::string>> programs = {
      {"Generator.exe", "gen"}, {"Standard.exe", "copy"}, {"Yourprog.exe", "copy"}};
  for (const auto& [name, fixture] : programs)
    std::filesystem::copy_file(Fixture(fixture), dir / name);
  const std::vector<std::string> before = ListDir(dir.path());

  // The trial loop would take program 1's answer, and so the program, aside.
  const VeskResult result = RunVesk({"run", "-o", "Standard.exe", "-n", "2"}, dir.path());
  EXPECT_EQ(result.status, 3);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "Error:The output file Standard.exe is also program 1 (Standard.exe)\n");
  EXPECT_EQ(ListDir(dir.path()), before);
  // Compared as a whole: a mismatch printed byte by byte would be a binary.
  EXPECT_TRUE(ReadFile(dir / "Standard.exe") == ReadFile(Fixture("copy")))
      << "Standard.exe was changed";
}

// Two `vesk run` at once in one folder would share its input and output
// files: the second is refused while the first runs, and the first comes to
// its own verdict undisturbed.
TEST(VeskRunTest, SecondJobInTheSameFolderIsRefused) {
  TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "gate.fifo").c_str(), 0600), 0);
  VeskProcess first(Job("gen", "gate_copy", "copy", {"-n", "1"}), dir.path());
  // Opening the gate returns once program 1 of the first job waits on it.
  UniqueFd gate(::open((dir / "gate.fifo").c_str(), O_WRONLY | O_CLOEXEC));
  ASSERT_TRUE(gate);
  const VeskResult second = RunVesk(Job("gen", "copy", "differ"), dir.path());
  EXPECT_EQ(second.status, 3);
  EXPECT_EQ(second.out, "");
  EXPECT_EQ(second.err, "Error:Another job is running in this folder (" + dir.path() + ")\n");
  gate.reset();
  const VeskResult result = first.Wait();
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "trials: 1\nNo difference in 1 trials\n");
  EXPECT_THAT(ScratchDirsIn(dir.path()), IsEmpty());
}

// Two `vesk run` at once in two folders with one output file elsewhere (both
// with `-o /dev/shm/out.txt`, say) took each other's answers, and found a
// difference between identical programs. The second is refused while the
// first runs, and the first comes to its own verdict undisturbed.
TEST(VeskRunTest, SecondJobWritingTheSameOutputElsewhereIsRefused) {
  TempDir first, second, shared;
  const std::string output = shared / "out.txt";
  for (const TempDir* dir : {&first, &second})
    WriteFile(*dir / "names.txt", "input.txt\n" + output + "\n");
  ASSERT_EQ(::mkfifo((first / "gen.fifo").c_str(), 0600), 0);
  VeskProcess running(Job("gate_gen", "named_copy", "named_copy", {"-o", output, "-n", "1"}),
                      first.path());
  // Opening the gate returns once the first job's generator waits on it.
  UniqueFd gate(::open((first / "gen.fifo").c_str(), O_WRONLY | O_CLOEXEC));
  ASSERT_TRUE(gate);
  const VeskResult refused = RunVesk(
      Job("named_gen", "named_copy", "named_copy", {"-o", output, "-n", "1"}), second.path());
  EXPECT_EQ(refused.status, 3);
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err,
            "Error:Another job is writing in the output file's folder (" + shared.path() + ")\n");
  EXPECT_EQ(ListDir(second.path()), std::vector<std::string>({"names.txt"}));
  gate.reset();
  const VeskResult result = running.Wait();
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "trials: 1\nNo difference in 1 trials\n");
  EXPECT_THAT(ListDir(shared.path()), IsEmpty());
}

TEST(VeskRunTest, BadOptionValueStopsVeskBeforeAnythingIsCreated) {
  struct Row {
    const char* name;
    std::vector<std::string> options;
    const char* named;  // the error must say which option is wrong
  };
  const std::vector<Row> rows = {
      {"time limit 0", {"-t", "0"}, "--time-limit"},
      {"time limit 21", {"-t", "21"}, "--time-limit"},
      {"time limit not a number", {"--time-limit", "abc"}, "--time-limit"},
      {"no trials at all", {"-n", "0"}, "--max-trials"},
      {"empty output name", {"-o", ""}, "--output"},
      {"unknown option", {"--frobnicate"}, "--frobnicate"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    // Programs that would make a job, so only the option can stop it.
    const VeskResult result = RunVesk(Job("gen", "copy", "differ", row.options), dir.path());
    EXPECT_EQ(result.status, 3);
    EXPECT_EQ(result.out, "");
    EXPECT_THAT(result.err, HasSubstr(row.named));
    EXPECT_THAT(ListDir(dir.path()), IsEmpty());
  }
}

// The pid that the grandchild fixture writes into ready.fifo once it has
// started its grandchild; 0 if vesk ended first or nothing came in time.
pid_t ReadyPid(int fifo, const VeskProcess& vesk) {
  pollfd fds[2] = {{fifo, POLLIN, 0}, {vesk.ExitFd(), POLLIN, 0}};
  if (::poll(fds, 2, kPatienceMs) <= 0 || (fds[0].revents & POLLIN) == 0) return 0;
  char text[32] = {};
  if (::read(fifo, text, sizeof text - 1) <= 0) return 0;
  return static_cast<pid_t>(std::atoi(text));
}

TEST(VeskRunTest, InterruptHaltsTheJobAndLeavesNothingBehind) {
  struct Row {
    const char* name;
    int signal;
  };
  for (const Row row : {Row{"Ctrl-C", SIGINT}, Row{"SIGTERM", SIGTERM}, Row{"hang-up", SIGHUP}}) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    ASSERT_EQ(::mkfifo((dir / "ready.fifo").c_str(), 0600), 0);
    const UniqueFd ready(::open((dir / "ready.fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    ASSERT_TRUE(ready);
    // Program 1 starts a grandchild, reports it, and sleeps without using CPU.
    VeskProcess vesk(Job("gen", "grandchild_sleep", "copy"), dir.path());
    const pid_t grandchild = ReadyPid(ready.get(), vesk);
    ASSERT_GT(grandchild, 0) << "program 1 never started";
    const pid_t child = ParentOf(grandchild);
    ASSERT_GT(child, 0);

    vesk.Signal(row.signal);
    ASSERT_TRUE(vesk.WaitForExit()) << "the job went on after the signal";
    const VeskResult result = vesk.Wait();
    EXPECT_EQ(result.status, 130);
    EXPECT_EQ(result.out, "trials: 1\nAborted\n");
    EXPECT_EQ(result.err, "");
    EXPECT_THAT(ScratchNamesIn(dir.path()), IsEmpty());
    EXPECT_TRUE(WaitUntilGone(child, kPatienceMs));
    EXPECT_TRUE(WaitUntilGone(grandchild, kPatienceMs));
  }
}

// A generator that writes the same input in every trial is said once, after
// the outcome and, while the job runs, on standard error; the job goes on.
TEST(VeskRunTest, TheSameInputInEveryTrialIsSaidOnce) {
  const std::string note =
      "the generator wrote the same input in 20 trials in a row: seed it with --seed-arg or the "
      "clock\n";
  struct Row {
    const char* name;
    std::vector<std::string> job;
    std::string out;
  };
  const std::vector<Row> rows = {
      {"the same input", Job("list_gen", "sum_ref", "sum_ref", {"-n", "45"}),
       "trials: 45\n" + note + "No difference in 45 trials\n"},
      {"the same input in two lanes",
       Job("list_gen", "sum_ref", "sum_ref", {"-n", "45", "-j", "2"}),
       "trials: 45\n" + note + "No difference in 45 trials\n"},
      {"19 trials are not yet a streak", Job("list_gen", "sum_ref", "sum_ref", {"-n", "19"}),
       "trials: 19\nNo difference in 19 trials\n"},
      {"a new input every trial", Job("gen", "copy", "copy", {"-n", "45"}),
       "trials: 45\nNo difference in 45 trials\n"},
      {"one from each seed",
       Job("seed_gen", "copy", "copy", {"-n", "45", "--seed-arg", "--seed", "7"}),
       "trials: 45\nNo difference in 45 trials\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    const VeskResult result = RunVesk(row.job, dir.path());
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, row.out);
    // Said while the job ran when the terminal's side of vesk learned it in time.
    EXPECT_THAT(result.err, ::testing::AnyOf("", "note: " + note));
  }

  // A job that runs until it is stopped says it while it runs.
  TempDir dir;
  int pipeFds[2];
  ASSERT_EQ(::pipe2(pipeFds, O_CLOEXEC), 0);
  const UniqueFd readEnd(pipeFds[0]), writeEnd(pipeFds[1]);
  VeskProcess vesk(Job("list_gen", "sum_ref", "sum_ref"), dir.path(), {.error = writeEnd.get()});
  std::string err;
  while (err.find('\n') == std::string::npos) {
    pollfd p{readEnd.get(), POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, kPatienceMs), 1) << "nothing said while the job ran: " << err;
    char buffer[512];
    const ssize_t got = ::read(readEnd.get(), buffer, sizeof buffer);
    ASSERT_GT(got, 0);
    err.append(buffer, static_cast<std::size_t>(got));
  }
  EXPECT_EQ(err, "note: " + note);
  vesk.Signal(SIGINT);
  ASSERT_TRUE(vesk.WaitForExit());
  const VeskResult result = vesk.Wait();
  EXPECT_EQ(result.status, 130);
  EXPECT_THAT(result.out, ::testing::MatchesRegex("trials: [0-9]+\n" + note + "Aborted\n"));
}

TEST(VeskRunTest, ChildrenNeitherReadVesksInputNorWriteIntoItsResults) {
  TempDir dir;
  // Prints on its standard output and reads its standard input to the end,
  // as a program meant for a judge's pipes would.
  WriteFile(dir / "chatty", "#!/bin/sh\necho chatter\ncat >/dev/null\ncp input.txt output.txt\n");
  ASSERT_EQ(::chmod((dir / "chatty").c_str(), 0755), 0);
  int pipeFds[2];
  ASSERT_EQ(::pipe2(pipeFds, O_CLOEXEC), 0);
  const UniqueFd readEnd(pipeFds[0]), writeEnd(pipeFds[1]);  // kept open throughout

  VeskProcess vesk({"run", "-g", Fixture("gen"), "-s", "chatty", "-p", "chatty", "-n", "2"},
                   dir.path(), {.input = readEnd.get()});
  ASSERT_TRUE(vesk.WaitForExit()) << "a child is waiting on vesk's standard input";
  const VeskResult result = vesk.Wait();
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "trials: 2\nNo difference in 2 trials\n");
  EXPECT_THAT(result.err, HasSubstr("chatter"));
}

// Started with a standard descriptor closed, vesk's own descriptors (the
// job's event descriptors among them) would take the lowest free numbers, and
// the job would then read its wake-ups from, or write them into, whatever
// the children's standard streams are made of. Such a stream must behave as
// /dev/null instead: the job runs as usual and nothing but text is written.
TEST(VeskRunTest, ClosedStandardStreamsDoNotDisturbTheJob) {
  struct Row {
    const char* name;
    VeskStreams streams;
    std::string out;  // what lands in the captured output, if it is open
  };
  const std::string done = "trials: 3\nNo difference in 3 trials\n";
  const std::vector<Row> rows = {
      {"standard input closed", {.input = kClosedStream}, done},
      {"standard output closed", {.output = kClosedStream}, ""},
      {"standard error closed", {.error = kClosedStream}, done},
      {"all three closed",
       {.input = kClosedStream, .output = kClosedStream, .error = kClosedStream}, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    VeskProcess vesk(Job("gen", "copy", "copy", {"-n", "3"}), dir.path(), row.streams);
    ASSERT_TRUE(vesk.WaitForExit()) << "the job did not end";
    const VeskResult result = vesk.Wait();
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, row.out);
    EXPECT_EQ(result.err, "");  // no event counters, no text at all
    EXPECT_THAT(ScratchDirsIn(dir.path()), IsEmpty());
  }
}

// Everything vesk drew on the terminal, read from the pty's master side
// until the last holder of the other side has gone.
std::string ReadTerminal(int master) {
  std::string shown;
  for (;;) {
    pollfd p{master, POLLIN, 0};
    if (::poll(&p, 1, kPatienceMs) <= 0) return shown + "<timed out>";
    char buffer[4096];
    const ssize_t got = ::read(master, buffer, sizeof buffer);
    if (got > 0) {
      shown.append(buffer, static_cast<std::size_t>(got));
    } else if (got == 0 || errno != EINTR) {
      return shown;  // EIO: nobody holds the terminal any more
    }
  }
}

TEST(VeskRunTest, ProgressIsDrawnOnATerminalUnlessQuiet) {
  struct Row {
    const char* name;
    std::vector<std::string> options;
    bool drawn;
  };
  for (const Row& row : {Row{"terminal", {}, true}, Row{"quiet", {"--quiet"}, false}}) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    const UniqueFd master(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    ASSERT_TRUE(master);
    ASSERT_EQ(::grantpt(master.get()), 0);
    ASSERT_EQ(::unlockpt(master.get()), 0);
    UniqueFd terminal(::open(::ptsname(master.get()), O_RDWR | O_NOCTTY | O_CLOEXEC));
    ASSERT_TRUE(terminal);

    VeskProcess vesk(Job("gen", "copy", "differ", row.options), dir.path(),
                     {.error = terminal.get()});
    terminal.reset();
    const VeskResult result = vesk.Wait();
    const std::string shown = ReadTerminal(master.get());
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "trials: 1\nDifference Data Found!\n");
    if (row.drawn) {
      EXPECT_THAT(shown, HasSubstr("trial 1"));
      // The line is erased before the result; then come the programs' costs.
      EXPECT_THAT(shown, HasSubstr("\r\x1b[Kprogram        runs    max CPU"));
      EXPECT_THAT(shown, EndsWith(" MiB\r\n"));
    } else {
      EXPECT_EQ(shown, "");
    }
  }
}

TEST(VeskRunTest, AProgramThatUsesNoCpuTimeIsShownWaitingUntilItsWallLimit) {
  TempDir dir;
  const UniqueFd master(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
  ASSERT_TRUE(master);
  ASSERT_EQ(::grantpt(master.get()), 0);
  ASSERT_EQ(::unlockpt(master.get()), 0);
  UniqueFd terminal(::open(::ptsname(master.get()), O_RDWR | O_NOCTTY | O_CLOEXEC));
  ASSERT_TRUE(terminal);

  // The notice after one second rather than five, with two more to see it.
  const ScopedEnv notice("VESK_WAITING_NOTICE", "1");
  VeskProcess vesk(Job("gen", "sleep", "copy", {"--wall", "3"}), dir.path(),
                   {.error = terminal.get()});
  terminal.reset();
  const VeskResult result = vesk.Wait();
  const std::string shown = ReadTerminal(master.get());
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.out, "trials: 1\nProgram1 Wall Time Exceed\n");
  EXPECT_THAT(shown, HasSubstr("trial 1: Running Program 1 (waiting: no CPU time used for 1 s)"));
}

// Several lanes: the working directory sees nothing of a running job but the
// scratch directory; afterwards it holds the failing input, if any, and no
// scratch directory.
TEST(VeskRunTest, LanesEndLikeOneLane) {
  struct Row {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::string lastLine;
    bool inputLeft;
  };
  const std::vector<Row> rows = {
      {"a difference in some lane", Job("gen", "copy", "differ", {"-j", "2"}), 1,
       "Difference Data Found!", true},
      {"a difference while the other lane waits", Job("gen", "copy", "differ_in_lane_2",
                                                      {"-j", "2"}),
       1, "Difference Data Found!", true},
      {"a failure in some lane", Job("gen", "copy", "silent", {"-j", "2"}), 2,
       "Program2 Has no Output", true},
      {"every trial agrees", Job("gen", "copy", "copy", {"-j", "2", "-n", "10"}), 0,
       "No difference in 10 trials", false},
      {"one lane a core", Job("gen", "copy", "copy", {"-j", "0", "-n", "5"}), 0,
       "No difference in 5 trials", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    const VeskResult result = RunVesk(row.args, dir.path());
    EXPECT_EQ(result.status, row.status);
    EXPECT_THAT(result.out, EndsWith("\n" + row.lastLine + "\n"));
    EXPECT_THAT(result.out, testing::StartsWith("trials: "));
    EXPECT_EQ(result.err, "");
    EXPECT_THAT(ScratchDirsIn(dir.path()), IsEmpty());
    const std::vector<std::string> left =
        row.inputLeft ? std::vector<std::string>{"input.txt"} : std::vector<std::string>{};
    EXPECT_EQ(ListDir(dir.path()), left);
  }
  // The agreeing rows ran exactly their bound.
  TempDir dir;
  EXPECT_EQ(RunVesk(Job("gen", "copy", "copy", {"-j", "2", "-n", "7"}), dir.path()).out,
            "trials: 7\nNo difference in 7 trials\n");
}

TEST(VeskRunTest, LanesNeedPlainFileNames) {
  for (const char* option : {"-i", "-o"}) {
    SCOPED_TRACE(option);
    TempDir dir;
    const VeskResult result =
        RunVesk(Job("gen", "copy", "differ", {"-j", "2", option, "sub/file.txt"}), dir.path());
    EXPECT_EQ(result.status, 3);
    EXPECT_THAT(result.err, HasSubstr("plain file names"));
    EXPECT_THAT(ListDir(dir.path()), IsEmpty());
  }
}

// A program whose child makes a session of its own and sleeps: the group
// kill cannot reach it, yet nothing of the job outlives vesk.
TEST(VeskRunTest, NoDescendantOutlivesTheJob) {
  for (const char* lanes : {"1", "2"}) {
    SCOPED_TRACE(lanes);
    TempDir dir, log;
    ASSERT_EQ(::setenv("VESK_GRANDCHILD_LOG", (log / "pids").c_str(), 1), 0);
    const VeskResult result = RunVesk(
        Job("gen", "escaping_grandchild_copy", "copy", {"-n", "3", "-j", lanes}), dir.path());
    ::unsetenv("VESK_GRANDCHILD_LOG");
    EXPECT_EQ(result.status, 0);
    const std::string pids = ReadFile(log / "pids");
    std::vector<int> grandchildren;
    for (std::size_t at = 0, end; (end = pids.find('\n', at)) != std::string::npos; at = end + 1)
      grandchildren.push_back(std::stoi(pids.substr(at, end - at)));
    EXPECT_EQ(grandchildren.size(), 3u);
    for (const int pid : grandchildren) EXPECT_TRUE(WaitUntilGone(pid, kPatienceMs)) << pid;
  }
}

// Programs that use standard input and output, with and without --stdio.
TEST(VeskRunTest, StandardStreams) {
  struct Row {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::string out;
  };
  const std::string hint =
      " to standard output: for programs that use standard input and output, use --stdio\n";
  const std::vector<Row> rows = {
      {"agreeing with --stdio", Job("print_gen", "cat", "cat", {"--stdio", "-n", "3"}), 0,
       "trials: 3\nNo difference in 3 trials\n"},
      {"differing with --stdio", Job("print_gen", "cat", "cat_differ", {"--stdio"}), 1,
       "trials: 1\nDifference Data Found!\n"},
      {"two lanes with --stdio", Job("print_gen", "cat", "cat", {"--stdio", "-j", "2", "-n", "6"}),
       0, "trials: 6\nNo difference in 6 trials\n"},
      {"the printed answer counts, not the file", Job("print_gen", "cat", "cat_and_file",
                                                      {"--stdio", "-n", "2"}),
       0, "trials: 2\nNo difference in 2 trials\n"},
      {"files mode, a program that prints", Job("gen", "print_input", "copy"), 2,
       "trials: 1\nProgram1 wrote 8 bytes" + hint + "Program1 Has no Output\n"},
      {"files mode, a generator that prints", Job("print_gen", "print_input", "copy"), 2,
       "trials: 1\nGenerator wrote 8 bytes to standard output: for a generator that prints its "
       "input, use --stdio\nGenerator Has no Output\n"},
      // With an interactor too: once the hint told to turn --stdio off.
      {"files mode, a generator that prints, with an interactor",
       Job("print_gen", "guess_search", "guess_search",
           {"--interactor", Fixture("guess_interactor")}),
       2,
       "trials: 1\nGenerator wrote 8 bytes to standard output: for a generator that prints its "
       "input, use --stdio\nGenerator Has no Output\n"},
      {"files mode, program 2 prints", Job("gen", "copy", "print_input"), 2,
       "trials: 1\nProgram2 wrote 8 bytes" + hint + "Program2 Has no Output\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    const VeskResult result = RunVesk(row.args, dir.path());
    EXPECT_EQ(result.status, row.status);
    // The byte counts depend on the generator's pid: compare the shape.
    std::string out = result.out;
    for (std::size_t at = out.find(" wrote "); at != std::string::npos;
         at = out.find(" wrote ", at + 1)) {
      const std::size_t end = out.find(" bytes", at);
      out.replace(at + 7, end - at - 7, "8");
    }
    EXPECT_EQ(out, row.out);
    EXPECT_THAT(ScratchDirsIn(dir.path()), IsEmpty());
    if (row.status == 1) {
      // The failing case is in the input file, as the generator printed it.
      EXPECT_THAT(ReadFile(dir / "input.txt"), testing::MatchesRegex("[0-9]+ [0-9]+\n"));
    }
  }
}

// How a program ended, and a program or generator that printed nothing: a
// program that printed nothing under --stdio has no output, and runtime
// errors count with --stdio (or --runtime-errors), not in files mode.
TEST(VeskRunTest, RuntimeErrorsAndProgramsThatPrintNothing) {
  struct Row {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::string out;
  };
  const std::string stdio = "--stdio";
  const std::vector<Row> rows = {
      {"two programs that crash before printing", Job("print_gen", "crash", "crash",
                                                      {stdio, "-n", "3"}),
       2, "trials: 1\nprogram 1 was ended by signal 11 (Segmentation fault)\n"
          "Program1 Runtime Error\n"},
      {"program 2 prints its answer, then exits with 3", Job("print_gen", "cat", "cat_exit3",
                                                             {stdio, "-n", "3"}),
       2, "trials: 1\nprogram 2 exited with status 3\nProgram2 Runtime Error\n"},
      {"said once with -d", Job("print_gen", "cat", "crash", {stdio, "-d", "-n", "3"}), 2,
       "trials: 1\nprogram 2 was ended by signal 11 (Segmentation fault)\n"
       "Program2 Runtime Error\n"},
      {"a crash, runtime errors off", Job("print_gen", "crash", "crash",
                                          {stdio, "--no-runtime-errors", "-n", "3"}),
       2, "trials: 1\nProgram1 Has no Output\n"},
      {"programs that print nothing and end well", Job("print_gen", "silent", "silent",
                                                       {stdio, "-n", "3"}),
       0, "trials: 3\nNo difference in 3 trials\n"},
      {"program 2 prints nothing, writing the file", Job("print_gen", "cat", "copy",
                                                         {stdio, "-n", "3"}),
       1, "trials: 1\nDifference Data Found!\n"},
      {"program 2 prints nothing and exits with 3, runtime errors off",
       Job("print_gen", "cat", "exit3", {stdio, "--no-runtime-errors", "-n", "3"}), 2,
       "trials: 1\nProgram2 Has no Output\n"},
      {"an exit status, runtime errors off", Job("print_gen", "cat", "cat_exit3",
                                                 {stdio, "--no-runtime-errors", "-n", "3"}),
       0, "trials: 3\nNo difference in 3 trials\n"},
      {"files mode ignores exit statuses", Job("gen", "copy", "exit3", {"-n", "3"}), 0,
       "trials: 3\nNo difference in 3 trials\n"},
      {"files mode with --runtime-errors", Job("gen", "copy", "exit3", {"--runtime-errors"}), 2,
       "trials: 1\nprogram 2 exited with status 3\nProgram2 Runtime Error\n"},
      {"files mode, program 1 crashes after its answer",
       Job("gen", "crash_after_output", "copy", {"--runtime-errors"}), 2,
       "trials: 1\nprogram 1 was ended by signal 6 (Aborted)\nProgram1 Runtime Error\n"},
      {"a generator that prints nothing", Job("gen", "cat", "cat", {stdio, "-n", "3"}), 2,
       "trials: 1\nthe generator printed nothing: for a generator that writes input.txt "
       "itself, turn off --stdio\nGenerator Has no Output\n"},
      {"a generator that crashes before printing", Job("crash", "cat", "cat", {stdio, "-n", "3"}),
       2, "trials: 1\nthe generator was ended by signal 11 (Segmentation fault)\n"
          "Generator Has no Output\n"},
      {"both choices at once", Job("gen", "copy", "copy", {"--runtime-errors",
                                                             "--no-runtime-errors"}),
       3, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    const VeskResult result = RunVesk(row.args, dir.path());
    EXPECT_EQ(result.status, row.status);
    EXPECT_EQ(result.out, row.out);
    EXPECT_THAT(ScratchDirsIn(dir.path()), IsEmpty());
  }
  // The input a silent generator's trial leaves is none: not the last one.
  TempDir dir;
  WriteFile(dir / "input.txt", "from before\n");
  const VeskResult result = RunVesk(Job("gen", "cat", "cat", {stdio}), dir.path());
  EXPECT_EQ(result.status, 2);
  EXPECT_FALSE(std::filesystem::exists(dir / "input.txt"));
}

// A program the system refuses to start ends the job at once, naming it.
TEST(VeskRunTest, ProgramThatCannotStartIsNamedWithTheReason) {
  TempDir dir;
  WriteFile(dir / "notes.txt", "just words\n");
  ASSERT_EQ(::chmod((dir / "notes.txt").c_str(), 0755), 0);
  const VeskResult result =
      RunVesk({"run", "-g", Fixture("gen"), "-s", "notes.txt", "-p", Fixture("copy")}, dir.path());
  EXPECT_EQ(result.status, 3);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "Error:notes.txt cannot be started: Exec format error\n");
  // Nothing of the trial is left: no input file, no output file.
  EXPECT_EQ(ListDir(dir.path()), std::vector<std::string>{"notes.txt"});
}


// Programs as sources: a small problem (the sum of two numbers) written in
// C++, C and Python, each case in a fresh folder.
struct SourceFile {
  std::string name;
  std::string content;
};

const std::vector<SourceFile> kSources = {
    {"gen.py",  // no #!, not executable
     "import random\n"
     "with open('input.txt', 'w') as f:\n"
     "    f.write(f'{random.randint(1, 100)} {random.randint(1, 100)}\\n')\n"},
    {"gen_stdio.py",
     "#!/usr/bin/env python3\nimport random\nprint(random.randint(1, 100), random.randint(1, 100))\n"},
    {"gen.cpp",
     "#include <fstream>\n#include <unistd.h>\n"
     "int main() { std::ofstream(\"input.txt\") << getpid() % 97 + 1 << ' ' << 5 << '\\n'; }\n"},
    {"brute.cpp",
     "#include <fstream>\nint main() { long a, b; std::ifstream(\"input.txt\") >> a >> b;\n"
     "  std::ofstream(\"output.txt\") << a + b << '\\n'; }\n"},
    {"brute_stdio.cpp",
     "#include <iostream>\nint main() { long a, b; std::cin >> a >> b; std::cout << a + b << '\\n'; }\n"},
    {"fast_stdio.cc",
     "#include <cstdio>\nint main() { long a, b; std::scanf(\"%ld %ld\", &a, &b);\n"
     "  std::printf(\"%ld\\n\", b + a); }\n"},
    {"sum.c",
     "#include <stdio.h>\nint main(void) { long a, b; FILE* in = fopen(\"input.txt\", \"r\");\n"
     "  if (fscanf(in, \"%ld %ld\", &a, &b) != 2) return 1;\n"
     "  FILE* out = fopen(\"output.txt\", \"w\");\n"
     "#ifdef WRONG\n  fprintf(out, \"%ld\\n\", a - b);\n#else\n"
     "  fprintf(out, \"%ld\\n\", a + b);\n#endif\n  return fclose(out); }\n"},
    {"plus.cpp",  // right unless ANSWER is defined as something other than 1
     "#include <fstream>\n#ifndef ANSWER\n#define ANSWER 1\n#endif\n"
     "int main() { long a, b; std::ifstream(\"input.txt\") >> a >> b;\n"
     "  std::ofstream(\"output.txt\") << a + b + ANSWER - 1 << '\\n'; }\n"},
    {"opt.cpp",  // right only when compiled with optimisation
     "#include <fstream>\nint main() { long a, b; std::ifstream(\"input.txt\") >> a >> b;\n"
     "#ifdef __OPTIMIZE__\n  std::ofstream(\"output.txt\") << a + b << '\\n';\n#else\n"
     "  std::ofstream(\"output.txt\") << a + b + 1 << '\\n';\n#endif\n}\n"},
    {"check_err.py",  // says its verdict on standard error, as testlib checkers do
     "import sys\nif open(sys.argv[2]).read() != open(sys.argv[3]).read():\n"
     "    sys.stderr.write('wrong answer differs\\n')\n    sys.exit(1)\n"
     "sys.stderr.write('ok\\n')\n"},
    {"check.py",  // a checker without #!: INPUT ANSWER2 ANSWER1
     "import sys\nif open(sys.argv[2]).read() != open(sys.argv[3]).read():\n"
     "    print('wrong')\n    sys.exit(1)\n"},
};

void WriteSources(const TempDir& dir) {
  for (const SourceFile& file : kSources) WriteFile(dir / file.name, file.content);
}

TEST(VeskRunTest, SourcesAreCompiledOrInterpreted) {
  struct Row {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::string out;
  };
  const std::vector<Row> rows = {
      {"C++ and C, a Python generator without #!",
       {"run", "-g", "gen.py", "-s", "brute.cpp", "-p", "sum.c", "-n", "3"}, 0,
       "trials: 3\nNo difference in 3 trials\n"},
      {"standard streams, a Python generator with #!",
       {"run", "--stdio", "-g", "gen_stdio.py", "-s", "brute_stdio.cpp", "-p", "fast_stdio.cc",
        "-n", "3"},
       0, "trials: 3\nNo difference in 3 trials\n"},
      {"two lanes", {"run", "-g", "gen.py", "-s", "brute.cpp", "-p", "sum.c", "-j", "2", "-n", "4"},
       0, "trials: 4\nNo difference in 4 trials\n"},
      {"--cflags reach the C compiler",
       {"run", "-g", "gen.py", "-s", "brute.cpp", "-p", "sum.c", "--cflags", "-O2 -DWRONG"}, 1,
       "trials: 1\nDifference Data Found!\n"},
      {"default C++ flags", {"run", "-g", "gen.cpp", "-s", "brute.cpp", "-p", "plus.cpp", "-n", "2"},
       0, "trials: 2\nNo difference in 2 trials\n"},
      {"--cxxflags change the result",
       {"run", "-g", "gen.cpp", "-s", "brute.cpp", "-p", "plus.cpp", "--cxxflags",
        "-O2 -DANSWER=2"},
       1, "trials: 1\nDifference Data Found!\n"},
      {"--cxxflags go after the defaults",
       {"run", "-g", "gen.cpp", "-s", "brute.cpp", "-p", "opt.cpp", "--cxxflags", "-DUNUSED",
        "-n", "2"},
       0, "trials: 2\nNo difference in 2 trials\n"},
      {"--cxxflags =FLAGS replace the defaults",
       {"run", "-g", "gen.cpp", "-s", "brute.cpp", "-p", "opt.cpp", "--cxxflags", "=-DUNUSED"}, 1,
       "trials: 1\nDifference Data Found!\n"},
      {"a Python checker",
       {"run", "-g", "gen.cpp", "-s", "brute.cpp", "-p", "sum.c", "--cflags", "-DWRONG",
        "--checker", "check.py"},
       1, "trials: 1\nchecker: wrong\nDifference Data Found!\n"},
      {"a checker that says its verdict on standard error",
       {"run", "-g", "gen.cpp", "-s", "brute.cpp", "-p", "sum.c", "--cflags", "-DWRONG",
        "--checker", "check_err.py"},
       1, "trials: 1\nchecker: wrong answer differs\nDifference Data Found!\n"},
      {"a checker's word on agreeing trials stays out of the terminal",
       {"run", "-g", "gen.cpp", "-s", "brute.cpp", "-p", "sum.c", "--checker", "check_err.py",
        "-n", "2"},
       0, "trials: 2\nNo difference in 2 trials\n"},
      {"an ordinary program beside sources",
       {"run", "-g", "gen.cpp", "-s", Fixture("copy"), "-p", "sum.c", "-n", "2"}, 1,
       "trials: 1\nDifference Data Found!\n"},
  };
  // One cache for all rows, as one user's would be.
  TempDir cache;
  const ScopedEnv xdg("XDG_CACHE_HOME", cache.path());
  const QuickPythonOnPath python;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    WriteSources(dir);
    ASSERT_EQ(::chmod((dir / "gen_stdio.py").c_str(), 0755), 0);
    const VeskResult result = RunVesk(row.args, dir.path());
    EXPECT_EQ(result.status, row.status);
    EXPECT_EQ(result.out, row.out);
    EXPECT_EQ(result.err, "");
    EXPECT_THAT(ScratchDirsIn(dir.path()), IsEmpty());
    for (const SourceFile& file : kSources)  // the sources themselves are never changed
      EXPECT_EQ(ReadFile(dir / file.name), file.content) << file.name;
  }
}

TEST(VeskRunTest, SourceThatDoesNotCompileEndsTheJobBeforeAnyTrial) {
  TempDir cache;
  const ScopedEnv xdg("XDG_CACHE_HOME", cache.path());
  TempDir dir;
  WriteSources(dir);
  WriteFile(dir / "fast.cpp", "int main() { return missing_name; }\n");
  const std::vector<std::string> before = ListDir(dir.path());
  const VeskResult result =
      RunVesk({"run", "-g", "gen.py", "-s", "brute.cpp", "-p", "fast.cpp"}, dir.path());
  EXPECT_EQ(result.status, 3);
  EXPECT_EQ(result.out, "");
  EXPECT_THAT(result.err, StartsWith("Error:program 2 (fast.cpp) does not compile:\nfast.cpp:"));
  EXPECT_THAT(result.err, HasSubstr("missing_name"));
  // No scratch directory, no input file: nothing ran.
  EXPECT_EQ(ListDir(dir.path()), before);
}

// A second job on the same sources compiles nothing; a changed source, or
// another compiler, compiles again. The first compiler is a g++ of the
// test's first on PATH, which runs the machine's and logs each compile.
TEST(VeskRunTest, CompiledProgramsAreCachedUntilTheSourceOrCompilerChanges) {
  TempDir cache;
  const ScopedEnv xdg("XDG_CACHE_HOME", cache.path());
  TempDir dir;
  WriteSources(dir);
  const std::vector<std::string> job = {"run", "-g", "gen.cpp", "-s", "brute.cpp", "-p",
                                        "plus.cpp", "-n", "2"};
  const std::string agreed = "trials: 2\nNo difference in 2 trials\n";
  const std::string machines = std::getenv("PATH");
  TempDir tools;
  WriteFile(tools / "g++", "#!/bin/sh\n[ \"$1\" = -v ] || echo >> " + (tools / "compiles") +
                               "\nPATH='" + machines + "' exec g++ \"$@\"\n");
  ASSERT_EQ(::chmod((tools / "g++").c_str(), 0755), 0);
  const auto compiles = [&] { return ReadFile(tools / "compiles").size(); };
  {
    const ScopedEnv path("PATH", tools.path() + ":" + machines);
    ASSERT_EQ(RunVesk(job, dir.path()).out, agreed);
    EXPECT_EQ(ListDir(cache / "vesk-compare").size(), 3u);
    EXPECT_EQ(compiles(), 3u);

    const VeskResult hit = RunVesk(job, dir.path());
    EXPECT_EQ(hit.status, 0);
    EXPECT_EQ(hit.out, agreed);
    EXPECT_EQ(hit.err, "");
    EXPECT_EQ(compiles(), 3u);

    WriteFile(dir / "plus.cpp", "#define ANSWER 2\n" + ReadFile(dir / "plus.cpp"));
    const VeskResult changed = RunVesk(job, dir.path());
    EXPECT_EQ(changed.status, 1);
    EXPECT_EQ(changed.out, "trials: 1\nDifference Data Found!\n");
    EXPECT_EQ(compiles(), 4u);
    EXPECT_EQ(ListDir(cache / "vesk-compare").size(), 4u);
  }
  // The machine's own g++ is another compiler: each source compiles again.
  const VeskResult another = RunVesk(job, dir.path());
  EXPECT_EQ(another.out, "trials: 1\nDifference Data Found!\n");
  EXPECT_EQ(ListDir(cache / "vesk-compare").size(), 7u);

  TempDir noTools;  // a PATH where no compiler or interpreter is found
  const ScopedEnv path("PATH", noTools.path());
  const VeskResult noCompiler = RunVesk(job, dir.path());
  EXPECT_EQ(noCompiler.status, 3);
  EXPECT_EQ(noCompiler.out, "");
  const std::string noGxx = " cannot be compiled: g++ is not installed (apt-get install g++)\n";
  EXPECT_EQ(noCompiler.err,
            "Error:gen.cpp" + noGxx + "Error:brute.cpp" + noGxx + "Error:plus.cpp" + noGxx);
  const VeskResult noPython =
      RunVesk({"run", "-g", "gen.py", "-s", "brute.cpp", "-p", "brute.cpp"}, dir.path());
  EXPECT_EQ(noPython.status, 3);
  EXPECT_EQ(noPython.err,
            "Error:gen.py cannot be started: python3 is not installed (apt-get install "
            "python3)\nError:brute.cpp" +
                noGxx + "Error:brute.cpp" + noGxx);
  EXPECT_THAT(ScratchDirsIn(dir.path()), IsEmpty());
}

TEST(VeskRunTest, InterruptWhileCompilingStopsTheCompilers) {
  TempDir cache;
  const ScopedEnv xdg("XDG_CACHE_HOME", cache.path());
  TempDir dir;
  WriteSources(dir);
  // Every compiler includes a fifo, and waits there until the test lets go.
  ASSERT_EQ(::mkfifo((dir / "stuck.h").c_str(), 0600), 0);
  VeskProcess vesk({"run", "-g", "gen.cpp", "-s", "brute.cpp", "-p", "plus.cpp", "--cxxflags",
                    "-include stuck.h"},
                   dir.path());
  // Opening for writing returns once a compiler has opened it for reading.
  const UniqueFd stuck(::open((dir / "stuck.h").c_str(), O_WRONLY | O_CLOEXEC));
  ASSERT_TRUE(stuck);
  vesk.Signal(SIGINT);
  ASSERT_TRUE(vesk.WaitForExit()) << "the compilers went on after the signal";
  const VeskResult result = vesk.Wait();
  EXPECT_EQ(result.status, 130);
  EXPECT_EQ(result.out, "trials: 0\nAborted\n");
  EXPECT_EQ(result.err, "");
  EXPECT_THAT(ScratchDirsIn(dir.path()), IsEmpty());
  EXPECT_THAT(ListDir(cache / "vesk-compare"), IsEmpty());
  // No compiler is left reading the fifo.
  const auto oldPipe = ::signal(SIGPIPE, SIG_IGN);
  EXPECT_EQ(::write(stuck.get(), "x", 1), -1);
  EXPECT_EQ(errno, EPIPE);
  ::signal(SIGPIPE, oldPipe);
}

#ifdef VESK_DEMO_DIR
TEST(VeskRunTest, DemoFindsItsDifference) {
  TempDir dir;
  for (const char* name : {"Generator.exe", "Standard.exe", "Yourprog.exe"}) {
    std::filesystem::copy_file(std::string(VESK_DEMO_DIR) + "/" + name, dir / name);
  }
  // The defaults name the demo's programs; the bound only keeps a broken
  // demo from running for ever.
  const VeskResult result = RunVesk({"run", "--max-trials", "5000"}, dir.path());
  EXPECT_EQ(result.status, 1);
  EXPECT_THAT(result.out, EndsWith("\nDifference Data Found!\n"));
  EXPECT_EQ(result.err, "");
  EXPECT_THAT(ReadFile(dir / "input.txt"), Not(IsEmpty()));  // the failing case stays
  EXPECT_THAT(ScratchDirsIn(dir.path()), IsEmpty());
}
#endif

#ifdef VESK_EXAMPLES_DIR
// The demo as the README runs it, from its sources.
TEST(VeskRunTest, DemoFromItsSourcesFindsItsDifference) {
  TempDir cache;
  const ScopedEnv xdg("XDG_CACHE_HOME", cache.path());
  TempDir dir;
  const std::string examples = VESK_EXAMPLES_DIR;
  const VeskResult result = RunVesk({"run", "-g", examples + "/generator.cpp", "-s",
                                     examples + "/standard.cpp", "-p", examples + "/yourprog.cpp",
                                     "--max-trials", "5000"},
                                    dir.path());
  EXPECT_EQ(result.status, 1);
  EXPECT_THAT(result.out, EndsWith("\nDifference Data Found!\n"));
  EXPECT_EQ(result.err, "");
  EXPECT_THAT(ReadFile(dir / "input.txt"), Not(IsEmpty()));
  EXPECT_THAT(ScratchDirsIn(dir.path()), IsEmpty());
}
#endif

}  // namespace
}  // namespace vesk::test
