// The Comparing window on its own: how it first looks, and that destroying
// it while its job runs ends the job cleanly.
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

#include <memory>

#include "engine/job_record.h"
#include "tests/ui/ui_harness.h"
#include "ui/Comparing.h"

using vesk::test::Fixture;
using vesk::uitest::kPatienceMs;

class ComparingWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void defaults_data();
  void defaults();
  void window();
  void destroyedWhileRunning_data();
  void destroyedWhileRunning();
};

void ComparingWindowTest::defaults_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("text");
  QTest::addColumn<QRect>("geometry");

  QTest::newRow("Times") << "Times" << "ComparedTimes:" << QRect(16, 8, 79, 13);
  QTest::newRow("Counters") << "Counters" << "0" << QRect(104, 8, 6, 13);
  QTest::newRow("Pause") << "Pause" << "Go!!" << QRect(16, 32, 75, 25);
  QTest::newRow("HaltBTN") << "HaltBTN" << "Halt" << QRect(96, 32, 75, 25);
  QTest::newRow("StatusBar") << "StatusBar" << "" << QRect(0, 61, 184, 19);
}

void ComparingWindowTest::defaults() {
  QFETCH(QString, name);
  QFETCH(QString, text);
  QFETCH(QRect, geometry);
  TCompMain window({});
  window.show();
  auto* widget = window.findChild<QWidget*>(name);
  QVERIFY(widget != nullptr);
  if (auto* label = qobject_cast<QLabel*>(widget)) {
    QCOMPARE(label->text(), text);
    // Labels keep their place but may be wider than laid out (see FitLabel).
    QCOMPARE(label->pos(), geometry.topLeft());
    QCOMPARE(label->height(), geometry.height());
  } else {
    if (auto* button = qobject_cast<QPushButton*>(widget)) QCOMPARE(button->text(), text);
    if (auto* bar = qobject_cast<QStatusBar*>(widget)) QCOMPARE(bar->currentMessage(), text);
    QCOMPARE(widget->geometry(), geometry);
  }
}

void ComparingWindowTest::window() {
  TCompMain window({});
  window.show();
  QCOMPARE(window.windowTitle(), QString("Comparing"));
  QCOMPARE(window.size(), QSize(184, 80));
  QCOMPARE(window.minimumSize(), window.maximumSize());
  const Qt::WindowFlags flags = window.windowFlags();
  QVERIFY(flags.testFlag(Qt::WindowTitleHint));
  for (Qt::WindowType button : {Qt::WindowSystemMenuHint, Qt::WindowMinimizeButtonHint,
                                Qt::WindowMaximizeButtonHint, Qt::WindowCloseButtonHint,
                                Qt::WindowContextHelpButtonHint})
    QVERIFY(!flags.testFlag(button));
  QCOMPARE(window.Timer->interval(), 50);
  QVERIFY(!window.Timer->isActive());
  QCOMPARE(window.TheJob().Record.TrialCount.load(), 0);
  QCOMPARE(window.TheJob().Record.Outcome.load(), vesk::ocNone);
  QCOMPARE(vesk::uitest::TabOrder(&window), QStringList({"Pause", "HaltBTN"}));
  QVERIFY(QTest::qWaitForWindowActive(&window));
  QCOMPARE(QApplication::focusWidget(), window.Pause);
}

void ComparingWindowTest::destroyedWhileRunning_data() {
  QTest::addColumn<QString>("program1");
  QTest::addColumn<bool>("hold");
  QTest::newRow("program waiting for ever") << "sleep" << false;
  QTest::newRow("program spinning, job held") << "spin" << true;
}

void ComparingWindowTest::destroyedWhileRunning() {
  QFETCH(QString, program1);
  QFETCH(bool, hold);
  vesk::test::TempDir dir;
  auto window = std::make_unique<TCompMain>(dir.path());
  vesk::JobRecord& record = window->TheJob().Record;
  vesk::test::UseFixtures(record, "gen", program1.toStdString(), "copy");
  record.TimeLimitSecs = vesk::kMaxTimeLimitSecs;
  window->show();
  window->Pause->click();
  QTRY_COMPARE_WITH_TIMEOUT(window->StatusBar->currentMessage(), QString("Running Program 1"),
                            kPatienceMs);
  if (hold) window->Pause->click();
  // As if the platform destroyed the window under the running job.
  window.reset();
  QVERIFY(vesk::test::NoChildProcesses());
}

QTEST_MAIN(ComparingWindowTest)
#include "ui_comparing_window_test.moc"
