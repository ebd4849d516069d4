// Jobs run from the main window, as the user runs them: "Go~~!", then the
// Comparing window, then one message. The message box is replaced by a
// list of the messages shown; fixture programs stand in for the user's.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/file_ops.h"
#include "engine/job/job_record.h"
#include "engine/setup/job_files.h"
#include "tests/support/descriptor_limit.h"
#include "tests/ui/ui_harness.h"
#include "ui/ComparingWindow.h"
#include "ui/MainWindow.h"
#include "ui/PreparingWindow.h"

using vesk::uitest::Child;
using vesk::uitest::SetFixtures;
using vesk::test::Fixture;
using vesk::test::ListDir;
using vesk::uitest::CurrentTempDir;
using vesk::uitest::kPatienceMs;
using vesk::uitest::PressGo;
using vesk::uitest::SetPrograms;

namespace {

const QString kFileNotExists = QString::fromUtf8(vesk::kFileNotExistsMessage.data());
const QString kCannotCreate = QString::fromUtf8(vesk::kCannotCreateScratchMessage.data());

// A main window whose messages are collected instead of shown, each with
// the sentence the box would show under it, with the three programs set to
// fixtures.
struct MainWindowUnderTest {
  MainWindowUnderTest(const QString& gen, const QString& prog1, const QString& prog2) {
    window.showMessage = [this](const QString& message) {
      messages << message;
      informative << window.messageInformativeText();
    };
    SetFixtures(window, gen.toStdString(), prog1.toStdString(), prog2.toStdString());
    window.show();
  }
  MainWindow window;
  QStringList messages;
  QStringList informative;
};

int Count(const ComparingWindow& window) {
  return Child<QLabel>(window, "Counters")->text().toInt();
}

// Starts the job and waits until trial `trial` is shown.
void GoAndWaitFor(ComparingWindow& window, int trial) {
  Child<QPushButton>(window, "Pause")->click();
  QCOMPARE(Child<QPushButton>(window, "Pause")->text(), QString("Pause"));
  QTRY_VERIFY_WITH_TIMEOUT(Count(window) >= trial, kPatienceMs);
}

// Whether a child of this process has ended and not been reaped.
bool HasZombieChild() {
  siginfo_t info{};
  return ::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid != 0;
}

// Whether the worker is held at its gate, taking no further step.
bool Parked(ComparingWindow& window) {
  return window.job().control.WaitUntilParked(std::chrono::milliseconds(0));
}

// The directory's names, with every scratch name (seven digits) shown as
// "#######", so that leftovers can be compared whatever was drawn.
QStringList Leftovers(const CurrentTempDir& dir) {
  QStringList names;
  for (const std::string& name : ListDir(dir.path())) {
    names << (vesk::test::IsScratchName(name) ? QString("#######") : QString::fromStdString(name));
  }
  return names;
}

bool NoScratchDirectory(const CurrentTempDir& dir) {
  for (const std::string& name : vesk::test::ScratchNamesIn(dir.path()))
    if (vesk::IsDirectory(dir / name)) return false;
  return true;
}

enum Action { kGo, kHaltBeforeGo, kHaltWhileRunning, kHaltWhileHeld };

}  // namespace

class JobTest : public QObject {
  Q_OBJECT

 private slots:
  void setupFails_data();
  void setupFails();
  void lanesThatCannotStart();
  void lanesShownBeforeGo_data();
  void lanesShownBeforeGo();
  void outcome_data();
  void outcome();
  void settingsReachTheJob();
  void pauseAndResume();
  void haltSaidInTheStatusLine();
  void closingHalts_data();
  void closingHalts();
  void slowInterpreterNoted_data();
  void slowInterpreterNoted();
  void twoJobsTwoScratchNames();
  void slowCompileStopped_data();
  void slowCompileStopped();
  void jobRunsInItsFolder_data();
  void jobRunsInItsFolder();
};

void JobTest::setupFails_data() {
  QTest::addColumn<QString>("generator");    // the text typed; empty keeps the default
  QTest::addColumn<QStringList>("files");    // regular files made beforehand
  QTest::addColumn<QStringList>("folders");  // folders made beforehand
  QTest::addColumn<QString>("message");

  // The first program that cannot be copied is named, with why.
  QTest::newRow("all three missing") << "" << QStringList() << QStringList()
                                     << kFileNotExists + ": the generator (Generator.exe)";
  QTest::newRow("generator is a folder") << "" << QStringList({"Standard.exe", "Yourprog.exe"})
                                         << QStringList({"Generator.exe"})
                                         << "Error:the generator (Generator.exe) is a folder";
  QTest::newRow("program 1 missing") << "" << QStringList({"Generator.exe", "Yourprog.exe"})
                                     << QStringList()
                                     << kFileNotExists + ": program 1 (Standard.exe)";
  QTest::newRow("program 2 missing") << "" << QStringList({"Generator.exe", "Standard.exe"})
                                     << QStringList()
                                     << kFileNotExists + ": program 2 (Yourprog.exe)";
  // A regular file that cannot be read through: copying it fails even as root.
  QTest::newRow("copy cannot be made")
      << "/proc/self/mem" << QStringList({"Standard.exe", "Yourprog.exe"}) << QStringList()
      << kCannotCreate;
}

void JobTest::setupFails() {
  QFETCH(QString, generator);
  QFETCH(QStringList, files);
  QFETCH(QStringList, folders);
  QFETCH(QString, message);
  CurrentTempDir dir;
  for (const QString& name : files) vesk::test::WriteFile(dir / name.toStdString(), "");
  for (const QString& name : folders)
    QVERIFY(::mkdir((dir / name.toStdString()).c_str(), 0755) == 0);
  const std::vector<std::string> before = ListDir(dir.path());

  MainWindow main;
  QStringList messages;
  main.showMessage = [&](const QString& shown) { messages << shown; };
  if (!generator.isEmpty()) Child<QLineEdit>(main, "Generator")->setText(generator);
  main.show();
  QVERIFY(!PressGo(main, [](ComparingWindow&) {}));
  QCOMPARE(messages.size(), 1);
  if (message == kCannotCreate) {
    // The copy that could not be made, and why, follow the design's words.
    QVERIFY2(messages[0].startsWith(message + " (") && messages[0].contains("/Gen.exe): "),
             qPrintable(messages[0]));
  } else {
    QCOMPARE(messages[0], message);
  }
  QVERIFY(main.isEnabled());
  // Nothing is made when a program is missing; after a failed copy,
  // whatever was made stays as it is.
  if (message != kCannotCreate) QCOMPARE(ListDir(dir.path()), before);
}

void JobTest::lanesShownBeforeGo_data() {
  QTest::addColumn<int>("lanes");  // as chosen in the Options dialog
  QTest::newRow("one") << 1;
  QTest::newRow("two") << 2;
  QTest::newRow("one per core") << 0;
}

// Before "Go!!" the window says how many lanes the job will run, none busy.
void JobTest::lanesShownBeforeGo() {
  QFETCH(int, lanes);
  CurrentTempDir dir;
  MainWindowUnderTest main("gen", "copy", "copy");
  vesk::JobOptions options = main.window.jobOptions();
  options.lanes = lanes;
  main.window.setJobOptions(options);
  QString shown;
  QVERIFY(PressGo(main.window, [&](ComparingWindow& window) {
    shown = Child<QLabel>(window, "LanesBusy")->text();
  }));
  QCOMPARE(shown, QStringLiteral("0 of %1").arg(vesk::LanesWanted(options)));
}

// A job whose lanes cannot all be started (the process is out of
// descriptors) ends in a message, not in the end of the program, and leaves
// nothing behind.
void JobTest::lanesThatCannotStart() {
#ifdef VESK_SANITIZED
  QSKIP("the sanitizers' runtime needs descriptors of its own");
#endif
  CurrentTempDir dir;
  MainWindowUnderTest main("gen", "copy", "copy");
  vesk::JobOptions options = main.window.jobOptions();
  options.lanes = 200;
  main.window.setJobOptions(options);
  bool cameUp = false;
  {
    std::optional<vesk::test::ScopedDescriptorLimit> limit;
    cameUp = PressGo(main.window, [&](ComparingWindow& window) {
      limit.emplace(20);
      Child<QPushButton>(window, "Pause")->click();
      QTRY_VERIFY_WITH_TIMEOUT(!window.isVisible(), kPatienceMs);
    });
  }
  QVERIFY(cameUp);
  QCOMPARE(main.messages.size(), 1);
  QVERIFY2(main.messages[0].startsWith("Error:"), qPrintable(main.messages[0]));
  QVERIFY(main.window.isEnabled());
  QCOMPARE(ListDir(dir.path()), std::vector<std::string>());
  QVERIFY(vesk::test::NoChildProcesses());
}

void JobTest::outcome_data() {
  QTest::addColumn<QString>("gen");
  QTest::addColumn<QString>("prog1");
  QTest::addColumn<QString>("prog2");
  QTest::addColumn<int>("action");
  QTest::addColumn<QString>("message");
  QTest::addColumn<QString>("status");  // the status bar when it closed; "*" for any
  QTest::addColumn<int>("minCount");    // Counters when it closed
  QTest::addColumn<int>("maxCount");
  QTest::addColumn<bool>("checkLeftovers");
  QTest::addColumn<QStringList>("leftovers");  // the working directory afterwards
  QTest::addColumn<QString>("informative");     // the sentence under the message

  QTest::newRow("first trial differs")
      << "gen"
      << "copy"
      << "differ" << int{kGo} << "Difference Data Found!"
      << "Terminating" << 1 << 1 << true << QStringList({"input.txt"})
      << "After 1 trial. The input file input.txt holds the failing case.";
  QTest::newRow("program 2 writes nothing")
      << "gen"
      << "copy"
      << "silent" << int{kGo} << "Program2 Has no Output"
      << "Running Program 2" << 1 << 1 << true << QStringList({"input.txt"}) << QString();
  // The time limit is 1 s of CPU time, so the watchdog fires after about one
  // second of spinning.
  QTest::newRow("program 2 over its time limit")
      << "gen"
      << "copy"
      << "spin" << int{kGo} << "Program2 Timelimit Exceed"
      << "Running Program 2" << 1 << 1 << true << QStringList({"input.txt"}) << QString();
  QTest::newRow("halt before Go!!") << "gen"
                                    << "copy"
                                    << "copy" << int{kHaltBeforeGo} << "Aborted"
                                    << "" << 0 << 0 << true << QStringList() << QString();
  // Whatever the interrupted trial made stays; only the scratch directory goes.
  QTest::newRow("halt while trials run") << "gen"
                                         << "copy"
                                         << "copy" << int{kHaltWhileRunning} << "Aborted"
                                         << "*" << 3 << INT_MAX << false << QStringList() << QString();
  QTest::newRow("halt while held") << "gen"
                                   << "copy"
                                   << "copy" << int{kHaltWhileHeld} << "Aborted"
                                   << "*" << 1 << INT_MAX << false << QStringList() << QString();
}

void JobTest::outcome() {
  QFETCH(QString, gen);
  QFETCH(QString, prog1);
  QFETCH(QString, prog2);
  QFETCH(int, action);
  QFETCH(QString, message);
  QFETCH(QString, status);
  QFETCH(int, minCount);
  QFETCH(int, maxCount);
  QFETCH(bool, checkLeftovers);
  QFETCH(QStringList, leftovers);
  QFETCH(QString, informative);
  CurrentTempDir dir;
  MainWindowUnderTest main(gen, prog1, prog2);
  int counted = -1;
  QString statusShown;

  const bool cameUp = PressGo(main.window, [&](ComparingWindow& window) {
    QVERIFY(!main.window.isEnabled());
    switch (action) {
      case kGo:
        Child<QPushButton>(window, "Pause")->click();
        QTRY_VERIFY_WITH_TIMEOUT(!window.isVisible(), kPatienceMs);
        break;
      case kHaltBeforeGo: Child<QPushButton>(window, "HaltBTN")->click(); break;
      case kHaltWhileRunning:
        GoAndWaitFor(window, 3);
        Child<QPushButton>(window, "HaltBTN")->click();
        break;
      case kHaltWhileHeld:
        GoAndWaitFor(window, 1);
        Child<QPushButton>(window, "Pause")->click();
        QTRY_VERIFY_WITH_TIMEOUT(Parked(window), kPatienceMs);
        Child<QPushButton>(window, "HaltBTN")->click();
        break;
    }
    QVERIFY(!window.isVisible());
    counted = Count(window);
    statusShown = Child<QStatusBar>(window, "StatusBar")->currentMessage();
  });

  QVERIFY(cameUp);
  QCOMPARE(main.messages, QStringList({message}));
  QCOMPARE(main.informative, QStringList({informative}));
  QVERIFY2(counted >= minCount && counted <= maxCount, qPrintable(QString::number(counted)));
  if (status != "*") QCOMPARE(statusShown, status);
  QVERIFY(main.window.isEnabled());
  QVERIFY(vesk::test::NoChildProcesses());
  QVERIFY(NoScratchDirectory(dir));
  if (checkLeftovers) QCOMPARE(Leftovers(dir), leftovers);
}

void JobTest::settingsReachTheJob() {
  CurrentTempDir dir;
  MainWindowUnderTest main("gen", "copy", "copy");  // one program in two roles
  Child<QLineEdit>(main.window, "INF")->setText("in.dat");
  Child<QLineEdit>(main.window, "OUF")->setText("out.dat");
  Child<QCheckBox>(main.window, "IngoreSpace")->setChecked(true);
  for (int i = 0; i < 2; ++i) Child<QToolButton>(main.window, "Up")->click();
  PressGo(main.window, [&](ComparingWindow& window) {
    const vesk::JobRecord& record = window.job().record;
    const std::string& genCopy = record.programs[vesk::Role::kGenerator].copy;
    const std::string& prog1Copy = record.programs[vesk::Role::kProgram1].copy;
    const std::string& prog2Copy = record.programs[vesk::Role::kProgram2].copy;
    const std::string scratch = genCopy.substr(0, genCopy.find('/'));
    QCOMPARE(genCopy, scratch + "/Gen.exe");
    QCOMPARE(prog1Copy, scratch + "/1.exe");
    QCOMPARE(prog2Copy, scratch + "/2.exe");
    for (const std::string* copy : {&genCopy, &prog1Copy, &prog2Copy}) {
      QVERIFY(vesk::IsRegularFile(dir / *copy));
      QVERIFY(::access((dir / *copy).c_str(), X_OK) == 0);
    }
    QCOMPARE(record.inputName, std::string("in.dat"));
    QCOMPARE(record.outputName, std::string("out.dat"));
    QCOMPARE(record.comparison.mode, vesk::CompareMode::kIgnoreSpaces);
    QCOMPARE(record.limits.cpuMillis, 3000);
    QCOMPARE(window.WorkingDirectory(), std::filesystem::current_path().string());
    Child<QPushButton>(window, "HaltBTN")->click();
  });
  QCOMPARE(main.messages, QStringList({"Aborted"}));
  QCOMPARE(ListDir(dir.path()), std::vector<std::string>());
}

void JobTest::pauseAndResume() {
  CurrentTempDir dir;
  MainWindowUnderTest main("gen", "copy", "copy");
  PressGo(main.window, [&](ComparingWindow& window) {
    GoAndWaitFor(window, 1);
    Child<QPushButton>(window, "Pause")->click();
    QCOMPARE(Child<QPushButton>(window, "Pause")->text(), QString("Resume"));
    // Held: the worker waits at its gate and takes no further step.
    QTRY_VERIFY_WITH_TIMEOUT(Parked(window), kPatienceMs);
    // A program that ended while the job was held has been reaped already.
    QVERIFY(!HasZombieChild());
    // The window draws the last count the worker posted before it held.
    const int held = window.job().record.trialCount;
    QTRY_COMPARE_WITH_TIMEOUT(Count(window), held, kPatienceMs);
    // The status line says the job is held, at its step.
    auto* status = Child<QStatusBar>(window, "StatusBar");
    QVERIFY2(status->currentMessage().startsWith("Held: "), qPrintable(status->currentMessage()));
    QVERIFY(status->currentMessage().size() > QString("Held: ").size());
    Child<QPushButton>(window, "Pause")->click();
    QCOMPARE(Child<QPushButton>(window, "Pause")->text(), QString("Pause"));
    QVERIFY(!status->currentMessage().startsWith("Held: "));
    QTRY_VERIFY_WITH_TIMEOUT(Count(window) > held, kPatienceMs);
    Child<QPushButton>(window, "HaltBTN")->click();
  });
  QCOMPARE(main.messages, QStringList({"Aborted"}));
}

// With the program's own showMessage: a halt the user asked for is said in
// the main window's status line, with no box to dismiss.
void JobTest::haltSaidInTheStatusLine() {
  CurrentTempDir dir;
  MainWindow main;
  SetFixtures(main, "gen", "copy", "copy");
  main.show();
  QStringList boxes;
  QTimer guard;  // a box that should not be there is recorded and closed
  connect(&guard, &QTimer::timeout, &main, [&] {
    if (QWidget* box = QApplication::activeModalWidget()) {
      boxes << box->windowTitle();
      box->close();
    }
  });
  guard.start(10);
  QVERIFY(PressGo(main, [&](ComparingWindow& window) {
    GoAndWaitFor(window, 1);
    Child<QPushButton>(window, "HaltBTN")->click();
  }));
  QCOMPARE(boxes, QStringList());
  QCOMPARE(Child<QStatusBar>(main, "MainStatus")->currentMessage(), QString("Aborted"));
}

void JobTest::closingHalts_data() {
  QTest::addColumn<int>("how");
  QTest::addColumn<bool>("quits");  // the main window closes too, with no message
  QTest::newRow("Escape") << 0 << false;
  QTest::newRow("close()") << 1 << false;
  QTest::newRow("window manager's close") << 2 << false;
  QTest::newRow("main window's close()") << 3 << true;
  QTest::newRow("window manager's close of the main window") << 4 << true;
}

// Closing the Comparing window is "Halt"; closing the main window during a
// job halts it and then closes the main window too, leaving nothing behind.
void JobTest::closingHalts() {
  QFETCH(int, how);
  QFETCH(bool, quits);
  CurrentTempDir dir;
  MainWindowUnderTest main("gen", "copy", "copy");
  const bool cameUp = PressGo(main.window, [&](ComparingWindow& window) {
    GoAndWaitFor(window, 1);
    switch (how) {
      case 0: QTest::keyClick(&window, Qt::Key_Escape); break;
      case 1: window.close(); break;
      case 2: window.windowHandle()->close(); break;
      case 3: main.window.close(); break;
      case 4: main.window.windowHandle()->close(); break;
    }
    QVERIFY(!window.isVisible());
  });
  QVERIFY(cameUp);
  QCOMPARE(main.messages, quits ? QStringList() : QStringList({"Aborted"}));
  QCOMPARE(main.window.isVisible(), !quits);
  // The scratch directory is gone. (A halt leaves the trial's files as they
  // were at its step, an answer renamed aside among them.)
  for (const std::string& name : ListDir(dir.path())) {
    QVERIFY2(!(vesk::test::IsScratchName(name) && std::filesystem::is_directory(dir / name)),
             name.c_str());
  }
}

void JobTest::twoJobsTwoScratchNames() {
  CurrentTempDir dir;
  MainWindowUnderTest main("gen", "copy", "differ");
  QStringList scratch;
  for (int job = 0; job < 2; ++job) {
    PressGo(main.window, [&](ComparingWindow& window) {
      const QString genExe =
          QString::fromStdString(window.job().record.programs[vesk::Role::kGenerator].copy);
      QVERIFY(genExe.endsWith("/Gen.exe"));
      scratch << genExe.section('/', 0, 0);
      QVERIFY(vesk::IsDirectory(dir / scratch.last().toStdString()));
      Child<QPushButton>(window, "Pause")->click();
      QTRY_VERIFY_WITH_TIMEOUT(!window.isVisible(), kPatienceMs);
    });
  }
  QCOMPARE(main.messages, QStringList({"Difference Data Found!", "Difference Data Found!"}));
  QCOMPARE(scratch.size(), 2);
  for (const QString& name : scratch) {
    QCOMPARE(name.size(), 7);
    QVERIFY(!vesk::IsDirectory(dir / name.toStdString()));
  }
  QVERIFY(scratch[0] != scratch[1]);
  QCOMPARE(Leftovers(dir), QStringList({"input.txt"}));
}


void JobTest::slowInterpreterNoted_data() {
  QTest::addColumn<QString>("interpreter");
  QTest::addColumn<bool>("noted");
  QTest::newRow("slow to start") << "slow_python" << true;
  QTest::newRow("quick to start") << "fast_python" << false;
}

// An interpreter that takes much of the time limit to start is said once, in
// the Comparing window's details, before "Go!!".
void JobTest::slowInterpreterNoted() {
  QFETCH(QString, interpreter);
  QFETCH(bool, noted);
  CurrentTempDir dir;
  vesk::test::WriteFile(dir / "gen.py", "open('input.txt', 'w').write('1\\n')\n");
  MainWindowUnderTest main("gen", "copy", "copy");
  SetPrograms(main.window, "gen.py", QString::fromStdString(vesk::test::Fixture("copy")),
              QString::fromStdString(vesk::test::Fixture("copy")));
  vesk::JobOptions options = main.window.jobOptions();
  options.python = vesk::test::Fixture(interpreter.toStdString());
  main.window.setJobOptions(options);
  QString note;
  QVERIFY(PressGo(main.window, [&](ComparingWindow& window) {
    if (auto* label = window.findChild<QLabel*>("InterpreterNote")) note = label->text();
    Child<QPushButton>(window, "HaltBTN")->click();
  }));
  if (noted) {
    QVERIFY2(note.startsWith(QString::fromStdString(options.python) + " takes "), qPrintable(note));
    QVERIFY2(note.endsWith("more than a tenth of the time limit (1 s); choose another under "
                           "Control, Options..."),
             qPrintable(note));
  } else {
    QCOMPARE(note, QString());
  }
  QVERIFY(NoScratchDirectory(dir));
}

void JobTest::slowCompileStopped_data() {
  QTest::addColumn<int>("how");
  QTest::addColumn<bool>("quits");  // the main window closes too, with no message
  QTest::newRow("Cancel") << 0 << false;
  QTest::newRow("Escape") << 1 << false;
  QTest::newRow("window manager's close of the Preparing window") << 2 << false;
  QTest::newRow("main window's close()") << 3 << true;
  QTest::newRow("window manager's close of the main window") << 4 << true;
}

// While a source compiles, the windows go on: timers fire, the Preparing
// window comes up saying what is compiling, and the main window's status
// line says it too. Stopping it ends the compiler (and what it started) at
// once and leaves nothing in the job's folder.
void JobTest::slowCompileStopped() {
  QFETCH(int, how);
  QFETCH(bool, quits);
  CurrentTempDir dir;
  vesk::uitest::SlowCompiler compiler;
  vesk::test::WriteFile(dir / "sol.cpp", "int main() {}\n");
  MainWindowUnderTest main("gen", "copy", "copy");
  Child<QLineEdit>(main.window, "Prog2Name")->setText("sol.cpp");
  const std::vector<std::string> before = ListDir(dir.path());
  int ticks = 0;
  QTimer ticker;
  connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
  ticker.start(1);
  int helper = 0;
  bool stopped = false;
  QTimer::singleShot(0, &main.window, [&] {
    PreparingWindow* preparing = main.window.preparingJob();
    QVERIFY(preparing != nullptr);
    QTRY_VERIFY_WITH_TIMEOUT((helper = compiler.helper()) > 0, kPatienceMs);
    const int ticked = ticks;
    QTRY_VERIFY_WITH_TIMEOUT(ticks > ticked, kPatienceMs);
    QTRY_VERIFY_WITH_TIMEOUT(preparing->isVisible(), kPatienceMs);
    const QString compiling("Compiling program 2 (sol.cpp)...");
    QTRY_COMPARE_WITH_TIMEOUT(Child<QLabel>(*preparing, "PreparingStatus")->text(), compiling,
                              kPatienceMs);
    QCOMPARE(Child<QStatusBar>(main.window, "MainStatus")->currentMessage(), compiling);
    QVERIFY(Child<QProgressBar>(*preparing, "PreparingBusy")->isVisible());
    QVERIFY(!Child<QPushButton>(main.window, "Go")->isEnabled());
    QCOMPARE(::kill(helper, 0), 0);  // still compiling
    switch (how) {
      case 0: Child<QPushButton>(*preparing, "CancelBTN")->click(); break;
      case 1: QTest::keyClick(preparing, Qt::Key_Escape); break;
      case 2: preparing->windowHandle()->close(); break;
      case 3: main.window.close(); break;
      case 4: main.window.windowHandle()->close(); break;
    }
    QCOMPARE(Child<QLabel>(*preparing, "PreparingStatus")->text(), QString("Cancelling..."));
    QVERIFY(!Child<QPushButton>(*preparing, "CancelBTN")->isEnabled());
    stopped = true;
  });
  QVERIFY(!PressGo(main.window, [](ComparingWindow&) {}));
  QVERIFY(stopped);
  QVERIFY(main.window.preparingJob() == nullptr);
  QVERIFY(vesk::test::WaitUntilGone(helper, kPatienceMs));
  QCOMPARE(main.messages, quits ? QStringList() : QStringList({"Aborted"}));
  QCOMPARE(main.window.isVisible(), !quits);
  if (!quits) QVERIFY(Child<QPushButton>(main.window, "Go")->isEnabled());
  QCOMPARE(ListDir(dir.path()), before);
  QVERIFY(vesk::test::NoChildProcesses());
}

void JobTest::jobRunsInItsFolder_data() {
  QTest::addColumn<QString>("folder");     // the Folder field: "~" for the current directory
  QTest::addColumn<QString>("inputName");  // the INF field
  QTest::addColumn<QString>("named");      // the input as the message names it; ~: the folder
  QTest::newRow("a folder by its whole path") << "~/work"
                                              << "input.txt"
                                              << "~/work/input.txt";
  QTest::newRow("a folder relative to the current one") << "work"
                                                        << "input.txt"
                                                        << "~/work/input.txt";
  QTest::newRow("the current directory") << "~"
                                         << "input.txt"
                                         << "input.txt";
  QTest::newRow("another input name") << "~"
                                      << "in.dat"
                                      << "in.dat";
  QTest::newRow("another input name elsewhere") << "work"
                                                << "in.dat"
                                                << "~/work/in.dat";
}

// A job runs in the Folder field's folder: its programs named without a
// whole path are found there, its input and kept answers are written there,
// and the message names the input with its folder when that is not the
// current directory.
void JobTest::jobRunsInItsFolder() {
  QFETCH(QString, folder);
  QFETCH(QString, inputName);
  QFETCH(QString, named);
  CurrentTempDir dir;
  const QString here = QString::fromStdString(dir.path());
  folder.replace('~', here);
  named.replace('~', here);
  const std::string work = QDir(here).absoluteFilePath(folder).toStdString();
  if (work != dir.path()) QVERIFY(::mkdir(work.c_str(), 0755) == 0);
  // The programs by names that only the job's folder has: they write and
  // read the input named, and differ at once.
  const std::string input = inputName.toStdString();
  for (const auto& [name, script] : {std::pair{"gen", "echo 1 > '" + input + "'"},
                                     std::pair{"one", "cat '" + input + "' > output.txt"},
                                     std::pair{"two", std::string("echo 2 > output.txt")}}) {
    vesk::test::WriteFile(work + "/" + name, "#!/bin/sh\n" + script + "\n");
    QVERIFY(::chmod((work + "/" + name).c_str(), 0755) == 0);
  }
  MainWindowUnderTest main("gen", "copy", "copy");
  SetPrograms(main.window, "gen", "one", "two");
  Child<QLineEdit>(main.window, "INF")->setText(inputName);
  Child<QLineEdit>(main.window, "Folder")->setText(folder);
  vesk::JobOptions options = main.window.jobOptions();
  options.keepAnswers = true;
  main.window.setJobOptions(options);
  QString ranIn;
  QVERIFY(PressGo(main.window, [&](ComparingWindow& window) {
    ranIn = QString::fromStdString(window.WorkingDirectory());
    Child<QPushButton>(window, "Pause")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!window.isVisible(), kPatienceMs);
  }));
  QCOMPARE(ranIn, QString::fromStdString(work));
  QCOMPARE(main.messages, QStringList({"Difference Data Found!"}));
  QCOMPARE(main.informative,
           QStringList({"After 1 trial. The input file " + named + " holds the failing case."}));
  std::vector<std::string> files = {"gen", input, "one", "output.txt.1", "output.txt.2", "two"};
  std::sort(files.begin(), files.end());
  QCOMPARE(ListDir(work), files);
  if (work != dir.path()) QCOMPARE(ListDir(dir.path()), std::vector<std::string>({"work"}));
}

QTEST_MAIN(JobTest)
#include "ui_job_test.moc"
