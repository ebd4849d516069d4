// Trials per second of the windows against the terminal front end, on the
// same tiny programs (which always agree):
//
//   window_bench [TRIALS] [ROUNDS]
//
// "windows": the real main window on the offscreen platform, its fields set
// to the tiny programs and the lanes chosen in its options; "Go~~!" opens the
// Comparing window, whose job is bound to TRIALS trials, and "Go!!" starts
// it; the time runs from "Go~~!" until the job's message. "vesk": `vesk run
// -n TRIALS -j LANES -q` on the same programs, from its start to its exit.
// Each runs in a fresh folder, ROUNDS times, alternating; the best round of
// each counts, and the median of the rounds' ratios is printed beside. With
// one lane and with two.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/job/job_record.h"
#include "ui/ComparingWindow.h"
#include "ui/MainWindow.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

const std::string kGen = TINY_DIR "/tiny_gen";
const std::string kCopy = TINY_DIR "/tiny_copy";

// A control of the windows by its object name; the benchmark cannot run
// without it.
template <class T>
T* Named(const QObject& parent, const char* objectName) {
  T* child = parent.findChild<T*>(QString::fromLatin1(objectName));
  if (child == nullptr) {
    std::fprintf(stderr, "no control named %s\n", objectName);
    std::exit(1);
  }
  return child;
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// CPU time of the calling thread so far.
double ThreadCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The share of a core the UI thread used during the windows' rounds.
double uiThreadShare = 0;

double CpuSecondsOf(int who) {
  rusage usage{};
  getrusage(who, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// CPU time per trial of the last round: the tool (with its children) and
// the tool's own part of it.
double lastTotalCpuPerTrial = 0, lastToolCpuPerTrial = 0;

double RunVesk(int trials, int lanes) {
  QTemporaryDir dir;
  const std::string n = std::to_string(trials), j = std::to_string(lanes);
  std::vector<std::string> args = {VESK_CLI, "run", "-g", kGen, "-s", kCopy, "-p",
                                   kCopy,    "-n",  n,    "-j", j,    "-q"};
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, dir.path().toLocal8Bit().constData());
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  const double childrenBefore = CpuSecondsOf(RUSAGE_CHILDREN);
  const auto start = Clock::now();
  pid_t pid;
  if (posix_spawn(&pid, args[0].c_str(), &actions, nullptr, argv.data(), environ) != 0) {
    std::fprintf(stderr, "cannot start %s\n", args[0].c_str());
    std::exit(1);
  }
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  waitpid(pid, &status, 0);
  const double elapsed = Seconds(Clock::now() - start);
  lastTotalCpuPerTrial = (CpuSecondsOf(RUSAGE_CHILDREN) - childrenBefore) / trials;
  // Exit status 0: no difference in the trials asked for.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "vesk run failed (status %d)\n", status);
    std::exit(1);
  }
  return trials / elapsed;
}

double RunWindows(int trials, int lanes) {
  QTemporaryDir dir;
  const QString previous = QDir::currentPath();
  QDir::setCurrent(dir.path());
  MainWindow main;
  QStringList messages;
  main.showMessage = [&](const QString& text) { messages << text; };
  Named<QLineEdit>(main, "Generator")->setText(QString::fromStdString(kGen));
  Named<QLineEdit>(main, "Prog1Name")->setText(QString::fromStdString(kCopy));
  Named<QLineEdit>(main, "Prog2Name")->setText(QString::fromStdString(kCopy));
  vesk::JobOptions options = main.jobOptions();
  options.lanes = lanes;
  main.setJobOptions(options);
  main.show();
  std::int32_t finished = 0;
  // In the loop startJob runs while the Comparing window is up: bound the
  // job, press "Go!!".
  QTimer::singleShot(0, &main, [&] {
    ComparingWindow* window = main.runningJob();
    if (window == nullptr) return;
    window->job().record.maxTrials = trials;
    Named<QPushButton>(*window, "Pause")->click();
    QObject::connect(window, &QDialog::finished, &main,
                     [&, window] { finished = window->job().record.finishedTrials; });
  });
  const double cpuBefore = ThreadCpuSeconds();
  const double selfBefore = CpuSecondsOf(RUSAGE_SELF);
  const double childrenBefore = CpuSecondsOf(RUSAGE_CHILDREN);
  const auto start = Clock::now();
  Named<QPushButton>(main, "Go")->click();
  const double elapsed = Seconds(Clock::now() - start);
  lastToolCpuPerTrial = (CpuSecondsOf(RUSAGE_SELF) - selfBefore) / trials;
  lastTotalCpuPerTrial =
      lastToolCpuPerTrial + (CpuSecondsOf(RUSAGE_CHILDREN) - childrenBefore) / trials;
  uiThreadShare = std::max(uiThreadShare, (ThreadCpuSeconds() - cpuBefore) / elapsed);
  QDir::setCurrent(previous);
  if (finished != trials) {
    std::fprintf(stderr, "the windows' job ended after %d trials: %s\n", finished,
                 qPrintable(messages.join(" | ")));
    std::exit(1);
  }
  return trials / elapsed;
}

}  // namespace

int main(int argc, char** argv) {
  const int trials = argc > 1 ? std::atoi(argv[1]) : 2000;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
  if (trials < 1 || rounds < 1) {
    std::fprintf(stderr, "usage: %s [TRIALS] [ROUNDS]\n", argv[0]);
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  // The windows remember their fields at every job: not in the user's store.
  QTemporaryDir settings;
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());

  std::printf("%d trials, best of %d rounds; ratio = windows / vesk\n", trials, rounds);
  std::printf("%-6s %12s %12s %8s %14s %10s\n", "lanes", "windows/s", "vesk/s", "ratio",
              "median ratio", "UI thread");
  for (const int lanes : {1, 2}) {
    double windows = 0, vesk = 0;
    uiThreadShare = 0;
    // Each round runs both back to back, so that a load that comes and goes
    // on the machine weighs on both alike: the median of the rounds' own
    // ratios is the steadier figure.
    std::vector<double> ratios;
    for (int round = 0; round < rounds; ++round) {
      const double v = RunVesk(trials, lanes);
      const double vCpu = lastTotalCpuPerTrial;
      const double w = RunWindows(trials, lanes);
      std::printf(
          "  round %d: windows %.1f/s (%.0f us CPU a trial, %.0f of it the tool's), "
          "vesk %.1f/s (%.0f us CPU a trial, with its children)\n",
          round + 1, w, 1e6 * lastTotalCpuPerTrial, 1e6 * lastToolCpuPerTrial, v, 1e6 * vCpu);
      vesk = std::max(vesk, v);
      windows = std::max(windows, w);
      ratios.push_back(w / v);
    }
    std::sort(ratios.begin(), ratios.end());
    const double median = ratios.size() % 2 == 1
                              ? ratios[ratios.size() / 2]
                              : (ratios[ratios.size() / 2 - 1] + ratios[ratios.size() / 2]) / 2;
    std::printf("%-6d %12.1f %12.1f %8.3f %14.3f %9.1f%%\n", lanes, windows, vesk, windows / vesk,
                median, 100 * uiThreadShare);
    std::fflush(stdout);
  }
  return 0;
}
