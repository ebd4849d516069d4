// Every window fits the screen it opens on: its frame inside the screen's
// available geometry, and the buttons that end a dialog (OK, Cancel, Open,
// Halt) inside it too, so that they can be reached. CTest runs it on small
// screens: 1920x1080 at QT_SCALE_FACTOR 2 (960x540 of room) and 1366x768,
// offscreen (whose screen a configuration file gives), and on Xvfb under a
// window manager, whose frames are real.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <functional>
#include <string>

#include "tests/ui/ui_harness.h"
#include "ui/ComparingWindow.h"
#include "ui/DifferenceWindow.h"
#include "ui/MainWindow.h"
#include "ui/OptionsDialog.h"

using vesk::test::TempDir;
using vesk::test::WriteFile;
using vesk::uitest::Child;
using vesk::uitest::CurrentTempDir;
using vesk::uitest::kPatienceMs;
using vesk::uitest::SetFixtures;
using vesk::uitest::WithModal;

namespace {

QString Describe(const QRect& r) {
  return QStringLiteral("%1x%2 at %3,%4").arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y());
}

// The window's frame as the window system has it. QWidget::frameGeometry()
// is a copy taken when the window last moved or was resized, which can miss
// a frame the window manager set after that until the window moves again;
// the window's QWindow rereads it.
QRect FrameGeometry(const QWidget* window) {
  const QWindow* handle = window->windowHandle();
  return handle != nullptr ? handle->frameGeometry() : window->frameGeometry();
}

// The window, once shown and framed: the window manager may give it its
// frame, and move it, a little after it is mapped.
void AwaitPlaced(QWidget* window) {
  QVERIFY(QTest::qWaitForWindowExposed(window, kPatienceMs));
  if (qEnvironmentVariableIsSet("VESK_TEST_WINDOW_MANAGER"))
    QTRY_VERIFY_WITH_TIMEOUT(FrameGeometry(window) != window->geometry(), kPatienceMs);
  QApplication::processEvents();
}

// The window's frame within the room its screen has, and each button whole
// on the screen and inside the window.
void CheckFits(QWidget* window, const QList<QAbstractButton*>& buttons) {
  AwaitPlaced(window);
  const QScreen* screen = window->screen();
  QVERIFY(screen != nullptr);
  const QRect room = screen->availableGeometry();
  const QString name =
      window->objectName().isEmpty() ? window->windowTitle() : window->objectName();
  // Where the window manager, or the window itself once its layout has
  // settled, has put it.
  QTRY_VERIFY2_WITH_TIMEOUT(
      room.contains(FrameGeometry(window)),
      qPrintable(QStringLiteral("%1's frame is %2, the screen's room %3")
                     .arg(name, Describe(FrameGeometry(window)), Describe(room))),
      kPatienceMs);
  // It can be made as small as the room, too.
  QVERIFY2(window->minimumSize().width() <= room.width() &&
               window->minimumSize().height() <= room.height(),
           qPrintable(name + " cannot be made as small as the screen"));
  for (QAbstractButton* button : buttons) {
    QVERIFY(button->isVisible());
    const QRect global(button->mapToGlobal(QPoint(0, 0)), button->size());
    const QRect inWindow(button->mapTo(window, QPoint(0, 0)), button->size());
    QVERIFY2(room.contains(global) && window->rect().contains(inWindow),
             qPrintable(QStringLiteral("%1's \"%2\" is at %3, the screen's room %4")
                            .arg(name, button->text(), Describe(global), Describe(room))));
  }
}

QList<QAbstractButton*> ButtonsOf(const QWidget* window) {
  QList<QAbstractButton*> buttons;
  for (QDialogButtonBox* box : window->findChildren<QDialogButtonBox*>()) buttons += box->buttons();
  return buttons;
}

// A dialog fits, with its buttons, which it must have.
void CheckDialogFits(QDialog& dialog) {
  const QList<QAbstractButton*> buttons = ButtonsOf(&dialog);
  QVERIFY2(!buttons.isEmpty(), qPrintable(dialog.objectName() + " has no buttons"));
  CheckFits(&dialog, buttons);
}

}  // namespace

class ScreenFitTest : public QObject {
  Q_OBJECT

 private slots:
  void init() { vesk::uitest::ForgetRemembered(); }
  void mainWindow();
  void optionsDialog();
  void comparingWindow();
  void differenceWindow();
  void messages();
  void browseDialog();
  void manualWindow();
};

void ScreenFitTest::mainWindow() {
  MainWindow main;
  main.restoreFields();
  main.show();
  CheckFits(&main, {Child<QPushButton>(main, "Go"), Child<QPushButton>(main, "ExitBTN")});
}

void ScreenFitTest::optionsDialog() {
  MainWindow main;
  // The widest values the fields take.
  vesk::JobOptions options;
  options.check = vesk::AnswerCheck::kChecker;
  options.checker = "judge";
  options.interactor = "interactor";
  options.memoryLimitMiB = 1048576;
  options.wallLimitSecs = 86400;
  options.seedArg = true;
  options.seed = 9223372036854775807ULL;
  options.shrink = true;
  options.validator = "validator";
  options.saveCasesDir = "cases";
  main.setJobOptions(options);
  main.show();
  QVERIFY(QTest::qWaitForWindowExposed(&main, kPatienceMs));
  WithModal([&] { Child<QAction>(main, "OptionsMENU")->trigger(); },
            [&](QDialog& dialog) {
              QCOMPARE(dialog.objectName(), QString("OptionsDialog"));
              CheckDialogFits(dialog);
            });
}

void ScreenFitTest::comparingWindow() {
  CurrentTempDir dir;
  MainWindow main;
  SetFixtures(main, "gen", "copy", "copy");
  main.show();
  QVERIFY(QTest::qWaitForWindowExposed(&main, kPatienceMs));
  QVERIFY(vesk::uitest::PressGo(main, [](ComparingWindow& window) {
    // Its widest: every figure and a note.
    for (const char* program : {"CostGenerator", "CostProgram1", "CostProgram2", "CostChecker"})
      window.showDetail(program,
                        "Program 2:", "CPU max 20000 ms, mean 20000.0 ms; memory max 9999.9 MiB");
    window.showDetail("ShrinkSize",
                      "Shrinking:", "99999999 -> 99999999 bytes, 9999999 -> 9999999 tokens");
    window.showNote("InterpreterNote",
                    "python3 takes 120 ms to start, so each script's run pays it out of the "
                    "time limit: choose another under Control, Options...");
    // Grown to take them in.
    QTRY_VERIFY_WITH_TIMEOUT(FrameGeometry(&window).width() >= window.sizeHint().width() &&
                                 FrameGeometry(&window).height() >= window.sizeHint().height(),
                             kPatienceMs);
    CheckFits(&window,
              {Child<QPushButton>(window, "Pause"), Child<QPushButton>(window, "HaltBTN")});
  }));
}

void ScreenFitTest::differenceWindow() {
  TempDir dir;
  std::string lines;
  for (int k = 0; k < 200; ++k) lines += "a line of the answer, " + std::to_string(k) + "\n";
  WriteFile(dir / "input.txt", "3\n1 2 3\n");
  WriteFile(dir / "output.txt.1", lines);
  WriteFile(dir / "output.txt.2", lines + "more\n");
  MainWindow main;
  main.show();
  QVERIFY(QTest::qWaitForWindowExposed(&main, kPatienceMs));
  const vesk::FirstDifference difference =
      vesk::Locate(dir / "output.txt.1", dir / "output.txt.2", {});
  DifferenceWindow window(dir / "input.txt", dir / "output.txt.1", dir / "output.txt.2", difference,
                          &main);
  window.show();
  // It has no buttons: its text is what must be in reach.
  CheckFits(&window, {});
}

void ScreenFitTest::messages() {
  MainWindow main;
  main.show();
  QVERIFY(QTest::qWaitForWindowExposed(&main, kPatienceMs));
  QString compilerMessages = "Error:program 2 does not compile";
  for (int k = 0; k < 300; ++k)
    compilerMessages += QStringLiteral(
                            "\nprog2.cpp:%1:5: error: 'x' was not declared in this "
                            "scope; did you mean 'y'? A long line of the compiler's")
                            .arg(k);
  const QString texts[] = {QStringLiteral("Accepted"), compilerMessages};
  for (const QString& text : texts) {
    WithModal([&] { main.showMessage(text); }, [](QDialog& dialog) { CheckDialogFits(dialog); });
  }
  WithModal([&] { Child<QAction>(main, "AboutMENU")->trigger(); },
            [](QDialog& dialog) { CheckDialogFits(dialog); });
}

void ScreenFitTest::browseDialog() {
  MainWindow main;
  main.show();
  QVERIFY(QTest::qWaitForWindowExposed(&main, kPatienceMs));
  WithModal([&] { Child<QPushButton>(main, "BrowseGen")->click(); },
            [&](QDialog& dialog) {
              QVERIFY(qobject_cast<QFileDialog*>(&dialog) != nullptr);
              CheckDialogFits(dialog);
            });
}

void ScreenFitTest::manualWindow() {
  MainWindow main;
  main.show();
  main.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&main, kPatienceMs));
  QTest::keyClick(&main, Qt::Key_F1);
  auto* manual = main.findChild<QWidget*>("Manual");
  QVERIFY(manual != nullptr);
  CheckFits(manual, {});
}

QTEST_MAIN(ScreenFitTest)
#include "ui_screen_fit_test.moc"
