// SIGINT, SIGTERM and SIGHUP sent to the windowed program: they end it as
// "Halt" and "Exit" would, so that no child and no scratch directory
// outlives it.
//
// The test runs in-process, with the real main window, rather than starting
// the VeskCompare binary: that program takes no job from its command line,
// so only a click could start its job, and a test cannot click in another
// process without a display. Here the window is the program's own main window, which
// catches the signals itself, and the test drives it as ui_job_test does and
// signals its own process, as a user's `kill` would. The event loop the
// signal must end is QApplication::exec(), as in the program's main; its
// return value is the program's exit status.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "engine/base/file_ops.h"
#include "engine/base/unique_fd.h"
#include "engine/trial/outcome.h"
#include "tests/ui/ui_harness.h"
#include "ui/ComparingWindow.h"
#include "ui/MainWindow.h"

using vesk::uitest::Child;
using vesk::uitest::SetFixtures;
using vesk::test::Fixture;
using vesk::test::ParentOf;
using vesk::uitest::CurrentTempDir;
using vesk::uitest::kPatienceMs;
using vesk::uitest::PressGo;

namespace {

enum When { kNoJob, kJobRunning, kOutcomeShown, kCompiling };

// The pid that the grandchild_sleep fixture writes into the fifo once its
// grandchild exists; 0 while nothing has come. It does not wait: the job's
// worker waits on the UI thread at every step, so the UI thread must not.
pid_t ReadyPid(int fifo) {
  char text[32] = {};
  if (::read(fifo, text, sizeof text - 1) <= 0) return 0;
  return static_cast<pid_t>(std::atoi(text));
}

bool NoScratchDirectory(const CurrentTempDir& dir) {
  for (const std::string& name : vesk::test::ScratchNamesIn(dir.path()))
    if (vesk::IsDirectory(dir / name)) return false;
  return true;
}

}  // namespace

class InterruptTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void signalEndsTheProgram_data();
  void signalEndsTheProgram();
};

void InterruptTest::initTestCase() {
  // Whoever started the test may have left a signal ignored (nohup), and an
  // ignored signal stays ignored on purpose; these cases need all three.
  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) ::signal(sig, SIG_DFL);
}

void InterruptTest::signalEndsTheProgram_data() {
  QTest::addColumn<int>("sig");
  QTest::addColumn<int>("when");
  QTest::newRow("SIGTERM while a job's program sleeps") << SIGTERM << int{kJobRunning};
  QTest::newRow("SIGINT while a job's program sleeps") << SIGINT << int{kJobRunning};
  QTest::newRow("SIGHUP while a job's program sleeps") << SIGHUP << int{kJobRunning};
  QTest::newRow("SIGTERM with no job") << SIGTERM << int{kNoJob};
  QTest::newRow("SIGHUP while the outcome is shown") << SIGHUP << int{kOutcomeShown};
  QTest::newRow("SIGTERM while a source compiles") << SIGTERM << int{kCompiling};
}

void InterruptTest::signalEndsTheProgram() {
  QFETCH(int, sig);
  QFETCH(int, when);
  CurrentTempDir dir;
  QVERIFY(::mkfifo((dir / "ready.fifo").c_str(), 0600) == 0);
  const vesk::UniqueFd ready(
      ::open((dir / "ready.fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  QVERIFY(ready);

  // The window catches the signals from here on.
  MainWindow main;
  QStringList messages;
  const auto showBox = main.showMessage;
  main.showMessage = [&](const QString& message) {
    messages << message;
    // The real message box, with the signal arriving while it is up.
    if (when == kOutcomeShown) {
      QTimer::singleShot(0, [sig] { ::kill(::getpid(), sig); });
      showBox(message);
    }
  };
  // Program 1 starts a grandchild, reports it in ready.fifo, and sleeps for
  // ever without using CPU time: only a halt ends it.
  const char* prog1 = when == kJobRunning ? "grandchild_sleep" : "copy";
  SetFixtures(main, "gen", prog1, "differ");
  // A compiler that works until it is ended.
  std::optional<vesk::uitest::SlowCompiler> compiler;
  int compilerHelper = 0;
  if (when == kCompiling) {
    compiler.emplace();
    vesk::test::WriteFile(dir / "sol.cpp", "int main() {}\n");
    Child<QLineEdit>(main, "Prog2Name")->setText("sol.cpp");
  }
  main.show();

  pid_t child = 0, grandchild = 0;
  vesk::Outcome outcome = vesk::Outcome::kNone;
  bool jobCameUp = false;
  QTimer::singleShot(0, &main, [&] {
    if (when == kNoJob) {
      ::kill(::getpid(), sig);
      return;
    }
    // In the loop that waits for the preparation: the signal once the
    // compiler is at work.
    if (when == kCompiling) {
      QTimer::singleShot(0, [&, sig] {
        QTRY_VERIFY_WITH_TIMEOUT((compilerHelper = compiler->helper()) > 0, kPatienceMs);
        ::kill(::getpid(), sig);
      });
    }
    jobCameUp = PressGo(main, [&](ComparingWindow& window) {
      Child<QPushButton>(window, "Pause")->click();  // "Go!!"
      if (when == kOutcomeShown) {
        QTRY_VERIFY_WITH_TIMEOUT(!window.isVisible(), kPatienceMs);
        return;
      }
      // QTRY evaluates its condition more than once: read until a pid came.
      const auto started = [&] {
        if (grandchild <= 0) grandchild = ReadyPid(ready.get());
        return grandchild > 0;
      };
      QTRY_VERIFY_WITH_TIMEOUT(started(), kPatienceMs);
      child = ParentOf(grandchild);
      QCOMPARE(ParentOf(child), ::getpid());
      ::kill(::getpid(), sig);
      QTRY_VERIFY_WITH_TIMEOUT(!window.isVisible(), kPatienceMs);
      outcome = window.job().record.outcome;
    });
  });
  // Only a guard against a hang: a signal that does not end the loop fails
  // the test with -1.
  QTimer guard;
  guard.setSingleShot(true);
  connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(-1); });
  guard.start(kPatienceMs);

  const int status = QApplication::exec();
  QCOMPARE(status, 128 + sig);
  QCOMPARE(QApplication::activeModalWidget(), nullptr);  // no message box left up
  switch (when) {
    case kNoJob:
      QVERIFY(messages.isEmpty());
      break;
    case kJobRunning:
      QVERIFY(jobCameUp);
      QVERIFY(outcome == vesk::Outcome::kAborted);
      QVERIFY(messages.isEmpty());  // no outcome shown on the way out
      QVERIFY(vesk::test::WaitUntilGone(child, kPatienceMs));
      QVERIFY(vesk::test::WaitUntilGone(grandchild, kPatienceMs));
      break;
    case kOutcomeShown:
      QVERIFY(jobCameUp);
      QCOMPARE(messages, QStringList({"Difference Data Found!"}));
      break;
    case kCompiling:
      QVERIFY(!jobCameUp);
      QVERIFY(messages.isEmpty());
      QVERIFY(compilerHelper > 0);
      QVERIFY(vesk::test::WaitUntilGone(compilerHelper, kPatienceMs));
      break;
  }
  QVERIFY(vesk::test::NoChildProcesses());
  QVERIFY(NoScratchDirectory(dir));
}

QTEST_MAIN(InterruptTest)
#include "ui_interrupt_test.moc"
