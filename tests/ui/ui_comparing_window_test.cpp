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
  void arrangement();
  void showsTheLatest();
  void window();
  void destroyedWhileRunning_data();
  void destroyedWhileRunning();
};

void ComparingWindowTest::defaults_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("text");

  QTest::newRow("Times") << "Times"
                         << "ComparedTimes:";
  QTest::newRow("Counters") << "Counters"
                            << "0";
  QTest::newRow("Pause") << "Pause"
                         << "Go!!";
  QTest::newRow("HaltBTN") << "HaltBTN"
                           << "Halt";
  QTest::newRow("StatusBar") << "StatusBar"
                             << "";
  QTest::newRow("Rate") << "Rate"
                        << "0";
  QTest::newRow("Elapsed") << "Elapsed"
                           << "0:00";
  QTest::newRow("LanesBusy") << "LanesBusy"
                             << "0 of 1";
}

void ComparingWindowTest::defaults() {
  QFETCH(QString, name);
  QFETCH(QString, text);
  TCompMain window({});
  window.show();
  window.ShowLatest();
  auto* widget = window.findChild<QWidget*>(name);
  QVERIFY(widget != nullptr);
  QVERIFY(widget->isVisible());
  if (auto* label = qobject_cast<QLabel*>(widget)) QCOMPARE(label->text(), text);
  if (auto* button = qobject_cast<QPushButton*>(widget)) QCOMPARE(button->text(), text);
  if (auto* bar = qobject_cast<QStatusBar*>(widget)) QCOMPARE(bar->currentMessage(), text);
}

// The design's arrangement: the count beside its caption, the buttons side
// by side below, the status bar along the bottom; the figures between.
void ComparingWindowTest::arrangement() {
  TCompMain window({});
  window.show();
  const auto rect = [&](QWidget* widget) {
    return QRect(widget->mapTo(&window, QPoint(0, 0)), widget->size());
  };
  QVERIFY(rect(window.Times).right() < rect(window.Counters).left());
  QVERIFY(rect(window.Times).bottom() < rect(window.Rate).top());
  QVERIFY(rect(window.LanesBusy).bottom() < rect(window.Pause).top());
  QVERIFY(rect(window.Pause).right() < rect(window.HaltBTN).left());
  QVERIFY(rect(window.HaltBTN).bottom() < rect(window.StatusBar).top());
  QCOMPARE(rect(window.StatusBar).bottom(), window.height() - 1);
  QCOMPARE(window.StatusBar->width(), window.width());
  // Nothing to show in the further figures yet: their section is hidden.
  QVERIFY(!window.Details->isVisible());
  window.ShowDetail("prog1", "Program 1 most CPU:", "0.25 s");
  QVERIFY(window.Details->isVisible());
  QVERIFY(rect(window.Details).bottom() < rect(window.Pause).top());
  auto* shown = window.Details->findChild<QLabel*>("prog1");
  QVERIFY(shown != nullptr);
  window.ShowDetail("prog1", "Program 1 most CPU:", "0.5 s");
  QCOMPARE(shown->text(), QString("0.5 s"));
}

// Counts and steps are kept as they come and drawn together, by the refresh
// timer or when the window closes; the last of each is what shows.
void ComparingWindowTest::showsTheLatest() {
  TCompMain window({});
  window.show();
  window.ShowCount(1);
  window.ShowStatus("Running Generator");
  window.ShowCount(2);
  window.ShowStatus("Running Program 1");
  QCOMPARE(window.Counters->text(), QString("0"));
  window.ShowLatest();
  QCOMPARE(window.Counters->text(), QString("2"));
  QCOMPARE(window.StatusBar->currentMessage(), QString("Running Program 1"));
  window.ShowCount(3);
  window.HaltBTN->click();  // closes the window through terminateform
  QVERIFY(!window.isVisible());
  QCOMPARE(window.Counters->text(), QString("3"));
  QCOMPARE(window.Refresh->interval(), 1000 / TCompMain::kRefreshesPerSecond);
  QVERIFY(!window.Refresh->isActive());
}

void ComparingWindowTest::window() {
  TCompMain window({});
  window.show();
  QCOMPARE(window.windowTitle(), QString("Comparing"));
  QCOMPARE(window.minimumSize(), window.maximumSize());
  QCOMPARE(window.font(), QApplication::font());
  const Qt::WindowFlags flags = window.windowFlags();
  QVERIFY(flags.testFlag(Qt::WindowTitleHint));
  for (Qt::WindowType button :
       {Qt::WindowSystemMenuHint, Qt::WindowMinimizeButtonHint, Qt::WindowMaximizeButtonHint,
        Qt::WindowCloseButtonHint, Qt::WindowContextHelpButtonHint})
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
