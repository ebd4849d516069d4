// Trials per second of an interactive problem, the guessing game: the
// engine with an interactor (wired straight, and relayed through the tool to
// record transcripts, as with --details), against the same search run as two
// ordinary programs that read the input file and write an answer.
//
//   interaction_bench [TRIALS] [ROUNDS]
//
// Each contender runs ROUNDS times in a fresh directory; the best round
// counts.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/job/headless_host.h"
#include "engine/trial/outcome.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

enum class Mode { kOrdinary, kInteractor, kRelayed };

double RunEngine(Mode mode, const std::string& dir, int trials) {
  vesk::HeadlessHost host(dir);
  vesk::JobRecord& record = host.TheJob().record;
  record.genExe = GUESS_DIR "/guess_gen";
  const std::string program =
      mode == Mode::kOrdinary ? GUESS_DIR "/guess_offline" : GUESS_DIR "/guess_search";
  record.prog1Exe = program;
  record.prog2Exe = program;
  if (mode != Mode::kOrdinary) record.interactorExe = GUESS_DIR "/guess_interactor";
  record.keepAnswers = mode == Mode::kRelayed;
  record.inputName = "input.txt";
  record.outputName = "output.txt";
  record.timeLimitSecs = 1;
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
              {"(c) with an interactor, relayed (--details)", Mode::kRelayed}};
  double best[3] = {0, 0, 0};
  for (int round = 0; round < rounds; ++round) {
    for (int row = 0; row < 3; ++row) {
      const fs::path dir = base / std::to_string(row);
      fs::create_directories(dir);
      best[row] = std::max(best[row], RunEngine(rows[row].mode, dir.string(), trials));
      fs::remove_all(dir);
    }
  }
  fs::remove_all(base);
  std::printf("guessing game, %d trials, best of %d rounds\n", trials, rounds);
  for (int row = 0; row < 3; ++row)
    std::printf("%-46s %8.1f trials/s  (%5.1f %% of (a))\n", rows[row].name, best[row],
                100.0 * best[row] / best[0]);
  return 0;
}
