// Trials per second of an interactive problem, the guessing game: the
// engine with an interactor (wired straight, and relayed through the tool to
// record transcripts, as with --details), against the same search run as two
// ordinary programs that read the input file and write an answer.
//
//   interaction_bench [TRIALS] [ROUNDS]
//
// And (d), the floor: the same conversations by a bare loop that only spawns,
// wires and waits, with nothing around it (no watchdog, no limits, no
// groups); (e), (b) without the lanes' cgroups, which shows what the
// program's group and the interactor's cost a conversation.
//
// Each contender runs ROUNDS times in a fresh directory; the best round
// counts.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "engine/job/headless_host.h"
#include "engine/trial/outcome.h"

// Prints a table of the best trial rates, each also as a percentage of the file-based row. main
// gives every row a new directory in each round and passes it to RunEngine, which fills a job
// record and times the engine, or to RunBareLoop, which builds the same pipes by hand through
// Spawn and Wait. Both return trials per second, and both end the process when a run goes wrong,
// so no rate from a broken run reaches the table.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

enum class Mode { kOrdinary, kInteractor, kRelayed, kNoGroups };

double RunEngine(Mode mode, const std::string& dir, int trials) {
  vesk::HeadlessHost host(dir);
  vesk::JobRecord& record = host.TheJob().record;
  record.programs[vesk::Role::kGenerator].copy = GUESS_DIR "/guess_gen";
  const std::string program =
      mode == Mode::kOrdinary ? GUESS_DIR "/guess_offline" : GUESS_DIR "/guess_search";
  record.programs[vesk::Role::kProgram1].copy = program;
  record.programs[vesk::Role::kProgram2].copy = program;
  if (mode != Mode::kOrdinary)
    record.programs[vesk::Role::kInteractor].copy = GUESS_DIR "/guess_interactor";
  record.keepAnswers = mode == Mode::kRelayed;
  record.useGroups = mode != Mode::kNoGroups;
  record.inputName = "input.txt";
  record.outputName = "output.txt";
  record.limits.cpuMillis = 1000;
  record.maxTrials = trials;
  const auto start = Clock::now();
  host.Go();
  const vesk::Outcome outcome = host.Run();
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  if (!record.trialBoundReached || record.finishedTrials != trials) {
    std::fprintf(stderr, "engine run ended early: %s after %d trials\n",
                 std::string(vesk::OutcomeMessage(outcome)).c_str(), record.finishedTrials.load());
    std::exit(1);
  }
  return trials / elapsed;
}

// A negative in or out leaves that stream inherited. The change of directory happens in the child
// before the exec, so relative file arguments resolve inside dir.
pid_t Spawn(const std::vector<std::string>& args, const std::string& dir, int in, int out) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  if (in >= 0) posix_spawn_file_actions_adddup2(&actions, in, 0);
  if (out >= 0) posix_spawn_file_actions_adddup2(&actions, out, 1);
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) std::exit(1);
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Returns the raw wait status, which is 0 only for a normal exit with code 0; a signal also gives
// a nonzero value.
int Wait(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

double RunBareLoop(const std::string& dir, int trials) {
  const auto start = Clock::now();
  for (int i = 0; i < trials; ++i) {
    Wait(Spawn({GUESS_DIR "/guess_gen"}, dir, -1, -1));
    // One generated input serves two conversations, matching the two programs of an engine trial.
    for (int program = 0; program < 2; ++program) {
      int toProgram[2], fromProgram[2];
      // Close-on-exec keeps stray pipe ends out of the children; the copies dup2 makes on 0 and 1
      // stay open.
      if (pipe2(toProgram, O_CLOEXEC) != 0 || pipe2(fromProgram, O_CLOEXEC) != 0) std::exit(1);
      const pid_t interactor = Spawn({GUESS_DIR "/guess_interactor", "input.txt", "result.txt"},
                                     dir, fromProgram[0], toProgram[1]);
      const pid_t search = Spawn({GUESS_DIR "/guess_search"}, dir, toProgram[0], fromProgram[1]);
      // The parent must drop its copies before waiting: otherwise a child whose partner has exited
      // would never see end of file, and the wait could hang.
      for (int fd : {toProgram[0], toProgram[1], fromProgram[0], fromProgram[1]}) close(fd);
      Wait(search);
      // The interactor exits with 0 only once the number is found, so this also checks the search.
      if (Wait(interactor) != 0) std::exit(1);
    }
  }
  return trials / std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  const int trials = argc > 1 ? std::atoi(argv[1]) : 300;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
  const fs::path base =
      fs::temp_directory_path() / ("interaction_bench." + std::to_string(getpid()));
  const struct {
    const char* name;
    Mode mode;
  } rows[] = {{"(a) two ordinary programs (files)", Mode::kOrdinary},
              {"(b) with an interactor, wired straight", Mode::kInteractor},
              {"(c) with an interactor, relayed (--details)", Mode::kRelayed},
              {"(d) bare loop of (b), nothing around it", Mode::kInteractor},
              {"(e) (b) without cgroups", Mode::kNoGroups}};
  constexpr int kRows = static_cast<int>(std::size(rows));
  double best[kRows] = {};
  for (int round = 0; round < rounds; ++round) {
    for (int row = 0; row < kRows; ++row) {
      const fs::path dir = base / std::to_string(row);
      fs::create_directories(dir);
      const double rate = row == 3 ? RunBareLoop(dir.string(), trials)
                                   : RunEngine(rows[row].mode, dir.string(), trials);
      best[row] = std::max(best[row], rate);
      fs::remove_all(dir);
    }
  }
  fs::remove_all(base);
  std::printf("guessing game, %d trials, best of %d rounds\n", trials, rounds);
  for (int row = 0; row < kRows; ++row)
    std::printf("%-46s %8.1f trials/s  (%5.1f %% of (a))\n", rows[row].name, best[row],
                100.0 * best[row] / best[0]);
  return 0;
}
