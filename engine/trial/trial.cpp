#include "engine/trial/trial.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <utility>
#include <vector>

#include "engine/base/file_ops.h"
#include "engine/base/random_source.h"
#include "engine/base/unique_fd.h"
#include "engine/base/whole_files.h"
#include "engine/process/lane_groups.h"
#include "engine/process/watched_child.h"
#include "engine/trial/interaction.h"
#include "engine/trial/job_control.h"
#include "engine/trial/outcome.h"

namespace vesk {
namespace {

// How long the worker pauses between attempts to delete an answer that will
// not go away, so that retrying costs no CPU to speak of.
constexpr std::chrono::milliseconds kDeleteRetryPause{20};

// Below this much free space on the file system of a program's answer, an
// answer that differs or is missing may have been cut short by the disk
// rather than by the program: a buffered write that failed leaves at most a
// few blocks unused.
constexpr unsigned long long kFullDiskMargin = 64 * 1024;

// Opens the trial's input file for a child's standard input, close-on-exec
// (the spawn places it); empty when there is none.
UniqueFd OpenToRead(const std::string& path) {
  return UniqueFd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
}

// The first line of the file at path, without its line end, cut at
// kCheckerLineBound bytes; empty when it cannot be read.
std::string FirstLine(const std::string& path) {
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return {};
  std::string text(kCheckerLineBound, '\0');
  std::size_t got = 0;
  while (got < text.size()) {
    const ssize_t n = ::read(fd.get(), text.data() + got, text.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  text.resize(got);
  if (const auto end = text.find('\n'); end != std::string::npos) text.resize(end);
  if (!text.empty() && text.back() == '\r') text.pop_back();
  return text;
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

class Trial {
  // RunProgram's default: the child writes where the setup says.
  static constexpr int kSetupOutput = -100;

 public:
  Trial(const TrialSetup& setup, JobControl& control, WatchedChild& watched, TrialHost& host)
      : setup_(setup), control_(control), watched_(watched), host_(host) {}

  TrialResult Run() {
    RunSteps();
    // However the trial ended (a program failed, the job was stopped), no
    // answer renamed aside outlives it unless it was kept; one that passed
    // deleted its answers already.
    if (!result_.Passed() && !result_.answersKept) DeleteAnswers();
    return result_;
  }

 private:
  void RunSteps() {
    std::vector<std::string> generator = setup_.programs.Command(Role::kGenerator);
    if (setup_.seed && !setup_.inputGiven) {
      result_.seed = setup_.seed;
      generator.push_back(std::to_string(*setup_.seed));
    }
    if (!setup_.inputGiven && !Generate(std::move(generator))) return;
    if (!ValidateInput()) return;
    if (setup_.programs.Has(Role::kInteractor)) {
      RunConversations(setup_, control_, watched_, host_, result_,
                       [this] { return CheckResults(); });
      return;
    }
    if (!RunProgram("Running Program 1", setup_.programs.Command(Role::kProgram1), Role::kProgram1,
                    result_.program1) ||
        !TakeAnswer(Role::kProgram1, result_.answer1) ||
        !RunProgram("Running Program 2", setup_.programs.Command(Role::kProgram2), Role::kProgram2,
                    result_.program2) ||
        !TakeAnswer(Role::kProgram2, result_.answer2))
      return;

    const bool checked = setup_.programs.Has(Role::kChecker);
    const bool judged = checked ? Check() : Compare();
    if (!judged && (result_.stopped || result_.failure == Failure::kToolFault)) return;
    const bool differ =
        result_.failure == Failure::kNone && result_.verdict != CompareResult::kSame;
    // Answers cut short by a full disk differ through no fault of a program.
    const Role judge = checked ? Role::kChecker : Role::kComparison;
    if (differ && !DiskHasRoom(judge, setup_.outputName, "an answer may be cut short")) return;

    if (differ && setup_.keepAnswers) {
      result_.answersKept = true;
    } else if (!host_.ShowStatus("Deleting Temp Files") || !DeleteUntilGone(result_.answer1) ||
               !DeleteUntilGone(result_.answer2)) {
      result_.MarkStopped();
      return;
    }
    if (differ) result_.MarkFailed(judge, Failure::kDifference);
  }

  std::string At(const std::string& name) const { return ResolvePath(setup_.directory, name); }

  // The comparison of the two answers; false when the job was stopped.
  bool Compare() {
    if (!host_.ShowStatus("Comparing Difference") || !control_.PassGate())
      return result_.MarkStopped();
    result_.verdict = CompareOutputs(At(result_.answer1), At(result_.answer2), setup_.comparison,
                                     &control_.StopFlag());
    // Only a stop cancels a comparison: no verdict, not a difference.
    if (result_.verdict == CompareResult::kCancelled) return result_.MarkStopped();
    // An answer the tool cannot read says nothing of the programs.
    if (result_.verdict == CompareResult::kUnreadable) {
      std::string what = "an answer could not be read";
      const std::pair<const std::string*, const char*> answers[] = {
          {&result_.answer1, "program 1's answer"}, {&result_.answer2, "program 2's answer"}};
      for (const auto& [name, whose] : answers) {
        if (const int error = ReadError(At(*name)); error != 0) {
          what = std::string(whose) + " (" + setup_.outputName + ", set aside as " + *name +
                 ") cannot be read: " + std::strerror(error);
          break;
        }
      }
      result_.fileFault = std::move(what);
      return result_.MarkFailed(Role::kComparison, Failure::kToolFault);
    }
    return true;
  }

  // Removes both answers of the trial, as far as they go, when the trial
  // ends without keeping them.
  void DeleteAnswers() {
    for (const std::string* name : {&result_.answer1, &result_.answer2}) {
      if (!name->empty()) std::remove(At(*name).c_str());
    }
  }

  // The generator's step: it is to write this trial's input. In files mode
  // whatever the input file held before (an input of the user's, or of the
  // last trial) is first set aside, so that no program ever runs on an
  // input the generator did not write in this trial; it is put back when
  // the generator wrote none, and removed when it did. False when the trial
  // ended (the generator failed, left no input, or the tool failed on the
  // file) or the job was stopped.
  bool Generate(std::vector<std::string> argv) {
    if (setup_.stdio)
      return RunProgram("Running Generator", std::move(argv), Role::kGenerator, result_.generator);
    std::string before;
    if (!SetInputAside(before)) return false;
    const bool finished =
        RunProgram("Running Generator", std::move(argv), Role::kGenerator, result_.generator);
    const bool wrote = IsRegularFile(At(setup_.inputName));
    if (!before.empty()) {
      if (wrote || result_.failure == Failure::kToolFault) {
        std::remove(At(before).c_str());
      } else if (::rename(At(before).c_str(), At(setup_.inputName).c_str()) != 0) {
        const int error = errno;
        result_.fileFault = setup_.inputName + " was set aside as " + before +
                            " and could not be put back: " + std::strerror(error);
        return result_.MarkFailed(Role::kGenerator, Failure::kToolFault);
      }
    }
    if (!finished) return false;
    if (wrote) return true;
    result_.inputMissing = true;
    if (!FolderIsThere(Role::kGenerator, "the generator") ||
        !DiskHasRoom(Role::kGenerator, setup_.inputName, "the generator could not write the input"))
      return false;
    return result_.MarkFailed(Role::kGenerator, Failure::kNoOutput);
  }

  // Moves the input file (a file, or a link: the name, not what it leads
  // to) to a fresh name beside it, named in before; nothing to do when there
  // is none. A folder in the way is left: the generator cannot write there.
  bool SetInputAside(std::string& before) {
    const std::string path = At(setup_.inputName);
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !(S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)))
      return true;
    std::string aside = FreshNameBeside(setup_.inputName);
    if (::rename(path.c_str(), At(aside).c_str()) != 0) {
      const int error = errno;
      result_.fileFault =
          setup_.inputName + " could not be set aside as " + aside + ": " + std::strerror(error);
      return result_.MarkFailed(Role::kGenerator, Failure::kToolFault);
    }
    before = std::move(aside);
    return true;
  }

  // The folder the trial runs in still exists, for a step that found no
  // file there; otherwise the trial ends on the tool's failure: a folder
  // removed under a job is no program's missing answer. who: whose step it
  // was, for the message.
  bool FolderIsThere(Role part, const char* who) {
    struct stat st;
    // A removed folder that is still a process's current directory can be
    // looked at, but has no links left.
    if (::stat(At(".").c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_nlink > 0) return true;
    result_.fileFault = "the folder the job runs in" +
                        (setup_.directory.empty() ? std::string() : " (" + setup_.directory + ")") +
                        " was removed while " + who + " ran";
    return result_.MarkFailed(part, Failure::kToolFault);
  }

  // The file system of the file name has room left; otherwise the trial
  // ends on the tool's failure, saying what the full disk may have done.
  bool DiskHasRoom(Role part, const std::string& name, const char* consequence) {
    const std::size_t slash = name.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : name.substr(0, slash + 1);
    struct statvfs fs;
    if (::statvfs(At(folder).c_str(), &fs) != 0) return true;
    // Root may write into the blocks kept back for it; others may not.
    const unsigned long long blocks = ::geteuid() == 0 ? fs.f_bfree : fs.f_bavail;
    if (blocks * fs.f_frsize >= kFullDiskMargin) return true;
    result_.fileFault = "the disk holding " + name + " is full (" +
                        std::to_string(blocks * fs.f_frsize / 1024) + " KiB free): " + consequence;
    return result_.MarkFailed(part, Failure::kToolFault);
  }

  // Why the file at path cannot be read to its end: an errno, or 0 when it
  // can.
  static int ReadError(const std::string& path) {
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return errno;
    char buffer[1 << 16];
    for (;;) {
      const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
      if (got == 0) return 0;
      if (got < 0 && errno != EINTR) return errno;
    }
  }

  // A file of the tool's own in the trial's folder, for what a child says.
  std::pair<std::string, UniqueFd> CaptureFile() const {
    std::string name = ScratchName(
        kAnswerNameBound, [&](const std::string& taken) { return IsRegularFile(At(taken)); });
    UniqueFd fd(::open(At(name).c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    return {std::move(name), std::move(fd)};
  }

  // Runs a program that judges (the checker, the validator) with its
  // standard output and standard error going to files of their own in the
  // trial's folder. The first line of its output is kept in line, or of its
  // standard error when it printed nothing (as judges that write their
  // verdict there do). Otherwise what it wrote to standard error is passed
  // on, only when it did not accept (exit status 0), so that its word on
  // every sound trial stays out of the way. False when the job was stopped
  // or the program failed in a way RunProgram judges (a limit, no start).
  bool RunJudge(const char* status, std::vector<std::string> argv, Role part, ProgramRun& run,
                std::string& line) {
    auto [capture, output] = CaptureFile();
    auto [errorCapture, error] = CaptureFile();
    const bool finished =
        RunProgram(status, std::move(argv), part, run, output ? output.get() : kNullDevice,
                   error ? error.get() : setup_.error);
    output.reset();
    line = FirstLine(At(capture));
    const bool saidOnError = line.empty();
    if (saidOnError) line = FirstLine(At(errorCapture));
    std::remove(At(capture).c_str());
    const bool accepted = finished && Exited(run) && run.exit.exitStatus == 0;
    if (error && !saidOnError && !accepted) {
      struct stat st;
      if (::fstat(error.get(), &st) == 0 && st.st_size > 0)
        PassOnWritten(error.get(), st.st_size, setup_.error);
    }
    error.reset();
    std::remove(At(errorCapture).c_str());
    return finished;
  }

  static bool Exited(const ProgramRun& run) { return run.startError == 0 && run.exit.exited; }

  // The checker's judgement of program 2's answer (see RunJudge). False
  // when the job was stopped or the checker failed.
  bool Check() {
    std::vector<std::string> argv = setup_.programs.Command(Role::kChecker);
    argv.insert(argv.end(), {setup_.inputName, result_.answer2, result_.answer1});
    if (!RunJudge("Running Checker", std::move(argv), Role::kChecker, result_.checker,
                  result_.checkerLine))
      return false;
    const ProgramRun& run = result_.checker;
    const bool exited = Exited(run);
    if (exited && run.exit.exitStatus == 0) {
      result_.verdict = CompareResult::kSame;
    } else if (exited && (run.exit.exitStatus == 1 || run.exit.exitStatus == 2)) {
      result_.verdict = CompareResult::kDifferent;
    } else {
      return result_.MarkFailed(Role::kChecker, Failure::kBadExit);
    }
    return true;
  }

  // With an interactor that accepted both conversations: the checker's
  // judgement of its result files, in the answers' places; true when there
  // is no checker or it accepts.
  bool CheckResults() {
    if (!setup_.programs.Has(Role::kChecker)) return true;
    if (!Check()) return false;
    if (result_.verdict == CompareResult::kSame) return true;
    return result_.MarkFailed(Role::kChecker, Failure::kDifference);
  }

  // The validator's judgement of the input, whether the generator wrote it
  // or it was given (see RunJudge); true when there is none or it accepts.
  // One that exited with another status rejected the input; one ended by a
  // signal gave no verdict. The input file is left as it is either way:
  // the job keeps it as its failing case.
  bool ValidateInput() {
    if (!setup_.programs.Has(Role::kValidator)) return true;
    if (!RunJudge("Running Validator", setup_.programs.Command(Role::kValidator), Role::kValidator,
                  result_.validator, result_.validatorLine))
      return false;
    const ProgramRun& run = result_.validator;
    if (!Exited(run)) return result_.MarkFailed(Role::kValidator, Failure::kBadExit);
    if (run.exit.exitStatus != 0) return result_.MarkFailed(Role::kValidator, Failure::kRejected);
    return true;
  }

  // A fresh name for a file of the tool's that is to be renamed to
  // destination: in destination's folder, since a rename cannot cross file
  // systems and the output or input file may be on another than the trial's
  // folder.
  std::string FreshNameBeside(const std::string& destination) const {
    const std::size_t slash = destination.rfind('/');
    const std::string folder =
        slash == std::string::npos ? std::string() : destination.substr(0, slash + 1);
    return folder + ScratchName(kAnswerNameBound, [&](const std::string& name) {
             struct stat st;
             return ::lstat(At(folder + name).c_str(), &st) == 0;
           });
  }

  // The tool could not move or open a file of the trial: its own failure,
  // told as such, never a verdict. The trial ends leaving nothing of its own.
  bool FileFault(Role part, const std::string& what, int error) {
    result_.fileFault = what + ": " + std::strerror(error);
    DiscardTrialFiles();
    return result_.MarkFailed(part, Failure::kToolFault);
  }

  // Shows the step and runs the program with the arguments given (argv[0]
  // is its path); false when the trial ended (the program went over its
  // limit) or the job was stopped. output, error: the child's standard
  // output and error, when not the setup's.
  bool RunProgram(const char* status, std::vector<std::string> argv, Role part, ProgramRun& run,
                  int output = kSetupOutput, int error = kSetupOutput) {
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
      return FileFault(part, streams.fault, streams.faultError);
    }
    if (setup_.group != nullptr) setup_.group->Prepare(options);

    const auto startedAt = std::chrono::steady_clock::now();
    ChildHandle child = StartChild(options);
    run.ran = true;
    if (!child.Started()) return CannotStart(part, run, child.StartError(), streams);
    const Ending ending = AwaitEnd(child, run);
    const auto ranFor = std::chrono::steady_clock::now() - startedAt;

    run.overOutput = !ending.stopped && OverOutputLimit(part, streams, run);
    bool printedNothing = false;
    if (!SettleStreams(part, streams, ending, run, printedNothing)) return false;
    if (ending.stopped) return result_.MarkStopped();
    if (!Judge(part, run, ending.exited, ranFor)) return false;
    if (answers && setup_.runtimeErrors && !(run.exit.exited && run.exit.exitStatus == 0))
      return result_.MarkFailed(part, Failure::kRuntimeError);
    // A program's missing answer is found when it is taken.
    if (printedNothing && part == Role::kGenerator)
      return result_.MarkFailed(part, Failure::kNoOutput);
    return true;
  }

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
          FreshNameBeside(part == Role::kGenerator ? setup_.inputName : setup_.outputName);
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
    if (program) DiscardTrialFiles();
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
        return FileFault(part, streams.printed + " could not be renamed to " + becomes, error);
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

  // The input, the output (unless it is not the trial's own) and a renamed
  // answer of this trial, removed.
  void DiscardTrialFiles(bool output = true) {
    const std::string* const names[] = {&setup_.inputName, output ? &setup_.outputName : nullptr,
                                        &result_.answer1};
    for (const std::string* name : names) {
      if (name != nullptr && !name->empty()) std::remove(At(*name).c_str());
    }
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
    DiscardTrialFiles(/*output=*/false);
    return result_.MarkFailed(part, Failure::kToolFault);
  }

  // Renames the program's answer aside, or fails the trial when there is
  // none; false when the trial ended or the job was stopped.
  bool TakeAnswer(Role part, std::string& renamedTo) {
    if (!control_.PassGate()) return result_.MarkStopped();
    if (!IsRegularFile(At(setup_.outputName))) {
      const char* who = part == Role::kProgram1 ? "program 1" : "program 2";
      if (!FolderIsThere(part, who) ||
          !DiskHasRoom(part, setup_.outputName, "the program could not write its answer"))
        return false;
      return result_.MarkFailed(part, Failure::kNoOutput);
    }
    std::string aside = FreshNameBeside(setup_.outputName);
    if (!control_.PassGate()) return result_.MarkStopped();
    // A failed rename would leave nothing under the new name, and an answer
    // that cannot be opened compares as different: a false difference.
    if (std::rename(At(setup_.outputName).c_str(), At(aside).c_str()) != 0) {
      const int error = errno;
      return FileFault(part, setup_.outputName + " could not be renamed aside to " + aside, error);
    }
    renamedTo = std::move(aside);
    return true;
  }

  bool DeleteUntilGone(const std::string& name) {
    const std::string path = At(name);
    while (IsRegularFile(path)) {
      if (!control_.PassGate()) return false;
      if (std::remove(path.c_str()) != 0 && !control_.PauseFor(kDeleteRetryPause)) return false;
    }
    return true;
  }

  const TrialSetup& setup_;
  JobControl& control_;
  WatchedChild& watched_;
  TrialHost& host_;
  TrialResult result_;
};

}  // namespace

TrialResult RunTrial(const TrialSetup& setup, JobControl& control, WatchedChild& watched,
                     TrialHost& host) {
  return Trial(setup, control, watched, host).Run();
}

}  // namespace vesk
