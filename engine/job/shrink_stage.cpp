#include "engine/job/shrink_stage.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "engine/base/file_ops.h"
#include "engine/base/whole_files.h"
#include "engine/job/job_record.h"
#include "engine/process/spawn_options.h"
#include "engine/shrink/input_shrinker.h"
#include "engine/trial/job_control.h"

namespace vesk {
namespace {

// Candidates' trials show no steps: the search shows its sizes instead.
class CandidateHost final : public TrialHost {
 public:
  CandidateHost(const JobControl& control, const std::function<void()>& armWatchdog)
      : control_(control), armWatchdog_(armWatchdog) {}
  bool ShowStatus(const char*) override { return !control_.Stopped(); }
  void ArmWatchdog() override {
    if (armWatchdog_) armWatchdog_();
  }

 private:
  const JobControl& control_;
  const std::function<void()>& armWatchdog_;
};

// The renamed answers a trial left on disk (kept ones, or program 1's when
// program 2 failed), named as the tool reaches them. Taken right after the
// trial, before another could reuse a name.
std::vector<std::string> AnswersLeft(const TrialResult& trial, const std::string& directory) {
  std::vector<std::string> left;
  for (const std::string* name :
       {&trial.answer1, &trial.answer2, &trial.transcript1, &trial.transcript2}) {
    if (!name->empty() && IsRegularFile(ResolvePath(directory, *name)))
      left.push_back(ResolvePath(directory, *name));
  }
  return left;
}

void RemoveAll(const std::vector<std::string>& paths) {
  for (const std::string& path : paths) std::remove(path.c_str());
}

// Stops a control when a deadline comes, unless it goes first: the search's
// time runs out even while a candidate runs (a validator or a program that
// waits for ever), whose children the stop ends at once.
class StopAtDeadline {
 public:
  StopAtDeadline(JobControl& control, std::chrono::steady_clock::time_point deadline)
      : thread_([this, &control, deadline] {
          std::unique_lock lock(mutex_);
          if (!changed_.wait_until(lock, deadline, [this] { return done_; })) control.Stop();
        }) {}
  ~StopAtDeadline() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  StopAtDeadline(const StopAtDeadline&) = delete;
  StopAtDeadline& operator=(const StopAtDeadline&) = delete;

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool done_ = false;
  std::thread thread_;  // last: it uses the members above
};

// The folder of the tool's where the failing lane's candidates run, made
// with the folders the input and output names lead through, and removed
// with what it holds when the search is over. Throws when it cannot be
// made: no candidate could run.
class FolderOfCandidates {
 public:
  explicit FolderOfCandidates(const TrialSetup& setup) : path_(setup.directory) {
    std::error_code error;
    std::filesystem::create_directories(path_, error);
    for (const std::string* name : {&setup.inputName, &setup.outputName}) {
      const std::filesystem::path parent = std::filesystem::path(*name).parent_path();
      if (!error && !parent.empty())
        std::filesystem::create_directories(std::filesystem::path(path_) / parent, error);
    }
    if (error) {
      Remove();
      throw std::runtime_error("the folder for its candidates could not be made: " +
                               error.message());
    }
  }
  ~FolderOfCandidates() { Remove(); }
  FolderOfCandidates(const FolderOfCandidates&) = delete;
  FolderOfCandidates& operator=(const FolderOfCandidates&) = delete;

 private:
  void Remove() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::string path_;
};

bool SoundRun(const ProgramRun& run) {
  return run.ran && run.startError == 0 && !run.overLimit && !run.overMemory && !run.overWall &&
         run.exit.exited &&
         run.exit.exitStatus == 0;
}

}  // namespace

bool ShrinkApplies(const JobRecord& record, Outcome outcome) {
  return record.shrink.enabled &&
         (outcome == Outcome::kDifference || outcome == Outcome::kProg2TimeLimit ||
          outcome == Outcome::kProg2NoOutput || outcome == Outcome::kProg2MemoryLimit ||
          outcome == Outcome::kProg2WallTime || outcome == Outcome::kProg2RuntimeError ||
          outcome == Outcome::kProg2Idleness || outcome == Outcome::kProg2OutputLimit);
}

bool FailsTheSameWay(const TrialResult& candidate, const TrialResult& original) {
  return !candidate.stopped && candidate.failure != Failure::kNone &&
         candidate.failedPart == original.failedPart && candidate.failure == original.failure &&
         SoundRun(candidate.program1);
}

namespace {

// What the search has changed so far, for undoing it should the tool fail
// on the way.
struct SearchState {
  std::string original;       // the failing input, once read
  bool originalKept = false;  // written as InputName.orig
  bool improved = false;      // a smaller input failed: the failing trial's kept answers are gone
  std::vector<std::string> bestLeft;  // the best candidate's answers on disk
};

// Ends the control's following of the search's own control, however the
// search ends.
class Following {
 public:
  Following(JobControl& leader, JobControl& follower) : leader_(leader) {
    leader_.SetFollower(&follower);
  }
  ~Following() { leader_.SetFollower(nullptr); }
  Following(const Following&) = delete;
  Following& operator=(const Following&) = delete;

 private:
  JobControl& leader_;
};

TrialResult Search(const ShrinkLane& lane, const TrialResult& failing, SearchState& state);

}  // namespace

TrialResult ShrinkFailingInput(const ShrinkLane& lane, const TrialResult& failing) {
  SearchState state;
  try {
    return Search(lane, failing, state);
  } catch (const std::exception& e) {
    // The tool failed (an input too large to hold, mostly): the failing
    // input and its trial stand as they were found, and the job ends on them.
    JobRecord& record = lane.record;
    const std::string inputPath = ResolvePath(lane.setup.directory, record.inputName);
    if (state.originalKept) {
      WriteWholeFile(inputPath, state.original, lane.setup.scratchDirectory);
      std::remove(ResolvePath(lane.workingDirectory, record.inputName + ".orig").c_str());
    }
    TrialResult kept = failing;
    if (state.improved) {
      RemoveAll(state.bestLeft);
      kept.answersKept = false;
    }
    record.shrinking.failure = e.what();
    record.shrinking.active = false;
    record.shrinking.done = false;
    return kept;
  }
}

namespace {

TrialResult Search(const ShrinkLane& lane, const TrialResult& failing, SearchState& state) {
  JobRecord& record = lane.record;
  ShrinkProgress& progress = record.shrinking;
  const std::string inputPath = ResolvePath(lane.setup.directory, record.inputName);
  std::string& original = state.original;
  if (!ReadWholeFile(inputPath, original) ||
      !WriteWholeFile(ResolvePath(lane.workingDirectory, record.inputName + ".orig"), original,
                      lane.setup.scratchDirectory))
    return failing;
  state.originalKept = true;

  progress.bytesBefore = progress.bytesNow = static_cast<std::int64_t>(original.size());
  progress.tokensBefore = progress.tokensNow = static_cast<std::int64_t>(CountTokens(original));
  progress.candidates = 0;
  progress.active = true;
  if (lane.showProgress) lane.showProgress();

  // The job's end is claimed, so its own gate lets nothing through: the
  // candidates pass a control of their own that follows the job's.
  JobControl control;
  const Following following(lane.control, control);
  CandidateHost host(control, lane.armWatchdog);
  // The lane's setup holds the job's validator, if any: a candidate counts
  // only when it accepts it.
  TrialSetup setup = lane.setup;
  setup.inputGiven = true;
  // What the candidates' programs and the validator say on standard error
  // (a traceback for each candidate rejected, say) would bury the terminal:
  // the failing trial has said its piece already.
  setup.error = kNullDevice;

  // The lanes candidates run in: the failing one first, in a folder of the
  // tool's when it has one to run them in.
  std::vector<CandidateLane> lanes = {{&lane.watched, setup}};
  std::optional<FolderOfCandidates> folder;
  if (lane.candidateFolder) {
    folder.emplace(*lane.candidateFolder);
    lanes.front().setup = *lane.candidateFolder;
  }
  for (const CandidateLane& other : lane.others) lanes.push_back(other);
  for (CandidateLane& each : lanes) {
    each.setup.inputGiven = true;
    each.setup.error = kNullDevice;
  }

  TrialResult best = failing;
  std::string validatorError;
  std::string bestDirectory = setup.directory;
  std::vector<std::string>& bestLeft = state.bestLeft;
  bestLeft = AnswersLeft(failing, setup.directory);
  const CandidateJudge judge = [&](const std::vector<std::string>& candidates) {
    // Candidate i runs in lanes[i], all at once; the first (in order) that
    // fails the same way is the new best.
    const std::size_t count = std::min(candidates.size(), lanes.size());
    std::vector<TrialResult> trials(count);
    std::vector<char> ran(count, 0);  // not vector<bool>: one byte a thread
    // A candidate that the tool fails to run (out of memory) counts as not
    // run: an exception must not leave a thread of its own.
    const auto run = [&](std::size_t i) {
      const CandidateLane& at = lanes[i];
      try {
        if (control.Stopped() ||
            !WriteWholeFile(ResolvePath(at.setup.directory, record.inputName), candidates[i],
                            at.setup.scratchDirectory))
          return;
        trials[i] = RunTrial(at.setup, control, *at.watched, host);
        ran[i] = 1;
      } catch (const std::exception&) {
        ran[i] = 0;
      }
    };
    std::vector<std::thread> threads;
    for (std::size_t i = 1; i < count; ++i) threads.emplace_back(run, i);
    run(0);
    for (std::thread& thread : threads) thread.join();

    // A validator the system refuses to start would reject every candidate:
    // the search ends, and says why.
    for (std::size_t i = 0; i < count; ++i) {
      if (ran[i] && trials[i].validator.startError != 0 && validatorError.empty()) {
        validatorError = "the validator cannot be started: " +
                         std::string(std::strerror(trials[i].validator.startError));
        control.Stop();
      }
    }
    std::vector<CandidateVerdict> verdicts;
    bool accepted = false;
    for (std::size_t i = 0; i < count; ++i) {
      const std::string& directory = lanes[i].setup.directory;
      std::vector<std::string> left =
          ran[i] ? AnswersLeft(trials[i], directory) : std::vector<std::string>{};
      if (!ran[i] || trials[i].stopped) {
        RemoveAll(left);
        verdicts.push_back(control.Stopped() ? CandidateVerdict::kNotTried
                                             : CandidateVerdict::kRejected);
      } else if (!accepted && FailsTheSameWay(trials[i], failing)) {
        RemoveAll(bestLeft);
        state.improved = true;
        best = std::move(trials[i]);
        bestDirectory = directory;
        bestLeft = std::move(left);
        accepted = true;
        verdicts.push_back(CandidateVerdict::kFails);
      } else {
        RemoveAll(left);
        verdicts.push_back(CandidateVerdict::kRejected);
      }
    }
    return verdicts;
  };

  ShrinkOptions options;
  options.parallel = lanes.size();
  options.deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(record.shrink.timeSecs);
  options.stop = [&] { return control.Stopped(); };
  options.validated = setup.programs.Has(Role::kValidator);
  options.progress = [&](const ShrinkSizes& sizes) {
    progress.bytesNow = static_cast<std::int64_t>(sizes.bytesNow);
    progress.tokensNow = static_cast<std::int64_t>(sizes.tokensNow);
    progress.candidates = sizes.candidates;
    if (lane.showProgress) lane.showProgress();
  };
  const ShrinkResult result = [&] {
    const StopAtDeadline deadline(control, options.deadline);
    return ShrinkInput(original, judge, options);
  }();
  // Neither the search's end nor the user's halt nor a validator that
  // cannot start: the time ran out.
  progress.stoppedAtLimit = !result.complete && validatorError.empty() && !lane.control.Stopped() &&
                            std::chrono::steady_clock::now() >= options.deadline;

  // The best candidate's kept answers go to the failing lane's folder, where
  // the job's end looks for them.
  if (bestDirectory != setup.directory) {
    for (std::string* name :
         {&best.answer1, &best.answer2, &best.transcript1, &best.transcript2}) {
      const std::string from = ResolvePath(bestDirectory, *name);
      if (name->empty() || !IsRegularFile(from)) continue;
      if (std::rename(from.c_str(), ResolvePath(setup.directory, *name).c_str()) != 0) {
        std::remove(from.c_str());
        best.answersKept = false;
      }
    }
    bestLeft = AnswersLeft(best, setup.directory);
  }
  // The best takes the input file's place in one step (in a lane's own
  // folder, that file holds the last candidate tried).
  if (!WriteWholeFile(inputPath, result.input, setup.scratchDirectory)) {
    // Should the smallest not be written, the original stays, with its own
    // trial (whose answers, if kept, went with a later candidate's).
    WriteWholeFile(inputPath, original, setup.scratchDirectory);
    RemoveAll(bestLeft);
    best = failing;
    best.answersKept = false;
  }
  progress.bytesNow = static_cast<std::int64_t>(result.input.size());
  progress.tokensNow = static_cast<std::int64_t>(CountTokens(result.input));
  progress.note = result.note;
  if (!validatorError.empty()) progress.failure = validatorError;
  progress.active = false;
  progress.done = true;
  return best;
}

}  // namespace

}  // namespace vesk
