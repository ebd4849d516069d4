// What the main window remembers from one start to the next, programs
// dropped on its fields, and the folder the "..." dialog starts in.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDropEvent>
#include <QFileDialog>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QWindow>

#include <memory>

#include "tests/ui/ui_harness.h"
#include "ui/ComparingWindow.h"
#include "ui/MainWindow.h"
#include "ui/OptionsDialog.h"
#include "ui/RememberedFields.h"

using vesk::uitest::Child;
using vesk::uitest::SetFixtures;
using vesk::test::Fixture;
using vesk::uitest::CurrentTempDir;
using vesk::uitest::ForgetRemembered;
using vesk::uitest::PressGo;

namespace {

// Holds copies, so a state taken from one window can still be compared after that window is
// destroyed, as restoredAfterAJob does.
struct Shown {
  QStringList texts;
  bool ignoreSpaces;
  vesk::JobOptions options;
};

Shown ShownBy(const MainWindow& main) {
  QStringList texts;
  // The order here fixes the indexes into texts: TimeLimit comes last, and restoredAfterAJob reads
  // it as texts[5].
  for (const char* field : {"Generator", "Prog1Name", "Prog2Name", "INF", "OUF", "TimeLimit"})
    texts << Child<QLineEdit>(main, field)->text();
  return {texts, Child<QCheckBox>(main, "IngoreSpace")->isChecked(), main.jobOptions()};
}

// An option left out here could be lost between starts without a test noticing. A failing QCOMPARE
// returns from this helper but not from its caller, so the test is marked failed and yet runs on.
void CompareOptions(const vesk::JobOptions& a, const vesk::JobOptions& b) {
  QCOMPARE(a.stdio, b.stdio);
  QCOMPARE(a.runtimeErrors, b.runtimeErrors);
  QCOMPARE(a.keepAnswers, b.keepAnswers);
  QCOMPARE(a.lanes, b.lanes);
  // Compared as int, for which QtTest can print both values on a mismatch.
  QCOMPARE(int(a.check), int(b.check));
  QCOMPARE(a.numbersEpsilon, b.numbersEpsilon);
  QCOMPARE(int(a.numbersTolerance), int(b.numbersTolerance));
  QCOMPARE(a.checker, b.checker);
  QCOMPARE(a.interactor, b.interactor);
  QCOMPARE(a.cxxFlags, b.cxxFlags);
  QCOMPARE(a.cFlags, b.cFlags);
  QCOMPARE(a.sanitize, b.sanitize);
  QCOMPARE(a.python, b.python);
  QCOMPARE(a.memoryLimitMiB, b.memoryLimitMiB);
  QCOMPARE(a.wallLimitSecs, b.wallLimitSecs);
  QCOMPARE(a.outputLimitMiB, b.outputLimitMiB);
  QCOMPARE(a.seedArg, b.seedArg);
  QCOMPARE(a.seed, b.seed);
  QCOMPARE(a.shrink, b.shrink);
  QCOMPARE(a.shrinkSecs, b.shrinkSecs);
  QCOMPARE(a.validator, b.validator);
  QCOMPARE(a.saveCasesDir, b.saveCasesDir);
  QCOMPARE(a.replayDir, b.replayDir);
}

// Sends a drag of data onto edit and drops it, as a file manager would.
bool DropOn(QLineEdit* edit, QMimeData* data) {
  const QPoint at = edit->rect().center();
  // The event keeps a bare pointer to data, so the caller owns data and must keep it alive until
  // DropOn returns. sendEvent delivers at once, which is why events on the stack will do.
  QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(edit, &enter);
  // A widget that refuses the drag is sent no drop, so a refusal at either stage comes back as
  // false.
  if (!enter.isAccepted()) return false;
  QDropEvent drop(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(edit, &drop);
  return drop.isAccepted();
}

}  // namespace

class RememberedTest : public QObject {
  Q_OBJECT

 private slots:
  // QtTest calls init before each test and again before each row of a data-driven one, so what one
  // row saves does not become the next row's starting point.
  void init() { ForgetRemembered(); }
  void firstStartShowsTheDefaults();
  void restoredAfterAJob_data();
  void restoredAfterAJob();
  void savedOnEveryExit_data();
  void savedOnEveryExit();
  void notSavedWithoutAnExit();
  void positionOffEveryScreenIgnored();
  void widthRestored_data();
  void widthRestored();
  void programDropped_data();
  void programDropped();
  void browseStartsInTheLastFolder();
  void startedFromArguments_data();
  void startedFromArguments();
  void folderAtStart_data();
  void folderAtStart();
};

void RememberedTest::firstStartShowsTheDefaults() {
  // One window never calls restoreFields and so shows the defaults; the other restores with
  // nothing remembered. Comparing the two spares the test a list of default values.
  MainWindow fresh;
  const Shown before = ShownBy(fresh);
  MainWindow restored;
  restored.restoreFields();
  const Shown after = ShownBy(restored);
  QCOMPARE(after.texts, before.texts);
  QCOMPARE(after.ignoreSpaces, before.ignoreSpaces);
  CompareOptions(after.options, before.options);
  QCOMPARE(restored.pos(), fresh.pos());
}

void RememberedTest::restoredAfterAJob_data() {
  QTest::addColumn<bool>("ignoreSpaces");
  QTest::addColumn<int>("comparison");  // 0 none, 1 numbers, 2 checker
  QTest::addColumn<bool>("further");    // limits, seeds, shrinking and cases chosen
  // Between them the rows take the three-way options through their states. This one sets
  // runtimeErrors to false and outputLimitMiB to 64, the next sets true and 0, and the last leaves
  // both as the window gave them.
  QTest::newRow("blank-blind, everything else chosen") << true << 0 << true;
  QTest::newRow("numbers within EPS") << false << 1 << false;
  QTest::newRow("a checker") << false << 2 << false;
}

void RememberedTest::restoredAfterAJob() {
  QFETCH(bool, ignoreSpaces);
  QFETCH(int, comparison);
  QFETCH(bool, further);
  CurrentTempDir dir;
  // Declared outside the block because the first window is destroyed at its end, before the
  // comparison.
  Shown saved;
  QPoint position;
  {
    MainWindow main;
    main.showMessage = [](const QString&) {};
    SetFixtures(main, "gen", "copy", "copy");
    Child<QLineEdit>(main, "INF")->setText("in.dat");
    Child<QLineEdit>(main, "OUF")->setText("out.dat");
    for (int i = 0; i < 4; ++i) Child<QToolButton>(main, "Up")->click();
    Child<QCheckBox>(main, "IngoreSpace")->setChecked(ignoreSpaces);
    // Starts from the window's own options, so whatever a row does not set keeps its default and
    // is compared too.
    vesk::JobOptions options = main.jobOptions();
    options.stdio = true;
    options.keepAnswers = true;
    options.lanes = 0;
    if (comparison == 1) {
      options.check = vesk::AnswerCheck::kNumbers;
      // An eighth is exact in binary floating point, so it has no rounding of its own to blur the
      // comparison.
      options.numbersEpsilon = 0.125;
      options.numbersTolerance = vesk::NumberTolerance::kRelative;
    }
    if (comparison == 2) {
      options.check = vesk::AnswerCheck::kChecker;
      options.checker = Fixture("checker_judge");
    }
    // Runtime errors: turned off, turned on, and as the streams say.
    if (further) options.runtimeErrors = false;
    if (comparison == 1) options.runtimeErrors = true;
    // The output limit: none chosen, no limit, and a limit.
    if (comparison == 1) options.outputLimitMiB = 0;
    options.cxxFlags = "-O1";
    // Differs from the C++ flags, so mixing up the two settings would fail the comparison. The
    // space inside must survive as well.
    options.cFlags = "-O0 -g";
    if (further) options.sanitize = true;
    // The folder name has a space in it, so a path cut at spaces would not come back whole.
    if (further) options.python = "/opt/py 3/bin/python3";
    if (further) {
      options.memoryLimitMiB = 256;
      options.wallLimitSecs = 9;
      options.outputLimitMiB = 64;
      options.seedArg = true;
      // This is 2^63 - 1. A double would round it to 9223372036854775808, so a seed stored by way
      // of a double would come back one too large.
      options.seed = 9223372036854775807ULL;  // the largest, beyond a double's precision
      options.shrink = true;
      options.shrinkSecs = 45;
      options.validator = Fixture("valid_at_least_3");
      options.saveCasesDir = "cases";
      options.replayDir = "cases";
    }
    main.setJobOptions(options);
    main.move(123, 145);
    main.show();
    // Where the client area is: the frame around it is the window manager's.
    position = main.geometry().topLeft();
    // Taken once the fields, options and position are set and before the job starts, so it is the
    // state that the job was started with.
    saved = ShownBy(main);
    // Nothing in this block closes main, and notSavedWithoutAnExit shows that destroying a window
    // does not save. What comes back below therefore depends on the job having been run. Halting
    // ends that job early.
    QVERIFY(PressGo(
        main, [](ComparingWindow& window) { Child<QPushButton>(window, "HaltBTN")->click(); }));
  }
  MainWindow next;
  next.restoreFields();
  const Shown restored = ShownBy(next);
  QCOMPARE(restored.texts, saved.texts);
  // Pins the value that the four clicks on Up must have reached. Without it, clicks that did
  // nothing would leave equal texts on both sides and pass.
  QCOMPARE(restored.texts[5], QString("5"));
  QCOMPARE(restored.ignoreSpaces, saved.ignoreSpaces);
  CompareOptions(restored.options, saved.options);
  QCOMPARE(next.geometry().topLeft(), position);
  // As the Options dialog shows them again.
  OptionsDialog dialog(next.jobOptions());
  // The options must also survive being handed to the dialog and read back from it without any
  // edit.
  CompareOptions(dialog.options(), saved.options);
}

void RememberedTest::savedOnEveryExit_data() {
  QTest::addColumn<int>("how");
  // The number selects the case in the switch of savedOnEveryExit, so the two must be kept in
  // step.
  QTest::newRow("Exit button") << 0;
  QTest::newRow("Control, Exit") << 1;
  QTest::newRow("Ctrl+Q") << 2;
  QTest::newRow("window manager's close") << 3;
}

// Typed without a job, then the program ends: the next start shows them.
void RememberedTest::savedOnEveryExit() {
  QFETCH(int, how);
  QPoint position;
  int width = 0;
  {
    MainWindow main;
    Child<QLineEdit>(main, "Generator")->setText("typed, but no job started");
    Child<QCheckBox>(main, "IngoreSpace")->setChecked(true);
    main.move(77, 88);
    main.show();
    // The size and position are read below, so the window has to be on the screen first.
    QVERIFY(QTest::qWaitForWindowExposed(&main, vesk::uitest::kPatienceMs));
    // Made wider, as the user may.
    main.resize(main.width() + 120, main.height());
    // Read back instead of assuming 77, 88, since a window manager may place the window elsewhere.
    position = main.pos();
    width = main.width();
    switch (how) {
      case 0: Child<QPushButton>(main, "ExitBTN")->click(); break;
      case 1: Child<QAction>(main, "ExitMENU")->trigger(); break;
      case 2:
        main.activateWindow();
        // A shortcut reaches its action only in the active window, so the key press has to wait
        // for activation.
        QVERIFY(QTest::qWaitForWindowActive(&main, vesk::uitest::kPatienceMs));
        QTest::keyClick(&main, Qt::Key_Q, Qt::ControlModifier);
        break;
      // Closing the QWindow instead of calling close() on the widget takes the path of a request
      // from outside the program.
      case 3: main.windowHandle()->close(); break;
    }
    // Whichever way was used, the window must be gone from the screen while the object still
    // exists; its destruction comes after this check.
    QVERIFY(!main.isVisible());
  }
  MainWindow next;
  next.restoreFields();
  QCOMPARE(Child<QLineEdit>(next, "Generator")->text(), QString("typed, but no job started"));
  QVERIFY(Child<QCheckBox>(next, "IngoreSpace")->isChecked());
  // Shown before the checks, so that they see the place and width the window really gets, not just
  // values set on a hidden one.
  next.show();
  QCOMPARE(next.pos(), position);
  QCOMPARE(next.width(), width);
}

void RememberedTest::notSavedWithoutAnExit() {
  {
    MainWindow main;
    Child<QLineEdit>(main, "Generator")->setText("typed, but the window never closed");
  }
  MainWindow next;
  next.restoreFields();
  // The default text, which also shows that nothing typed in an earlier test is left over.
  QCOMPARE(Child<QLineEdit>(next, "Generator")->text(), QString("Generator.exe"));
}

void RememberedTest::positionOffEveryScreenIgnored() {
  MainWindow fresh;
  // Taking the fields of a fresh window gives a complete set, of which just the generator and the
  // position are then changed. Saving them directly needs no window to be closed.
  RememberedFields saved = fresh.fields();
  saved.generator = "gen";
  saved.position = QPoint(50000, 50000);  // a screen since unplugged
  SaveRememberedFields(saved);
  MainWindow next;
  next.restoreFields();
  // Shows that the saved fields were read at all. Otherwise the default position checked next
  // could simply mean that nothing was restored.
  QCOMPARE(Child<QLineEdit>(next, "Generator")->text(), QString("gen"));
  QCOMPARE(next.pos(), fresh.pos());
}

void RememberedTest::widthRestored_data() {
  QTest::addColumn<int>("extra");  // pixels over the least width the window takes, saved
  QTest::addColumn<bool>("fits");  // whether it comes back as saved
  QTest::newRow("wider") << 150 << true;
  QTest::newRow("narrower than its layout") << -100 << false;
  QTest::newRow("wider than the screen") << 50000 << false;
}

// The width comes back, within what the layout needs and the screen holds;
// the height is the layout's.
void RememberedTest::widthRestored() {
  QFETCH(int, extra);
  QFETCH(bool, fits);
  MainWindow fresh;
  fresh.show();
  // The least width comes from the layout, which is settled once the window is shown, so
  // minimumWidth() is read after that.
  QVERIFY(QTest::qWaitForWindowExposed(&fresh, vesk::uitest::kPatienceMs));
  RememberedFields saved = fresh.fields();
  // If the least width were 400, the rows would save 550, 300 and 50400. The first must come back
  // exactly, the second must be raised to at least 400, and the third must be cut to the screen.
  saved.width = fresh.minimumWidth() + extra;
  SaveRememberedFields(saved);
  MainWindow next;
  next.restoreFields();
  next.show();
  QVERIFY(QTest::qWaitForWindowExposed(&next, vesk::uitest::kPatienceMs));
  if (fits) QCOMPARE(next.width(), *saved.width);
  QVERIFY(next.width() >= next.minimumWidth());
  // Measured with the frame and against the available area, so window borders count and space
  // taken by panels does not.
  QVERIFY(next.frameGeometry().width() <= next.screen()->availableGeometry().width());
  QCOMPARE(next.height(), fresh.height());
}

void RememberedTest::programDropped_data() {
  QTest::addColumn<QStringList>("urls");
  QTest::addColumn<bool>("taken");
  QTest::newRow("one file") << QStringList({"file:///opt/judge/solution"}) << true;
  // Two files are refused as a whole; the first is not taken in their place.
  QTest::newRow("two files") << QStringList({"file:///a", "file:///b"}) << false;
  QTest::newRow("not a local file") << QStringList({"https://example.com/x"}) << false;
}

void RememberedTest::programDropped() {
  QFETCH(QStringList, urls);
  QFETCH(bool, taken);
  MainWindow main;
  main.show();
  for (const char* field : {"Generator", "Prog1Name", "Prog2Name"}) {
    auto* edit = Child<QLineEdit>(main, field);
    // Read anew for each field, because a refused drop must leave that field's own text unchanged.
    const QString before = edit->text();
    auto data = std::make_unique<QMimeData>();
    QList<QUrl> list;
    for (const QString& url : urls) list << QUrl(url);
    data->setUrls(list);
    data->setText(QString());  // only the files, as a file manager's drag
    const bool accepted = DropOn(edit, data.get());
    QCOMPARE(accepted, taken);
    QCOMPARE(edit->text(), taken ? QString("/opt/judge/solution") : before);
  }
}

void RememberedTest::browseStartsInTheLastFolder() {
  CurrentTempDir dir;
  const QString folder = QString::fromStdString(dir / "programs");
  QVERIFY(QDir().mkpath(folder));
  // The dialog has to find an existing file to accept; its content does not matter.
  vesk::test::WriteFile((folder + "/solution").toStdString(), "");
  MainWindow main;
  main.show();
  QStringList startedIn;
  const auto browse = [&](QPushButton* button, const QString& choose) {
    // The click below does not return until the modal dialog closes, so the timer is set first and
    // fires inside the dialog's own event loop. choose is captured by copy, while startedIn is
    // shared with the test.
    QTimer::singleShot(0, &main, [&, choose] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (dialog == nullptr) return;
      // Noted before selectFile, which can itself move the dialog to the chosen file's folder.
      startedIn << dialog->directory().absolutePath();
      if (choose.isEmpty()) {
        dialog->reject();
      } else {
        dialog->selectFile(choose);
        // accept() is protected in QFileDialog but public in QDialog. The call is virtual, so the
        // file dialog's own version still runs.
        static_cast<QDialog*>(dialog)->accept();
      }
    });
    button->click();
  };
  browse(Child<QPushButton>(main, "BrowseProg1"), folder + "/solution");
  // A different button from the one that chose the file, so the last folder has to be shared
  // between the fields. This dialog is cancelled, and the folder must outlast that too.
  browse(Child<QPushButton>(main, "BrowseProg2"), {});
  // Checked first: a failure returns here, before the list is indexed.
  QCOMPARE(startedIn.size(), 2);
  QCOMPARE(startedIn[0], QDir::currentPath());
  QCOMPARE(startedIn[1], folder);
  // Remembered across starts too.
  MainWindow next;
  // No restoreFields() here, and main is still open, so the folder must have been stored when the
  // file was chosen and must be found without restoring the fields.
  next.show();
  startedIn.clear();
  browse(Child<QPushButton>(next, "BrowseGen"), {});
  QCOMPARE(startedIn, QStringList({folder}));
}

void RememberedTest::startedFromArguments_data() {
  QTest::addColumn<QStringList>("arguments");
  QTest::addColumn<bool>("menu");
  QTest::newRow("a terminal's command") << QStringList({"VeskCompare"}) << false;
  QTest::newRow("the menu entry's") << QStringList({"VeskCompare", "--from-menu"}) << true;
  QTest::newRow("another word") << QStringList({"VeskCompare", "from-menu"}) << false;
}

void RememberedTest::startedFromArguments() {
  QFETCH(QStringList, arguments);
  QFETCH(bool, menu);
  // The false rows require just that the result is not kMenu. The first argument is the program's
  // name, as in a real command line.
  QCOMPARE(MainWindow::StartedFromArguments(arguments) == MainWindow::StartedFrom::kMenu, menu);
}

void RememberedTest::folderAtStart_data() {
  QTest::addColumn<QString>("folder");  // the Folder field when the window closed; ~: here
  QTest::addColumn<bool>("keyKept");    // false: the configuration holds no folder
  QTest::addColumn<QStringList>("programs");
  QTest::addColumn<bool>("menu");        // started from the menu, else from a terminal
  QTest::addColumn<QString>("atStart");  // the Folder field at the next start

  const QStringList relative = {"gen.cpp", "one", "two"};
  QTest::newRow("menu: the folder last used") << "~/a" << true << relative << true << "~/a";
  // Fields are tried in the order generator, first program, second program. The generator is
  // relative and is passed over, so ~/b/one decides before ~/a/two is looked at.
  QTest::newRow("menu: the folder last used is gone: the first program's by a whole path")
      << "~/gone" << true << QStringList({"gen.cpp", "~/b/one", "~/a/two"}) << true << "~/b";
  QTest::newRow("menu: no folder kept: the generator's")
      << "~/a" << false << QStringList({"~/b/gen", "~/a/one", "two"}) << true << "~/b";
  QTest::newRow("menu: an empty folder kept: a program's")
      << "" << true << QStringList({"sub/gen", "one", "~/a/two"}) << true << "~/a";
  // A relative name says nothing of the folder it was typed in.
  QTest::newRow("menu: no program by a whole path: here")
      << "~/gone" << true << QStringList({"b/gen", "one", "two"}) << true << "~";
  // A field is a command: its program's folder, not an argument's.
  QTest::newRow("menu: a command's program by a whole path")
      << "~/gone" << true << QStringList({"~/b/gen ~/a/data.txt", "one", "two"}) << true << "~/b";
  // The generator's program is gen, a relative name, so the whole path after it does not count.
  // "one" is relative too, which leaves "~/b/two 5": its program is ~/b/two and its folder ~/b.
  QTest::newRow("menu: a command's argument by a whole path says nothing")
      << "~/gone" << true << QStringList({"gen ~/a/data.txt", "one", "~/b/two 5"}) << true << "~/b";
  QTest::newRow("terminal: here, whatever was kept") << "~/a" << true << relative << false << "~";
}

// The job's folder is remembered; the next start from the menu begins in
// the folder last used, else in the folder of the first program named by a
// whole path, else here; a start from a terminal begins here.
void RememberedTest::folderAtStart() {
  QFETCH(QString, folder);
  QFETCH(bool, keyKept);
  QFETCH(QStringList, programs);
  QFETCH(bool, menu);
  QFETCH(QString, atStart);
  CurrentTempDir dir;
  const QString here = QString::fromStdString(dir.path());
  // Just a and b are created, so ~/gone in the rows names a folder that does not exist.
  for (const char* name : {"a", "b"}) QVERIFY(QDir(here).mkdir(name));
  for (QString* text : {&folder, &atStart}) text->replace('~', here);
  // Replaces each ~ in the text, so in a command such as "~/b/gen ~/a/data.txt" both paths become
  // whole.
  for (QString& program : programs) program.replace('~', here);
  {
    MainWindow main;
    main.show();
    Child<QLineEdit>(main, "Folder")->setText(folder);
    vesk::uitest::SetPrograms(main, programs[0], programs[1], programs[2]);
    main.close();
  }
  // Organization and application names must match those the program saves under, or the check
  // below would read an empty store.
  QSettings settings(QSettings::NativeFormat, QSettings::UserScope, "VeskCompare", "VeskCompare");
  // Confirms that closing the window wrote the key, even for a folder that is gone or empty. Only
  // then does removing it stand for a configuration that never held one.
  QCOMPARE(settings.value("files/folder").toString(), folder);
  if (!keyKept) settings.remove("files/folder");
  // Writes the removal out before the next window reads the settings.
  settings.sync();
  MainWindow next;
  next.restoreFields(menu ? MainWindow::StartedFrom::kMenu : MainWindow::StartedFrom::kTerminal);
  QCOMPARE(Child<QLineEdit>(next, "Folder")->text(), atStart);
  // Whichever folder was picked, the generator comes back just as it was typed; a relative name is
  // not turned into a whole path.
  QCOMPARE(Child<QLineEdit>(next, "Generator")->text(), programs[0]);
}

// Supplies main() with a QApplication, which the widgets need. The moc output is included after it
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(RememberedTest)
#include "ui_remembered_test.moc"
