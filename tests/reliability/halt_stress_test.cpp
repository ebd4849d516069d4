// Halting jobs many times, at random moments, in every state a job can be in.
//
// Each row of the table is one state; each repetition starts a fresh job in a
// fresh directory, brings it to that state (fifo-gated fixture children say
// when they run, statuses and hooks on the host's thread say where the worker
// is), halts it and then checks that
//   - the job ended, with one outcome: "Aborted", or the job's own when the
//     worker got there first;
//   - no child, zombie or grandchild is left, and no descriptor;
//   - the working directory holds only what the interrupted trial had made.
// The time from the halt to the return of the host's loop is recorded and
// printed per state, never asserted: only a generous guard catches a hang.
// Seed the moments with VESK_STRESS_SEED=<n> to repeat a run.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/job/lane_files.h"
#include "engine/trial/outcome.h"
#include "tests/reliability/reliability_support.h"
#include "tests/support/test_support.h"
#include "tests/support/timed_job.h"

namespace vesk {
namespace {

using test::Fixture;
using test::kHangGuard;
using test::TempDir;
using test::TimedJob;

const char* const kStepStatus[] = {"Running Generator", "Running Program 1",
                                   "Running Program 2"};
const char* const kStatuses[] = {"Running Generator", "Running Program 1", "Running Program 2",
                                 "Comparing Difference", "Deleting Temp Files"};

// Lets a hook hold the host's thread until the test thread has done
// something; every wait gives up after the hang guard.
class Baton {
 public:
  // Host's thread: say so, then wait until released.
  void HostWaits() {
    std::unique_lock lock(mutex_);
    hostWaiting_ = true;
    changed_.notify_all();
    changed_.wait_for(lock, kHangGuard, [&] { return released_; });
  }
  bool WaitUntilHostWaits() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kHangGuard, [&] { return hostWaiting_; });
  }
  void Release() {
    {
      std::lock_guard lock(mutex_);
      released_ = true;
    }
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool hostWaiting_ = false;
  bool released_ = false;
};

// One halt: the job, and what the driver of a state expects of its end.
struct Rep {
  Rep(TempDir& dir, TimedJob& job, std::mt19937& rng, Baton& baton,
      test::ImmutableFiles& immutable)
      : dir(dir), job(job), rng(rng), baton(baton), immutable(immutable) {}

  TempDir& dir;
  TimedJob& job;
  std::mt19937& rng;
  Baton& baton;
  test::ImmutableFiles& immutable;
  std::string variant;                        // which moment, for messages
  std::vector<std::string> testFiles;         // the test's own files
  std::vector<UniqueFd> gates;                // write ends kept open until the end
  std::vector<int> grandchildren;             // must be gone afterwards
  std::vector<Outcome> outcomes{Outcome::kAborted};
  std::vector<std::string> answerSuffixes{""};  // each answer is the input + one
  std::optional<std::int32_t> trial;          // TrialCount at the end, when known
  std::optional<std::string> lastStatus;      // last status shown, when known
  std::function<void()> after;                // further checks once ended
  std::int32_t lanes = 1;                     // more: each in a folder in "scratch"

  int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }
  // Picks a moment: up to maxMicros from now.
  void Pause(int maxMicros) {
    std::this_thread::sleep_for(std::chrono::microseconds(Pick(maxMicros + 1)));
  }
  void Programs(const std::string& gen, const std::string& prog1, const std::string& prog2) {
    test::UseFixtures(job.Record(), gen, prog1, prog2);
    variant += gen + "/" + prog1 + "/" + prog2 + " ";
  }
  void Fifo(const std::string& name) {
    ASSERT_TRUE(test::MakeFifo(dir / name));
    testFiles.push_back(name);
  }
  void Lanes(std::int32_t count) {
    lanes = count;
    job.Record().lanes = count;
    ASSERT_EQ(::mkdir((dir / "scratch").c_str(), 0777), 0);
    ASSERT_TRUE(MakeLaneDirs("scratch", count, dir.path(), job.Record().laneDirs));
    variant += std::to_string(count) + " lanes ";
  }
};

// --- The states --------------------------------------------------------------

// "Halt" before "Go!!": no worker ever starts.
void BeforeGo(Rep& rep) {
  rep.Programs("gen", "copy", "copy");
  if (rep.Pick(2) == 0) {
    rep.variant += "halt as the loop starts";
    rep.job.Start(/*go=*/false);
    rep.job.Halt();
  } else {
    rep.variant += "halt queued before the loop ran";
    rep.job.Halt();
    rep.job.Start(/*go=*/false);
  }
  rep.trial = 0;
  rep.after = [&rep] {
    EXPECT_EQ(rep.job.Record().firstWorkerThread.load(), std::thread::id()) << "a worker started";
  };
}

// "Halt" a moment after "Go!!", somewhere in the first trial or two.
void JustAfterGo(Rep& rep) {
  rep.Programs("gen", "copy", "copy");
  rep.job.Start();
  rep.Pause(4000);
  rep.job.Halt();
}

// "Halt" while the generator (role 0), program 1 (1) or program 2 (2) runs,
// in a random trial. The child is gated on a fifo, so the test knows it runs;
// sometimes the gate is let go just before the halt, so that the child is
// finishing as the halt comes. Sometimes the child has a grandchild.
void WhileChildRuns(Rep& rep, int role) {
  const bool grandchild = rep.Pick(4) == 0;
  const int trial = grandchild ? 1 : 1 + rep.Pick(3);
  std::string programs[3] = {"gen", "copy", "copy"};
  const std::string fifo = role == 0 ? "gen.fifo" : "gate.fifo";
  if (grandchild) {
    programs[role] = "grandchild_sleep";
    rep.Fifo("ready.fifo");
    rep.testFiles.push_back("grandchild.pid");
  } else {
    programs[role] = role == 0 ? "gate_gen" : "gate_copy";
    rep.Fifo(fifo);
  }
  rep.Programs(programs[0], programs[1], programs[2]);
  const std::string status = kStepStatus[role];
  rep.job.Start();
  for (int passed = 1; passed < trial; ++passed) {
    ASSERT_TRUE(rep.job.WaitForStatus(status, passed));
    test::OpenGate(rep.dir / fifo);  // the child runs; closing lets it go on
  }
  ASSERT_TRUE(rep.job.WaitForStatus(status, trial));
  rep.variant += "trial " + std::to_string(trial) + ", ";
  if (grandchild) {
    rep.grandchildren.push_back(test::ReadGrandchildPid(rep.dir / "ready.fifo"));
    rep.variant += "child with a grandchild";
    rep.job.Halt();
    rep.trial = 1;
    rep.lastStatus = status;
  } else if (UniqueFd gate = test::OpenGate(rep.dir / fifo); rep.Pick(2) == 0) {
    rep.variant += "child waiting";
    rep.job.Halt();
    rep.gates.push_back(std::move(gate));
    rep.trial = trial;
    rep.lastStatus = status;
  } else {
    rep.variant += "child finishing";
    gate.reset();
    rep.Pause(2000);
    rep.job.Halt();
  }
}

void WhileGeneratorRuns(Rep& rep) { WhileChildRuns(rep, 0); }
void WhileProgram1Runs(Rep& rep) { WhileChildRuns(rep, 1); }
void WhileProgram2Runs(Rep& rep) { WhileChildRuns(rep, 2); }

// "Halt" while the user holds the worker: parked at the gate after some step,
// or held while a child still runs.
void WhileHeld(Rep& rep) {
  switch (rep.Pick(4)) {
    case 0: {
      const int trial = 1 + rep.Pick(3);
      rep.variant += "held from outside after count " + std::to_string(trial) + ", ";
      rep.Programs("gen", "copy", "copy");
      rep.job.Start();
      ASSERT_TRUE(rep.job.WaitForCount(trial));
      rep.job.Host().Hold();
      ASSERT_TRUE(rep.job.Host().TheJob().control.WaitUntilParked(kHangGuard));
      break;
    }
    case 1: {
      const std::string status = kStatuses[rep.Pick(5)];
      const int trial = 1 + rep.Pick(3);
      rep.variant += "held on the host's thread at " + status + ", ";
      rep.Programs("gen", "copy", "copy");
      rep.job.onStatus = [&rep, status, trial](const std::string& shown, int nth) {
        if (shown == status && nth == trial) rep.job.Host().Hold();
      };
      rep.job.Start();
      ASSERT_TRUE(rep.job.WaitForStatus(status, trial));
      ASSERT_TRUE(rep.job.Host().TheJob().control.WaitUntilParked(kHangGuard));
      rep.trial = trial;
      break;
    }
    case 2: {
      rep.variant += "held while program 1 ran, parked after it ended, ";
      rep.Fifo("gate.fifo");
      rep.Programs("gen", "gate_copy", "copy");
      rep.job.Start();
      ASSERT_TRUE(rep.job.WaitForStatus("Running Program 1"));
      UniqueFd gate = test::OpenGate(rep.dir / "gate.fifo");
      rep.job.Host().Hold();
      gate.reset();
      ASSERT_TRUE(rep.job.Host().TheJob().control.WaitUntilParked(kHangGuard));
      rep.trial = 1;
      rep.lastStatus = "Running Program 1";
      break;
    }
    default: {
      rep.variant += "held while program 1 still runs, ";
      rep.Fifo("gate.fifo");
      rep.Programs("gen", "gate_copy", "copy");
      rep.job.Start();
      ASSERT_TRUE(rep.job.WaitForStatus("Running Program 1"));
      rep.gates.push_back(test::OpenGate(rep.dir / "gate.fifo"));
      rep.job.Host().Hold();
      rep.trial = 1;
      rep.lastStatus = "Running Program 1";
      break;
    }
  }
  rep.job.Halt();
}

// Picks a hand-over (the count or one of the statuses) in a random trial and
// runs action on the host's thread while the worker waits for it.
void AtAHandOver(Rep& rep, std::function<void()> action) {
  const int which = rep.Pick(6);
  const int trial = 1 + rep.Pick(3);
  rep.Programs("gen", "copy", "copy");
  if (which == 5) {
    rep.variant += "count " + std::to_string(trial);
    rep.job.onCount = [trial, action](std::int32_t count) {
      if (count == trial) action();
    };
  } else {
    const std::string status = kStatuses[which];
    rep.variant += status + " in trial " + std::to_string(trial);
    rep.job.onStatus = [status, trial, action](const std::string& shown, int nth) {
      if (shown == status && nth == trial) action();
    };
  }
}

// "Halt" on the host's thread, from inside a hand-over the worker waits for.
void HandOverHaltedOnHostThread(Rep& rep) {
  AtAHandOver(rep, [&rep] { rep.job.Halt(); });
  rep.job.Start();
}

// "Halt" from another thread while the host's thread is busy: inside a
// hand-over, or inside a watchdog tick while the child ends and the worker
// queues its next hand-over behind it.
void HandOverHaltedWhileHostBusy(Rep& rep) {
  switch (rep.Pick(3)) {
    case 0:
    case 1: {
      const bool twice = rep.Pick(2) == 0;
      rep.variant += twice ? "two halts, host's and another thread's, at " : "host busy at ";
      AtAHandOver(rep, [&rep, twice] {
        if (twice) rep.job.Halt();
        rep.baton.HostWaits();
      });
      rep.job.Start();
      ASSERT_TRUE(rep.baton.WaitUntilHostWaits());
      rep.job.Halt();
      rep.baton.Release();
      break;
    }
    default: {
      rep.variant += "host busy in a tick while program 1 ends";
      rep.Fifo("gate.fifo");
      rep.Programs("gen", "gate_copy", "copy");
      // Only a tick of program 1's watchdog: the generator may be slow
      // enough to see ticks too.
      auto busyNextTick = std::make_shared<std::atomic<bool>>(false);
      rep.job.onTick = [&rep, busyNextTick](int) {
        if (busyNextTick->exchange(false)) rep.baton.HostWaits();
      };
      rep.job.Start();
      ASSERT_TRUE(rep.job.WaitForStatus("Running Program 1"));
      UniqueFd gate = test::OpenGate(rep.dir / "gate.fifo");
      // Program 1 runs until the gate closes, so its watchdog ticks.
      busyNextTick->store(true);
      ASSERT_TRUE(rep.baton.WaitUntilHostWaits());
      gate.reset();
      rep.Pause(2000);
      rep.job.Halt();
      rep.baton.Release();
      break;
    }
  }
}

bool ImmutableSupportedHere() {
  static const bool supported = [] {
    TempDir probe;
    return test::ImmutableSupported(probe.path());
  }();
  return supported;
}

// "Halt" while the worker retries deleting a renamed answer that cannot go:
// one or both answers are made immutable while the comparison is announced,
// or (where files cannot be made immutable, and at random) the worker's
// thread is refused every deletion.
void WhileDeletionRetried(Rep& rep) {
  rep.Programs("gen", "copy", "copy");
  const bool refuseAll = !ImmutableSupportedHere() || rep.Pick(2) == 0;
  const int which = refuseAll ? -1 : rep.Pick(3);  // first name, second name, both
  if (refuseAll) {
    rep.variant += "every deletion refused, ";
    rep.job.onHostThreadStart = [] {
      EXPECT_TRUE(test::RefuseDeletionsFromThisThreadOn()) << "no seccomp filter";
    };
  }
  rep.job.onStatus = [&rep, which](const std::string& shown, int nth) {
    if (shown != "Comparing Difference" || nth != 1 || which < 0) return;
    const std::vector<std::string> answers = test::ScratchNamesIn(rep.dir.path());
    for (std::size_t i = 0; i < answers.size(); ++i) {
      if (which == 2 || static_cast<int>(i) == which) {
        EXPECT_TRUE(rep.immutable.Add(rep.dir / answers[i])) << "cannot make it immutable";
      }
    }
  };
  const auto showDeleting = rep.job.onStatus;
  switch (rep.Pick(3)) {
    case 0:
      rep.variant += "halt on the host's thread as deletion begins";
      rep.job.onStatus = [&rep, showDeleting](const std::string& shown, int nth) {
        showDeleting(shown, nth);
        if (shown == "Deleting Temp Files") rep.job.Halt();
      };
      rep.job.Start();
      break;
    case 1:
      rep.variant += "held in the deletion loop";
      rep.job.onStatus = [&rep, showDeleting](const std::string& shown, int nth) {
        showDeleting(shown, nth);
        if (shown == "Deleting Temp Files") rep.job.Host().Hold();
      };
      rep.job.Start();
      ASSERT_TRUE(rep.job.WaitForStatus("Deleting Temp Files"));
      ASSERT_TRUE(rep.job.Host().TheJob().control.WaitUntilParked(kHangGuard));
      rep.job.Halt();
      break;
    default:
      rep.variant += "halt after some retries";
      rep.job.Start();
      ASSERT_TRUE(rep.job.WaitForStatus("Deleting Temp Files"));
      rep.Pause(100'000);  // the worker retries every 20 ms meanwhile
      rep.job.Halt();
      break;
  }
  rep.trial = 1;
  rep.lastStatus = "Deleting Temp Files";
  rep.after = [&rep] {
    EXPECT_FALSE(test::ScratchNamesIn(rep.dir.path()).empty()) << "the answer went away";
  };
}

// "Halt" at the moment the worker ends the job itself, with a difference.
void AsTheJobFindsADifference(Rep& rep) {
  rep.Programs("gen", "copy", "differ");
  rep.outcomes = {Outcome::kAborted, Outcome::kDifference};
  rep.answerSuffixes = {"", "x"};
  switch (rep.Pick(4)) {
    case 0: {
      const std::string status = rep.Pick(2) ? "Comparing Difference" : "Deleting Temp Files";
      rep.variant += "halt on the host's thread at " + status;
      rep.job.onStatus = [&rep, status](const std::string& shown, int) {
        if (shown == status) rep.job.Halt();
      };
      rep.job.Start();
      break;
    }
    case 1:
      // The worker has claimed the end before it announces it.
      rep.variant += "halt on the host's thread at Terminating";
      rep.outcomes = {Outcome::kDifference};
      rep.job.onStatus = [&rep](const std::string& shown, int) {
        if (shown == "Terminating") rep.job.Halt();
      };
      rep.job.Start();
      break;
    case 2:
      rep.variant += "halt from another thread around the end";
      rep.job.Start();
      ASSERT_TRUE(rep.job.WaitForStatus("Comparing Difference"));
      rep.Pause(3000);
      rep.job.Halt();
      break;
    default:
      rep.variant += "halt from another thread while Terminating is shown";
      rep.outcomes = {Outcome::kDifference};
      rep.job.onStatus = [&rep](const std::string& shown, int) {
        if (shown == "Terminating") rep.baton.HostWaits();
      };
      rep.job.Start();
      ASSERT_TRUE(rep.baton.WaitUntilHostWaits());
      rep.job.Halt();
      rep.baton.Release();
      break;
  }
}

// "Halt" at the moment the worker ends the job itself, program 1 having left
// no output.
void AsProgram1LeavesNoOutput(Rep& rep) {
  rep.Programs("gen", "silent", "copy");
  rep.outcomes = {Outcome::kAborted, Outcome::kProg1NoOutput};
  if (rep.Pick(2) == 0) {
    rep.variant += "halt on the host's thread as program 1 starts";
    rep.job.onStatus = [&rep](const std::string& shown, int) {
      if (shown == "Running Program 1") rep.job.Halt();
    };
    rep.job.Start();
  } else {
    rep.variant += "halt from another thread after program 1 started";
    rep.job.Start();
    ASSERT_TRUE(rep.job.WaitForStatus("Running Program 1"));
    rep.Pause(8000);
    rep.job.Halt();
  }
}

// "Halt" from a watchdog tick around the one that finds program 2 over its
// limit (two spinning threads use a second of CPU time in about half a
// second, some ten ticks).
void AsProgram2RunsOutOfTime(Rep& rep) {
  rep.Programs("gen", "copy", "spin_threads");
  rep.outcomes = {Outcome::kAborted, Outcome::kProg2TimeLimit};
  const int haltTick = 4 + rep.Pick(9);
  rep.variant += "halt in tick " + std::to_string(haltTick);
  rep.job.onTick = [&rep, haltTick](int tick) {
    if (tick == haltTick) rep.job.Halt();
  };
  rep.job.Start();
}

// --- The table ---------------------------------------------------------------

struct Row {
  const char* name;
  int halts;
  void (*drive)(Rep&);
};

void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

// --- Two lanes -----------------------------------------------------------------

// Agreeing lanes, halted at any moment of any step once they run.
void TwoLanesRunning(Rep& rep) {
  rep.Programs("gen", "copy", "copy");
  rep.Lanes(2);
  rep.job.Start();
  ASSERT_TRUE(rep.job.WaitForCount(1 + rep.Pick(4)));
  rep.Pause(3000);
  rep.job.Halt();
}

// Both lanes held at their gates (or on the way there), then halted.
void TwoLanesHeld(Rep& rep) {
  rep.Programs("gen", "copy", "copy");
  rep.Lanes(2);
  rep.job.Start();
  ASSERT_TRUE(rep.job.WaitForCount(2));
  rep.job.Host().Hold();
  if (rep.Pick(2) == 0) {
    ASSERT_TRUE(rep.job.Host().TheJob().control.WaitUntilParked(kHangGuard, 2));
    rep.variant += "both parked";
  } else {
    rep.Pause(2000);
    rep.variant += "on their way to the gate";
  }
  rep.job.Halt();
}

// Both lanes wait on a program that sleeps without using CPU time.
void TwoLanesChildrenAsleep(Rep& rep) {
  rep.Programs("gen", "sleep", "copy");
  rep.Lanes(2);
  rep.job.Start();
  ASSERT_TRUE(rep.job.WaitForStatus("Running Program 1", 2));
  rep.Pause(2000);
  rep.job.Halt();
}

// A lane finds a difference as the halt comes: one of the two ends wins.
void TwoLanesAsADifferenceIsFound(Rep& rep) {
  rep.Programs("gen", "copy", "differ");
  rep.Lanes(2);
  rep.outcomes = {Outcome::kAborted, Outcome::kDifference};
  rep.job.Start();
  rep.Pause(20000);
  rep.job.Halt();
}

unsigned StressSeed() {
  static const unsigned seed = [] {
    if (const char* given = std::getenv("VESK_STRESS_SEED")) return unsigned(std::stoul(given));
    return unsigned(std::random_device{}());
  }();
  return seed;
}

struct Figures {
  int halts = 0;
  int endedFirst = 0;  // the job had ended before the halt was called
  int ownOutcome = 0;  // the worker's own end won over the halt
  std::chrono::microseconds longest{0};
  std::chrono::microseconds total{0};
};

class HaltStressTest : public ::testing::TestWithParam<Row> {
 protected:
  void HaltOnce(std::mt19937& rng, Figures& figures);
};

void HaltStressTest::HaltOnce(std::mt19937& rng, Figures& figures) {
  TempDir dir;
  const int descriptorsBefore = test::OpenDescriptorCount();
  {
    Baton baton;
    test::ImmutableFiles immutable;
    TimedJob job(dir.path());
    Rep rep{dir, job, rng, baton, immutable};
    GetParam().drive(rep);
    SCOPED_TRACE(rep.variant);
    // A driver that failed half-way may not have halted: halt, so that its
    // failure is reported rather than a hang.
    if (HasFatalFailure()) {
      rep.baton.Release();
      job.Halt();
    }
    if (!job.WaitForEnd()) {
      std::string shown;
      for (const std::string& status : job.Statuses()) shown += status + " | ";
      std::fprintf(stderr, "HANG: no end within %lld s after a halt (%s); shown: %s\n",
                   static_cast<long long>(kHangGuard.count()), rep.variant.c_str(),
                   shown.c_str());
      std::fflush(stdout);
      std::abort();  // a deadlocked job cannot be cleaned up; fail loudly
    }
    rep.gates.clear();
    // A job that ended by itself before its halt came is halted all the
    // same: a halt after the end must do nothing.
    if (!job.Halted()) job.Halt();

    const Outcome outcome = job.FinalOutcome();
    EXPECT_NE(std::find(rep.outcomes.begin(), rep.outcomes.end(), outcome), rep.outcomes.end())
        << "outcome " << outcome << " (" << OutcomeMessage(outcome) << ")";
    EXPECT_EQ(job.Record().outcome.load(), outcome) << "the outcome changed after the end";
    if (rep.trial) {
      EXPECT_EQ(job.Record().trialCount.load(), *rep.trial);
    }
    if (rep.lastStatus) {
      EXPECT_EQ(job.LastStatus(), *rep.lastStatus);
    }
    EXPECT_TRUE(test::NoChildProcesses()) << "a child or a zombie was left";
    for (const int pid : rep.grandchildren) {
      EXPECT_TRUE(test::WaitUntilGone(pid, static_cast<int>(kHangGuard.count() * 1000)))
          << "grandchild " << pid << " outlived the job";
    }

    if (rep.lanes > 1) {
      // The lanes' folders go with everything in them; the working directory
      // keeps the failing input after a lane's own end, and nothing after a
      // halt.
      TearDownLaneDirs(job.Record(), dir.path());
      EXPECT_TRUE(test::ListDir(dir / "scratch").empty());
      const test::Leftovers left = test::LeftoversIn(dir.path(), rep.testFiles);
      EXPECT_EQ(left.input, outcome != Outcome::kAborted);
      EXPECT_FALSE(left.output);
      EXPECT_TRUE(left.answers.empty());
      EXPECT_EQ(left.others, std::vector<std::string>{"scratch"});
    } else {
      std::vector<std::string> answers;
      const std::string input = test::ReadFile(dir / "input.txt");
      for (const std::string& suffix : rep.answerSuffixes) answers.push_back(input + suffix);
      const std::string wrong =
          test::CheckLeftovers(test::LeftoversIn(dir.path(), rep.testFiles), job.LastStatus(),
                               outcome, dir.path(), answers);
      EXPECT_TRUE(wrong.empty()) << wrong << " after " << job.LastStatus() << ", files: "
                                 << ::testing::PrintToString(test::ListDir(dir.path()));
    }
    if (rep.after) rep.after();

    ++figures.halts;
    if (outcome != Outcome::kAborted) ++figures.ownOutcome;
    if (const auto took = job.HaltToEnd()) {
      const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(*took);
      figures.longest = std::max(figures.longest, micros);
      figures.total += micros;
    } else {
      ++figures.endedFirst;
    }
  }
  EXPECT_EQ(test::OpenDescriptorCount(), descriptorsBefore) << "a descriptor was left open";
}

TEST_P(HaltStressTest, EndsOnceAndLeavesNothingBehind) {
  const Row& row = GetParam();
  std::seed_seq seq{StressSeed(), unsigned(std::hash<std::string>{}(row.name))};
  std::mt19937 rng(seq);
  Figures figures;
  for (int i = 0; i < row.halts && !HasFailure(); ++i) {
    SCOPED_TRACE("halt " + std::to_string(i + 1) + ", VESK_STRESS_SEED=" +
                 std::to_string(StressSeed()));
    HaltOnce(rng, figures);
  }
  const int timed = figures.halts - figures.endedFirst;
  std::printf("halt-stress %-28s halts %3d  longest %7.3f ms  mean %7.3f ms  own outcome %2d  "
              "ended before the halt %2d  (seed %u)\n",
              row.name, figures.halts, figures.longest.count() / 1000.0,
              timed > 0 ? figures.total.count() / 1000.0 / timed : 0.0, figures.ownOutcome,
              figures.endedFirst, StressSeed());
  std::fflush(stdout);
}

INSTANTIATE_TEST_SUITE_P(
    States, HaltStressTest,
    ::testing::Values(Row{"BeforeGo", 10, BeforeGo}, Row{"JustAfterGo", 15, JustAfterGo},
                      Row{"WhileGeneratorRuns", 15, WhileGeneratorRuns},
                      Row{"WhileProgram1Runs", 15, WhileProgram1Runs},
                      Row{"WhileProgram2Runs", 15, WhileProgram2Runs},
                      Row{"WhileHeld", 20, WhileHeld},
                      Row{"HandOverHaltedOnHostThread", 20, HandOverHaltedOnHostThread},
                      Row{"HandOverHaltedWhileHostBusy", 20, HandOverHaltedWhileHostBusy},
                      Row{"WhileDeletionRetried", 12, WhileDeletionRetried},
                      Row{"AsTheJobFindsADifference", 20, AsTheJobFindsADifference},
                      Row{"AsProgram1LeavesNoOutput", 12, AsProgram1LeavesNoOutput},
                      Row{"AsProgram2RunsOutOfTime", 3, AsProgram2RunsOutOfTime},
                      Row{"TwoLanesRunning", 20, TwoLanesRunning},
                      Row{"TwoLanesHeld", 15, TwoLanesHeld},
                      Row{"TwoLanesChildrenAsleep", 10, TwoLanesChildrenAsleep},
                      Row{"TwoLanesAsADifferenceIsFound", 20, TwoLanesAsADifferenceIsFound}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vesk
