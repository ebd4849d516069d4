// Every window laid out from the platform's font has room for all it shows:
// each control is at least the size it asks for, and no two controls side by
// side overlap. CTest runs it at QT_SCALE_FACTOR 1 and 2.
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStatusBar>
#include <QStyleOptionButton>
#include <QTest>
#include <QToolButton>

#include <memory>

#include "tests/ui/ui_harness.h"
#include "ui/ComparingWindow.h"
#include "ui/MainWindow.h"
#include "ui/OptionsDialog.h"
#include "ui/PreparingWindow.h"

using vesk::uitest::Child;

namespace {

// The visible widgets directly inside parent, but windows of their own.
QList<QWidget*> VisibleChildren(const QWidget* parent) {
  QList<QWidget*> children;
  for (QObject* object : parent->children()) {
    auto* child = qobject_cast<QWidget*>(object);
    if (child != nullptr && !child->isWindow() && child->isVisible()) children << child;
  }
  return children;
}

// The widgets whose insides the layouts place: the window and every
// container of ours below it (a group box, a plain widget, the client).
bool IsOurContainer(const QWidget* widget) {
  return widget->isWindow() || qobject_cast<const QGroupBox*>(widget) != nullptr ||
         QByteArray(widget->metaObject()->className()) == "QWidget";
}

void CheckRoom(QWidget* container) {
  const QList<QWidget*> children = VisibleChildren(container);
  for (QWidget* child : children) {
    const QString name =
        child->objectName().isEmpty() ? child->metaObject()->className() : child->objectName();
    // A label or a check box shows its whole caption at its size hint; an
    // edit needs at least its minimum. A push button's hint holds a minimum
    // width of the style's besides its caption: its caption must fit, and
    // the height it asks for.
    QSize needed = child->minimumSizeHint();
    if (qobject_cast<QLabel*>(child) || qobject_cast<QCheckBox*>(child)) needed = child->sizeHint();
    if (auto* button = qobject_cast<QPushButton*>(child)) {
      QStyleOptionButton option;
      option.initFrom(button);
      option.text = button->text();
      const QRect room =
          button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
      QVERIFY2(room.width() >= button->fontMetrics().horizontalAdvance(button->text()),
               qPrintable(name + "'s caption is cut"));
      needed = QSize(0, button->sizeHint().height());
    }
    if (needed.isValid()) {
      QVERIFY2(child->width() >= needed.width() && child->height() >= needed.height(),
               qPrintable(QString("%1 is %2x%3, needs %4x%5")
                              .arg(name)
                              .arg(child->width())
                              .arg(child->height())
                              .arg(needed.width())
                              .arg(needed.height())));
    }
    QVERIFY2(container->rect().contains(child->geometry()),
             qPrintable(name + " reaches outside " + container->objectName()));
    for (QWidget* sibling : children) {
      if (sibling == child) continue;
      QVERIFY2(!child->geometry().intersects(sibling->geometry()),
               qPrintable(name + " overlaps " + sibling->objectName()));
    }
    if (IsOurContainer(child)) CheckRoom(child);
    // What a scroll area holds has its own room, however much of it shows.
    if (auto* area = qobject_cast<QScrollArea*>(child);
        area != nullptr && area->widget() != nullptr)
      CheckRoom(area->widget());
  }
}

}  // namespace

class LayoutTest : public QObject {
  Q_OBJECT

 private slots:
  void mainWindow();
  void comparingWindow();
  void optionsDialog();
  void preparingWindow();
};

void LayoutTest::mainWindow() {
  MainWindow main;
  main.show();
  QVERIFY(QTest::qWaitForWindowExposed(&main, vesk::uitest::kPatienceMs));
  // The widest limit.
  for (int i = 0; i < 20; ++i) Child<QToolButton>(main, "Up")->click();
  QCOMPARE(Child<QLineEdit>(main, "TimeLimit")->text(), QString("20"));
  CheckRoom(&main);
  // The menu bar shows both its items whole.
  auto* menuBar = Child<QMenuBar>(main, "MainMenu");
  for (QAction* item : menuBar->actions())
    QVERIFY(menuBar->rect().contains(menuBar->actionGeometry(item)));
}

void LayoutTest::comparingWindow() {
  ComparingWindow window({});
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window, vesk::uitest::kPatienceMs));
  Child<QPushButton>(window, "Pause")->setText("Resume");  // its widest caption
  window.ShowCount(2147483647);
  window.ShowStatus("Comparing Difference");
  window.showDetail("prog1", "Program 1 most memory:", "1048576 KiB");
  // The widest figures of a job: each program's costs, the shrinking, a
  // program waiting.
  for (const char* program : {"CostGenerator", "CostProgram1", "CostProgram2", "CostChecker"})
    window.showDetail(program,
                      "Program 2:", "CPU max 20000 ms, mean 20000.0 ms; memory max 9999.9 MiB");
  window.showDetail("ShrinkSize",
                    "Shrinking:", "99999999 -> 99999999 bytes, 9999999 -> 9999999 tokens");
  window.showDetail("ShrinkCandidates", "Candidates tried:", "2147483647");
  window.showDetail("Waiting", "Waiting:", "a program has used no CPU time for 5 s");
  window.showLatest();
  // The layout takes in what changed.
  QApplication::processEvents();
  window.adjustSize();
  CheckRoom(&window);
  auto* statusBar = Child<QStatusBar>(window, "StatusBar");
  QVERIFY(statusBar->width() >
          statusBar->fontMetrics().horizontalAdvance(statusBar->currentMessage()));
}

void LayoutTest::optionsDialog() {
  vesk::JobOptions options;
  options.check = vesk::AnswerCheck::kChecker;
  options.checker = "judge";
  options.interactor = "interactor";
  // Every field filled, with the widest values they take.
  options.memoryLimitMiB = 1048576;
  options.wallLimitSecs = 86400;
  options.seedArg = true;
  options.seed = 9223372036854775807ULL;
  options.shrink = true;
  options.shrinkSecs = 86400;
  options.validator = "validator";
  options.saveCasesDir = "cases";
  options.replayDir = "cases";
  OptionsDialog dialog(options);
  dialog.show();
  QVERIFY(QTest::qWaitForWindowExposed(&dialog, vesk::uitest::kPatienceMs));
  CheckRoom(&dialog);
}

// What it says fits as it first comes up, and after a longer text, which
// widens it or, longer still, shows shortened in the middle.
void LayoutTest::preparingWindow() {
  PreparingWindow window;
  window.showDoing("Compiling the generator (gen.cpp), program 2 (sol.cpp)...");
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window, vesk::uitest::kPatienceMs));
  CheckRoom(&window);
  const QString longer =
      "Compiling the generator (generator_of_large_inputs.cpp), program 2 (solution.cpp)...";
  const QString longest = "Compiling the generator (" + QString(200, 'g') + ".cpp)...";
  for (const QString& text : {longer, longest}) {
    window.showDoing(text);
    QApplication::processEvents();
    CheckRoom(&window);
    QCOMPARE(window.doing(), text);
  }
  auto* status = Child<QLabel>(window, "PreparingStatus");
  QVERIFY(status->text().contains(QChar(0x2026)));
  QCOMPARE(status->toolTip(), longest);
}

QTEST_MAIN(LayoutTest)
#include "ui_layout_test.moc"
