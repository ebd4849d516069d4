// Trials per second: the engine with its headless host, with one lane and
// with two, against the same work done by a bare loop (the physical limit
// here), two bare loops side by side, and the classic shell loop; and the
// engine with a memory limit, and without cgroups to count its children.
//
//   trial_bench [TRIALS] [ROUNDS]
//   trial_bench --only a|b|d|f TRIALS
//
// All of them run the same three tiny programs (which always agree) in a
// fresh directory, and each trial renames the two answers aside, compares
// them and deletes them. Each contender runs ROUNDS times; the best round
// counts.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "engine/compare/compare_outputs.h"
#include "engine/job/headless_host.h"
#include "engine/setup/job_options.h"
#include "engine/trial/outcome.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

struct Programs {
  std::string gen = TINY_DIR "/tiny_gen";
  std::string copy = TINY_DIR "/tiny_copy";
  bool stdio = false;  // the two above read and print standard streams
};

// The same programs with standard streams, for a job with stdio.
Programs StdioPrograms() {
  return {TINY_DIR "/tiny_print_gen", TINY_DIR "/tiny_cat", true};
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double CpuSecondsOf(int who) {
  rusage usage{};
  getrusage(who, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// (a), (d) The engine, hosted headless, with its trial bound set to TRIALS.
// memoryMiB > 0: (g) the same with a memory limit, enforced as this machine
// allows. groups false: (h) the same with no cgroup, each child counted on
// its own.
double RunEngine(const Programs& programs, const std::string& dir, int trials, int lanes,
                 double& toolCpu, std::int64_t memoryMiB = 0,
                 vesk::MemoryEnforcement* enforced = nullptr, bool groups = true,
                 vesk::GroupKind* counted = nullptr) {
  vesk::HeadlessHost host(dir);
  host.awaitDisplayUpdates = false;  // as vesk run hosts it
  vesk::JobRecord& record = host.TheJob().record;
  record.programs[vesk::Role::kGenerator].copy = programs.gen;
  record.programs[vesk::Role::kProgram1].copy = programs.copy;
  record.programs[vesk::Role::kProgram2].copy = programs.copy;
  record.inputName = "input.txt";
  record.outputName = "output.txt";
  record.limits.cpuMillis = 1000;
  record.maxTrials = trials;
  record.lanes = lanes;
  record.stdio = programs.stdio;
  // As vesk run --stdio has it: every child of the job then takes the output
  // limit as its file-size bound.
  record.limits.outputMiB = programs.stdio ? vesk::kStdioOutputLimitMiB : 0;
  record.limits.memoryMiB = memoryMiB;
  record.useGroups = groups;
  if (lanes > 1) {
    for (int lane = 0; lane < lanes; ++lane) {
      record.laneDirs.push_back("lane-" + std::to_string(lane + 1));
      mkdir((dir + "/" + record.laneDirs.back()).c_str(), 0777);
    }
  }
  const double cpuBefore = CpuSecondsOf(RUSAGE_SELF);
  const auto start = Clock::now();
  host.Go();
  const vesk::Outcome outcome = host.Run();
  const double elapsed = Seconds(Clock::now() - start);
  toolCpu = CpuSecondsOf(RUSAGE_SELF) - cpuBefore;
  if (enforced != nullptr) *enforced = record.memoryEnforced;
  if (counted != nullptr) *counted = record.cpuCounted;
  for (const std::string& lane : record.laneDirs) fs::remove_all(dir + "/" + lane);
  if (!record.trialBoundReached || record.finishedTrials != trials) {
    std::fprintf(stderr, "engine run ended early: %s after %d trials\n",
                 std::string(vesk::OutcomeMessage(outcome)).c_str(),
                 record.finishedTrials.load());
    std::exit(1);
  }
  return trials / elapsed;
}

void SpawnAndWait(const std::string& path, const std::string& dir) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
  pid_t pid;
  if (posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, environ) != 0) std::exit(1);
  posix_spawn_file_actions_destroy(&actions);
  int status;
  waitpid(pid, &status, 0);
}

// (b) The same work with nothing around it: no watchdog, no hand-overs.
double RunBareLoop(const Programs& programs, const std::string& dir, int trials,
                   double& toolCpu) {
  const double cpuBefore = CpuSecondsOf(RUSAGE_SELF);
  const std::string output = dir + "/output.txt", first = dir + "/0000001",
                    second = dir + "/0000002";
  const auto start = Clock::now();
  for (int i = 0; i < trials; ++i) {
    SpawnAndWait(programs.gen, dir);
    SpawnAndWait(programs.copy, dir);
    std::rename(output.c_str(), first.c_str());
    SpawnAndWait(programs.copy, dir);
    std::rename(output.c_str(), second.c_str());
    if (vesk::CompareOutputs(first, second, false) != vesk::CompareResult::kSame) std::exit(1);
    std::remove(first.c_str());
    std::remove(second.c_str());
  }
  const double elapsed = Seconds(Clock::now() - start);
  toolCpu = CpuSecondsOf(RUSAGE_SELF) - cpuBefore;
  return trials / elapsed;
}

// (e) Two bare loops side by side, each in a folder of its own, sharing the
// trials: what two lanes could reach at best.
double RunTwoBareLoops(const Programs& programs, const std::string& dir, int trials) {
  const std::string dirs[2] = {dir + "/bare-1", dir + "/bare-2"};
  for (const std::string& d : dirs) mkdir(d.c_str(), 0777);
  double unused[2];
  const auto start = Clock::now();
  std::thread second([&] { RunBareLoop(programs, dirs[1], trials / 2, unused[1]); });
  RunBareLoop(programs, dirs[0], trials - trials / 2, unused[0]);
  second.join();
  const double elapsed = Seconds(Clock::now() - start);
  for (const std::string& d : dirs) fs::remove_all(d);
  return trials / elapsed;
}

// (c) The loop people write by hand.
double RunShellLoop(const Programs& programs, const std::string& dir, int trials) {
  const std::string script =
      "cd '" + dir + "' && for ((i = 0; i < " + std::to_string(trials) + "; i++)); do '" +
      programs.gen + "'; '" + programs.copy + "'; mv output.txt a; '" + programs.copy +
      "'; mv output.txt b; cmp -s a b || exit 1; rm a b; done";
  char* argv[] = {const_cast<char*>("bash"), const_cast<char*>("-c"),
                  const_cast<char*>(script.c_str()), nullptr};
  const auto start = Clock::now();
  pid_t pid;
  if (posix_spawnp(&pid, "bash", nullptr, nullptr, argv, environ) != 0) std::exit(1);
  int status;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::exit(1);
  return trials / Seconds(Clock::now() - start);
}

}  // namespace

// trial_bench --only a|b|d|f TRIALS: one contender once, for a tracer to count
// what it does (bench/syscalls.sh).
int RunOnly(char contender, int trials, const std::string& dir) {
  double cpu = 0, rate = 0;
  switch (contender) {
    case 'a': rate = RunEngine(Programs(), dir, trials, 1, cpu); break;
    case 'b': rate = RunBareLoop(Programs(), dir, trials, cpu); break;
    case 'd': rate = RunEngine(Programs(), dir, trials, 2, cpu); break;
    case 'f': rate = RunEngine(StdioPrograms(), dir, trials, 1, cpu); break;
    default: std::fprintf(stderr, "--only takes a, b, d or f\n"); return 2;
  }
  std::printf("(%c) %.1f trials/s\n", contender, rate);
  return 0;
}

int main(int argc, char** argv) {
  char pattern[] = "/tmp/vesk-trial-bench-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 1;
  const std::string dir = pattern;
  if (argc > 3 && std::string(argv[1]) == "--only") {
    const int status = RunOnly(argv[2][0], std::atoi(argv[3]), dir);
    fs::remove_all(dir);
    return status;
  }
  const int trials = argc > 1 ? std::atoi(argv[1]) : 1000;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
  const Programs programs;

  double engine = 0, lanes2 = 0, stdio = 0, bare = 0, bare2 = 0, shell = 0, toolCpu = 0,
         bareCpu = 0, memory = 0, memoryCpu = 0, ungrouped = 0, ungroupedCpu = 0;
  vesk::MemoryEnforcement enforced = vesk::MemoryEnforcement::kAuto;
  vesk::GroupKind counted = vesk::GroupKind::kNone;
  for (int round = 0; round < rounds; ++round) {
    double cpu = 0;
    const double rate = RunEngine(programs, dir, trials, 1, cpu, 0, nullptr, true, &counted);
    if (rate > engine) {
      engine = rate;
      toolCpu = cpu;
    }
    lanes2 = std::max(lanes2, RunEngine(programs, dir, trials, 2, cpu));
    stdio = std::max(stdio, RunEngine(StdioPrograms(), dir, trials, 1, cpu));
    const double memoryRate = RunEngine(programs, dir, trials, 1, cpu, 256, &enforced);
    if (memoryRate > memory) {
      memory = memoryRate;
      memoryCpu = cpu;
    }
    const double ungroupedRate = RunEngine(programs, dir, trials, 1, cpu, 0, nullptr, false);
    if (ungroupedRate > ungrouped) {
      ungrouped = ungroupedRate;
      ungroupedCpu = cpu;
    }
    const double bareRate = RunBareLoop(programs, dir, trials, cpu);
    if (bareRate > bare) {
      bare = bareRate;
      bareCpu = cpu;
    }
    bare2 = std::max(bare2, RunTwoBareLoops(programs, dir, trials));
    shell = std::max(shell, RunShellLoop(programs, dir, trials));
  }
  fs::remove_all(dir);

  std::printf("trials per run: %d, rounds: %d (best round counts), cores: %u\n", trials, rounds,
              std::thread::hardware_concurrency());
  std::printf("(a) engine, headless host : %8.1f trials/s\n", engine);
  std::printf("(b) bare spawn loop       : %8.1f trials/s\n", bare);
  std::printf("(c) shell loop            : %8.1f trials/s\n", shell);
  std::printf("(d) engine, 2 lanes       : %8.1f trials/s\n", lanes2);
  std::printf("(e) 2 bare loops at once  : %8.1f trials/s\n", bare2);
  std::printf("(f) engine, --stdio      : %8.1f trials/s (output limit %lld MiB)\n", stdio,
              static_cast<long long>(vesk::kStdioOutputLimitMiB));
  std::printf("(g) engine, memory limit : %8.1f trials/s (--memory 256, by %s)\n", memory,
              vesk::EnforcementName(enforced));
  std::printf("(h) engine, no cgroups   : %8.1f trials/s ((a) counts CPU time by %s)\n",
              ungrouped, vesk::GroupKindName(counted));
  std::printf("(a)/(b) = %.3f   (target >= 0.97)\n", engine / bare);
  std::printf("(a)/(c) = %.2fx  (target >= 2.5)\n", engine / shell);
  std::printf("(d)/(b) = %.2fx  (target >= 1.6)\n", lanes2 / bare);
  std::printf("(e)/(b) = %.2fx  (the most two lanes could give)\n", bare2 / bare);
  std::printf("(d)/(e) = %.3f   (target >= 0.95)\n", lanes2 / bare2);
  std::printf("(f)/(a) = %.3f   (target >= 0.97)\n", stdio / engine);
  std::printf("(g)/(a) = %.3f   (target >= 0.95)\n", memory / engine);
  std::printf("(a)/(h) = %.3f   (the cost of counting by cgroups)\n", engine / ungrouped);
  std::printf("tool's own CPU per trial: (a) %.0f us, (b) %.0f us, (g) %.0f us, (h) %.0f us\n",
              toolCpu / trials * 1e6, bareCpu / trials * 1e6, memoryCpu / trials * 1e6,
              ungroupedCpu / trials * 1e6);
  std::printf("(a) CPU / (b) CPU = %.2f  (target <= 1.15)\n", toolCpu / bareCpu);
  return 0;
}
