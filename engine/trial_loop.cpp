// The trial loop.
//
// One worker thread runs a job's trials; the host's thread (a window's UI
// thread, or a terminal's loop) runs everything else. In one trial the worker
//   1. counts the trial and runs the generator, which writes the input file;
//   2. runs program 1, then renames the output file aside to a fresh
//      seven-digit name;
//   3. does the same for program 2;
//   4. compares the two renamed answers, then deletes them;
// and starts the next trial while the answers agree. Each child is started,
// the host's watchdog is armed, and the worker sleeps until the child exits
// or the watchdog wakes it (the child went over its CPU-time limit).
//
// Every display update is handed to the host's thread and waited for. Every
// wait can be ended by a stop, and every step first passes the hold gate, so
// "Pause" holds the worker at once and "Halt" ends it from any wait. The first
// of the worker's own end and a halt decides the outcome; once the host has
// been asked to close, the worker touches neither the host nor the record.
#include "engine/trial_loop.h"

#include <poll.h>

#include <cerrno>
#include <cstdio>
#include <mutex>

#include "engine/child_process.h"
#include "engine/compare_outputs.h"
#include "engine/file_ops.h"
#include "engine/job.h"
#include "engine/job_host.h"
#include "engine/random_source.h"

namespace vesk {
namespace {

// How long the worker pauses between attempts to delete an answer that will
// not go away, so that retrying costs no CPU to speak of.
constexpr std::chrono::milliseconds kDeleteRetryPause{20};

// Blocks until fd is readable or the control's wake is, for at most
// timeoutMs (-1: no limit). False when the time ran out. Any error other than
// an interrupt ends the wait too; the caller judges from state.
bool WaitForExitOrWake(int exitFd, const JobControl& control, int timeoutMs) {
  pollfd fds[2] = {{exitFd, POLLIN, 0}, {control.WakeFd(), POLLIN, 0}};
  int ready;
  while ((ready = ::poll(fds, 2, timeoutMs)) < 0 && errno == EINTR) {
  }
  return ready != 0;
}

}  // namespace

TCompare::TCompare(JobHost& window) : Window(&window) {}

TCompare::~TCompare() {
  Window->TheJob().Stop();
  if (thread_.joinable()) thread_.join();
}

std::unique_ptr<TCompare> StartWorker(JobHost& window) {
  auto worker = std::make_unique<TCompare>(window);
  worker->thread_ = std::thread([w = worker.get()] { w->RunTrials(); });
  return worker;
}

std::string TCompare::Resolve(const std::string& name) const {
  return ResolvePath(Window->WorkingDirectory(), name);
}

void TCompare::RunTrials() {
  Job& job = Window->TheJob();
  JobRecord& record = job.Record;
  JobControl& control = job.Control;
  record.WorkerHandle = std::this_thread::get_id();

  for (;;) {
    if (!control.PassGate()) return;
    ++record.TrialCount;
    if (!ShowCount()) return;

    std::string answer1, answer2;
    if (!RunStep("Running Generator", record.GenExe, ocGenTimeLimit) ||
        !RunStep("Running Program 1", record.Prog1Exe, ocProg1TimeLimit) ||
        !TakeAnswer(ocProg1NoOutput, answer1) ||
        !RunStep("Running Program 2", record.Prog2Exe, ocProg2TimeLimit) ||
        !TakeAnswer(ocProg2NoOutput, answer2))
      return;

    StatusText = "Comparing Difference";
    if (!ShowStatus() || !control.PassGate()) return;
    const std::int32_t verdict = CompareOutputs(Resolve(answer1), Resolve(answer2),
                                                record.IgnoreSpaces, &control.StopFlag());

    StatusText = "Deleting Temp Files";
    if (!ShowStatus()) return;
    if (!DeleteUntilGone(answer1) || !DeleteUntilGone(answer2)) return;
    if (verdict != kSame) return EndJob(ocDifference, "Terminating");
  }
}

bool TCompare::RunStep(const char* status, const std::string& path,
                       std::int32_t overLimitOutcome) {
  StatusText = status;
  if (!ShowStatus()) return false;
  switch (RunChild(path)) {
    case ChildEnd::kFinished: return true;
    case ChildEnd::kOverLimit: EndJob(overLimitOutcome); return false;
    case ChildEnd::kStopped: return false;
  }
  return false;
}

bool TCompare::TakeAnswer(std::int32_t noOutputOutcome, std::string& renamedTo) {
  if (!Window->TheJob().Control.PassGate()) return false;
  if (!IsRegularFile(Resolve(Window->TheJob().Record.OutputName))) {
    EndJob(noOutputOutcome);
    return false;
  }
  return RenameAnswer(renamedTo);
}

bool TCompare::ShowCount() {
  return Synchronize([host = Window, trial = Window->TheJob().Record.TrialCount.load()] {
    host->ShowCount(trial);
  });
}

bool TCompare::ShowStatus() {
  return Synchronize([host = Window, status = StatusText] { host->ShowStatus(status); });
}

bool TCompare::Synchronize(std::function<void()> call) {
  struct Handover {
    bool done = false;
    bool cancelled = false;
  };
  JobControl& control = Window->TheJob().Control;
  auto handover = std::make_shared<Handover>();
  Window->PostToHostThread([handover, &control, call = std::move(call)] {
    bool cancelled = false;
    control.Notify([&] { cancelled = handover->cancelled; });
    if (cancelled) return;
    call();
    control.Notify([&] { handover->done = true; });
  });
  if (control.WaitUntil([&] { return handover->done; })) return true;
  // Stopped: if the call has not begun, it never will.
  control.Notify([&] { handover->cancelled = true; });
  return false;
}

TCompare::ChildEnd TCompare::RunChild(const std::string& path) {
  Job& job = Window->TheJob();
  JobControl& control = job.Control;
  WatchedChild& watched = job.Record.ChildProcess;
  if (!control.PassGate()) return ChildEnd::kStopped;

  ChildHandle child = RunHidden(path, Window->WorkingDirectory());
  // A program the system refused to start has, in effect, crashed at once.
  if (!child.Started()) return ChildEnd::kFinished;

  watched.Arm(child, control);
  // The host's watchdog is armed only for a child still running after one
  // tick period. Within that period a tick could only have found the child
  // exited, which the wait on its exit sees at once, since no child can use
  // a whole second of CPU time in 50 ms; most children of a stress test end
  // sooner, and so cost the host's thread nothing.
  const int tickMs = static_cast<int>(kWatchdogTick.count());
  if (!control.Stopped() && !WaitForExitOrWake(child.ExitFd(), control, tickMs)) {
    Window->ArmWatchdog();
    WaitForExitOrWake(child.ExitFd(), control, -1);
  }
  watched.Disarm();
  // While held, the child keeps its state; it is judged only on release.
  const bool stopped = !control.PassGate();
  const bool exited = !stopped && child.HasExited();
  watched.Forget();
  if (stopped) return ChildEnd::kStopped;  // the handle ends and reaps the child
  return exited ? ChildEnd::kFinished : ChildEnd::kOverLimit;
}

bool TCompare::RenameAnswer(std::string& renamedTo) {
  const std::string& workDir = Window->WorkingDirectory();
  renamedTo = ScratchName(kAnswerNameBound, [&](const std::string& name) {
    return IsRegularFile(ResolvePath(workDir, name));
  });
  if (!Window->TheJob().Control.PassGate()) return false;
  // A failed rename leaves nothing under the new name; the comparison then
  // cannot open it and the trial counts as a disagreement.
  std::rename(Resolve(Window->TheJob().Record.OutputName).c_str(), Resolve(renamedTo).c_str());
  return true;
}

bool TCompare::DeleteUntilGone(const std::string& name) {
  JobControl& control = Window->TheJob().Control;
  const std::string path = Resolve(name);
  while (IsRegularFile(path)) {
    if (!control.PassGate()) return false;
    if (std::remove(path.c_str()) != 0 && !control.PauseFor(kDeleteRetryPause)) return false;
  }
  return true;
}

void TCompare::EndJob(std::int32_t outcome, const char* lastStatus) {
  Job& job = Window->TheJob();
  if (job.Control.Stopped() || !job.Control.ClaimEnd()) return;
  job.Record.Outcome = outcome;
  if (lastStatus != nullptr) {
    StatusText = lastStatus;
    if (!ShowStatus()) return;
  }
  Synchronize([host = Window] { host->terminateform(); });
}

}  // namespace vesk
