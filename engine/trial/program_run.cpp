#include "engine/trial/program_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <iterator>
#include <utility>

#include "engine/base/unique_fd.h"
#include "engine/base/whole_files.h"
#include "engine/process/child_process.h"
#include "engine/process/lane_groups.h"
#include "engine/process/spawn_options.h"
#include "engine/process/watched_child.h"
#include "engine/trial/job_control.h"
#include "engine/trial/sanitizer_report.h"
#include "engine/trial/trial_files.h"

namespace vesk {
namespace {

// Opens the trial's input file for a child's standard input, close-on-exec
// (the spawn places it); empty when there is none.
UniqueFd OpenToRead(const std::string& path) {
  return UniqueFd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
}

// Blocks until the child's exit descriptor, the lane's wake or the job's stop
// is readable, for at most timeoutMs (-1: no limit). False when the time ran
// out. Any error other than an interrupt ends the wait too; the caller judges
// from state.
bool WaitForExitOrWake(int exitFd, int wakeFd, int stopFd, int timeoutMs) {
  pollfd fds[3] = {{exitFd, POLLIN, 0}, {wakeFd, POLLIN, 0}, {stopFd, POLLIN, 0}};
  int ready;
  while ((ready = ::poll(fds, std::size(fds), timeoutMs)) < 0 && errno == EINTR) {}
  return ready != 0;
}

// One program's run, in steps of one idea each.
class ProgramRunner {
 public:
  explicit ProgramRunner(const RunningTrial& trial)
      : setup_(trial.setup),
        control_(trial.control),
        watched_(trial.watched),
        host_(trial.host),
        files_(trial.files),
        result_(trial.result) {}

  // See RunProgram.
  bool Run(const char* status, std::vector<std::string> argv, Role part, ProgramRun& run,
           int output, int error) {
    if (!host_.ShowStatus(status) || !control_.PassGate()) return result_.MarkStopped();
    const bool answers = part == Role::kProgram1 || part == Role::kProgram2;
    if (answers && !ClearOutput(part, run)) return false;
    SpawnOptions options;
    options.argv = std::move(argv);
    options.workingDirectory = setup_.directory;
    options.input = setup_.input;
    options.output = output == kSetupOutput ? setup_.output : output;
    options.error = error == kSetupOutput ? setup_.error : error;
    BoundChild(setup_.limits, WritesTrialFile(part), options);
    options.environment = setup_.programs[part].environment.Block();
    Streams streams = OpenStreams(part, options);
    if (!streams.fault.empty()) {
      if (!streams.printed.empty()) std::remove(At(streams.printed).c_str());
      run.ran = true;
      return files_.FileFault(part, streams.fault, streams.faultError);
    }
    if (setup_.group != nullptr) setup_.group->Prepare(options);
    // The sanitizers reserve terabytes of address space they never touch
    // (their shadow memory): a bound of the address space would stop a
    // sanitized program at its start. Its resident memory is bounded by its
    // lane's group, or by the sanitizer itself (hard_rss_limit_mb) and
    // judged once it ends, where the address space was the only bound.
    const std::string& sanitizerLog = setup_.programs[part].sanitizerLog;
    if (!sanitizerLog.empty()) options.addressSpaceBytes = 0;

    const auto startedAt = std::chrono::steady_clock::now();
    ChildHandle child = StartChild(options);
    run.ran = true;
    if (!child.Started()) return CannotStart(part, run, child.StartError(), streams);
    const pid_t pid = child.Pid();
    const Ending ending = AwaitEnd(child, run);
    if (!sanitizerLog.empty()) TakeSanitizerReport(sanitizerLog, pid, run);
    const auto ranFor = std::chrono::steady_clock::now() - startedAt;

    run.overOutput = !ending.stopped && OverOutputLimit(part, streams, run);
    bool printedNothing = false;
    if (!SettleStreams(part, streams, ending, run, printedNothing)) return false;
    if (ending.stopped) return result_.MarkStopped();
    if (!Judge(part, run, ending.exited, ranFor)) return false;
    if (answers && setup_.runtimeErrors && !(run.exit.exited && run.exit.exitStatus == 0))
      return result_.MarkFailed(part, Failure::kRuntimeError);
    // A sanitizer's report is a fault of the program whatever its answer:
    // its runtime error even where exit statuses are not judged.
    if (answers && run.endedBySanitizer)
      return result_.MarkFailed(part, Failure::kRuntimeError);
    // A program's missing answer is found when it is taken.
    if (printedNothing && part == Role::kGenerator)
      return result_.MarkFailed(part, Failure::kNoOutput);
    return true;
  }

 private:
  // What a child reads and where what it prints goes, when not the job's
  // own streams.
  struct Streams {
    UniqueFd input;
    // The file that takes what it prints: the fresh file named printed
    // with stdio, else the capture that counts its output.
    UniqueFd captured;
    std::string printed;
    // A file the child needs that the tool could not open, and why: the
    // child is not started then.
    std::string fault;
    int faultError = 0;

    void Fault(std::string what) {
      faultError = errno;
      fault = std::move(what);
    }
  };

  // The generator and the programs under test write the trial's files (the
  // input, the answers), under the output limit; the judges (the checker,
  // the validator) only read them.
  static bool WritesTrialFile(Role part) {
    return part != Role::kChecker && part != Role::kValidator;
  }

  // Opens the streams of a child and sets them in options. The generator and
  // the two programs: their standard streams are the job's files with
  // stdio, or the output is captured to count it.
  Streams OpenStreams(Role part, SpawnOptions& options) const {
    Streams streams;
    const bool program = WritesTrialFile(part);
    // The validator reads the input on its standard input in either mode,
    // as validators are written to.
    if (part == Role::kValidator) {
      streams.input = OpenToRead(At(setup_.inputName));
      if (!streams.input) streams.Fault(setup_.inputName + " could not be opened");
      options.input = streams.input ? streams.input.get() : kNullDevice;
    }
    // With stdio, what the program prints goes to a fresh file of its own,
    // which then becomes the input or output file whole, whatever else the
    // program wrote there.
    if (program && setup_.stdio) {
      if (part != Role::kGenerator) {
        streams.input = OpenToRead(At(setup_.inputName));
        if (!streams.input) streams.Fault(setup_.inputName + " could not be opened");
        options.input = streams.input ? streams.input.get() : kNullDevice;
      }
      std::string printed =
          files_.FreshNameBeside(part == Role::kGenerator ? setup_.inputName : setup_.outputName);
      streams.captured.reset(
          ::open(At(printed).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
      if (streams.captured) {
        streams.printed = std::move(printed);
      } else if (streams.fault.empty()) {
        streams.Fault(printed + " could not be made for what it prints");
      }
      options.output = streams.captured ? streams.captured.get() : kNullDevice;
    } else if (program && !setup_.stdoutCapture.empty()) {
      streams.captured.reset(
          ::open(setup_.stdoutCapture.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
      if (streams.captured) options.output = streams.captured.get();
    }
    return streams;
  }

  // The system refused to start a child: the trial ends here, leaving
  // nothing of its own behind (a checker's failure leaves the answers as
  // they are).
  bool CannotStart(Role part, ProgramRun& run, int error, const Streams& streams) {
    run.startError = error;
    if (!streams.printed.empty()) std::remove(At(streams.printed).c_str());
    const bool program = WritesTrialFile(part);
    if (program) files_.DiscardTrialFiles();
    return result_.MarkFailed(part, program ? Failure::kCannotStart : Failure::kBadExit);
  }

  struct Ending {
    bool stopped;  // the job was stopped while the child ran
    bool exited;   // it ended by itself, not ended by the tool
  };

  // Waits until the child ends, the watchdog wakes the worker or the job is
  // stopped, then ends and reaps the child with everything it started, and
  // records how it ended in run.
  Ending AwaitEnd(ChildHandle& child, ProgramRun& run) {
    watched_.Arm(child, setup_.group);
    // The host's watchdog is armed only for a child still running after one
    // tick period. Within that period a tick could only have found the child
    // exited, which the wait on its exit sees at once, since no child can use
    // a whole second of CPU time in 50 ms; most children of a stress test end
    // sooner, and so cost the host's thread nothing.
    const int tickMs = static_cast<int>(kWatchdogTick.count());
    if (!control_.Stopped() &&
        !WaitForExitOrWake(child.ExitFd(), watched_.WakeFd(), control_.StopFd(), tickMs)) {
      host_.ArmWatchdog();
      WaitForExitOrWake(child.ExitFd(), watched_.WakeFd(), control_.StopFd(), -1);
    }
    watched_.Disarm();
    // A child that has exited is reaped before the gate, so that a held job
    // leaves no zombie behind while it waits; how it ended is kept. One still
    // running (woken over its limit, or the job stopped) keeps its state while
    // held and is judged only on release.
    const bool exitedBeforeGate = child.HasExited();
    if (exitedBeforeGate) {
      watched_.Forget();
      child.KillAndReap();
    }
    Ending ending;
    ending.stopped = !control_.PassGate();
    ending.exited = !ending.stopped && (exitedBeforeGate || child.HasExited());
    watched_.Forget();
    if (const auto& exit = child.KillAndReap()) run.exit = *exit;
    // Everything it started has been ended too: the groups' count is whole.
    if (setup_.group != nullptr) setup_.group->Account(run.exit);
    return ending;
  }

  // Once the child has ended: with stdio, what it printed becomes the input
  // or output file; else its captured output is counted and passed on to
  // the job's output. printedNothing: with stdio, it printed nothing. False
  // when the tool could not move the file (the trial has ended then).
  bool SettleStreams(Role part, Streams& streams, const Ending& ending, ProgramRun& run,
                     bool& printedNothing) {
    const bool stopped = ending.stopped;
    // With stdio, a program that exited with status 0 having printed nothing
    // answered with nothing, which is an answer like any other. One that
    // printed nothing and ended otherwise left no answer: an empty answer
    // would agree with another empty one, so that two programs that crash at
    // once would pass. What it wrote into the file it becomes is not its
    // answer either; for the generator, which must print an input, the file
    // is the last trial's input, which must not be taken for this trial's.
    printedNothing = false;
    struct stat st;
    if (!streams.printed.empty()) {
      const std::string& becomes = part == Role::kGenerator ? setup_.inputName : setup_.outputName;
      const bool endedWell = !ending.stopped && ending.exited && run.exit.exited &&
                             run.exit.exitStatus == 0 && part != Role::kGenerator;
      printedNothing = !stopped && !endedWell && streams.captured &&
                       ::fstat(streams.captured.get(), &st) == 0 && st.st_size == 0;
      // What went over the output limit is cut short, and may be huge: it
      // becomes no file of the trial's.
      if (stopped || printedNothing || run.overOutput) {
        std::remove(At(streams.printed).c_str());
        if (printedNothing || run.overOutput) std::remove(At(becomes).c_str());
      } else if (std::rename(At(streams.printed).c_str(), At(becomes).c_str()) != 0) {
        const int error = errno;
        std::remove(At(streams.printed).c_str());
        return files_.FileFault(part, streams.printed + " could not be renamed to " + becomes,
                                error);
      }
    } else if (WritesTrialFile(part) && streams.captured) {
      run.stdoutBytes = ::fstat(streams.captured.get(), &st) == 0 ? st.st_size : -1;
      if (run.stdoutBytes > 0 && setup_.output != kNullDevice)
        PassOnWritten(streams.captured.get(), run.stdoutBytes, setup_.output);
    }
    return true;
  }

  // Whether the generator or a program, reaped, went over the output limit:
  // the system ended it for a write past its bound, or what it printed (or
  // the capture of it), or the file it was to write, holds more than the
  // limit (it ignored SIGXFSZ, or wrote just one byte too many). Before its
  // streams are settled, so that the output file is still its own.
  bool OverOutputLimit(Role part, const Streams& streams, const ProgramRun& run) const {
    const std::int64_t limit = setup_.limits.OutputBytes();
    if (limit <= 0 || !WritesTrialFile(part)) return false;
    if (!run.exit.exited && run.exit.signal == SIGXFSZ) return true;
    const auto over = [&](const struct stat& st) {
      return S_ISREG(st.st_mode) && st.st_size > limit;
    };
    struct stat st;
    if (streams.captured && ::fstat(streams.captured.get(), &st) == 0 && over(st)) return true;
    // With stdio the input file is not the generator's yet: it is the last
    // trial's, or one of the user's.
    if (part == Role::kGenerator && setup_.stdio) return false;
    const std::string& file = part == Role::kGenerator ? setup_.inputName : setup_.outputName;
    return ::stat(At(file).c_str(), &st) == 0 && over(st);
  }

  // Judges a program that ran by the limits, once it has been reaped; false
  // when it went over one. exited: it ended by itself (else the watchdog
  // woke the worker, and the tool ended it). Its CPU time is the system's
  // account at reaping, so one that went over and exited between two ticks
  // is over all the same. With the lane's groups, that is the time of
  // everything it started (a script's children, say).
  bool Judge(Role part, ProgramRun& run, bool exited, std::chrono::steady_clock::duration ranFor) {
    const Limits& limits = setup_.limits;
    const bool overCpu = run.exit.cpuMillis > limits.cpuMillis;
    const bool overWall = limits.wallSecs > 0 && ranFor > std::chrono::seconds(limits.wallSecs);
    // Asked of every child, so that the lane's account stays in step. The
    // system's ending of a child for memory comes before anything the
    // watchdog saw afterwards.
    if (setup_.group != nullptr && setup_.group->WentOver(run.exit, exited)) {
      run.overMemory = true;
      return result_.MarkFailed(part, Failure::kOverMemoryLimit);
    }
    // Before the time limits: the watchdog may have ended a program that
    // ignored its failed writes and ran on.
    if (run.overOutput) return result_.MarkFailed(part, Failure::kOverOutputLimit);
    if (!exited) {
      // Woken by the watchdog: for its CPU time, unless only the real time ran out.
      if (overWall && !overCpu) {
        run.overWall = true;
        return result_.MarkFailed(part, Failure::kOverWallTime);
      }
      run.overLimit = true;
      return result_.MarkFailed(part, Failure::kOverTimeLimit);
    }
    if (overCpu) {
      run.overLimit = true;
      return result_.MarkFailed(part, Failure::kOverTimeLimit);
    }
    if (overWall) {
      run.overWall = true;
      return result_.MarkFailed(part, Failure::kOverWallTime);
    }
    return true;
  }

  // Removes the output file before a program that is to write it starts, so
  // that whatever is there afterwards is what this program wrote in this
  // run: a file left by a program that crashed, a job that ended on program
  // 2's limit or the user is never taken for an answer. A link goes, not
  // what it leads to; a folder (or a link to one) cannot go and is left as
  // it is. What cannot be removed is the tool's failure (kToolFault), told
  // as the program's that could not start for it (CannotStartMessage, from
  // clearError); false then.
  bool ClearOutput(Role part, ProgramRun& run) {
    const std::string path = At(setup_.outputName);
    struct stat st;
    // Mostly there is none: the last trial renamed its answer aside.
    if (::lstat(path.c_str(), &st) != 0 && errno == ENOENT) return true;
    int error = 0;
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      error = EISDIR;
    } else if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
      error = errno;
    }
    if (error == 0) return true;
    run.ran = true;
    run.clearError = error;
    result_.uncleared = setup_.outputName;
    // What is there is not the trial's to delete (a folder, say).
    files_.DiscardTrialFiles(/*output=*/false);
    return result_.MarkFailed(part, Failure::kToolFault);
  }

  std::string At(const std::string& name) const { return files_.At(name); }

  const TrialSetup& setup_;
  JobControl& control_;
  WatchedChild& watched_;
  TrialHost& host_;
  TrialFiles& files_;
  TrialResult& result_;
};

}  // namespace

bool RunProgram(const RunningTrial& trial, const char* status, std::vector<std::string> argv,
                Role part, ProgramRun& run, int output, int error) {
  return ProgramRunner(trial).Run(status, std::move(argv), part, run, output, error);
}

}  // namespace vesk
