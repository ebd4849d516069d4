// The Comparing window on its own: how it first looks, and that destroying
// it while its job runs ends the job cleanly.
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

#include <memory>

#include "engine/job/job_record.h"
#include "engine/setup/job_options.h"
#include "engine/trial/trial.h"
#include "tests/ui/ui_harness.h"
#include "ui/ComparingWindow.h"

using vesk::test::Fixture;
using vesk::uitest::Child;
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
  void costsShown_data();
  void costsShown();
  void shrinkingShownWhileItRuns();
  void figuresOfARunningJob();
};

namespace {

// The value on the Details row named key, or null when it is not shown.
const QLabel* Detail(const ComparingWindow& window, const QString& key) {
  const auto* label = Child<QWidget>(window, "Details")->findChild<QLabel*>(key);
  return label != nullptr && label->isVisible() ? label : nullptr;
}

vesk::ProgramRun Run(std::int64_t cpuMillis, std::int64_t maxRssKiB) {
  vesk::ProgramRun run;
  run.ran = true;
  run.exit.exited = true;
  run.exit.cpuMillis = cpuMillis;
  run.exit.maxRssKiB = maxRssKiB;
  return run;
}

}  // namespace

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
  ComparingWindow window({});
  window.show();
  window.showLatest();
  auto* widget = window.findChild<QWidget*>(name);
  QVERIFY(widget != nullptr);
  QVERIFY(widget->isVisible());
  if (auto* label = qobject_cast<QLabel*>(widget)) QCOMPARE(label->text(), text);
  if (auto* button = qobject_cast<QPushButton*>(widget)) QCOMPARE(button->text(), text);
  if (auto* bar = qobject_cast<QStatusBar*>(widget)) QCOMPARE(bar->currentMessage(), text);
}

// How the window is arranged: the count beside its caption, the buttons side
// by side below, the status bar along the bottom; the figures between.
void ComparingWindowTest::arrangement() {
  ComparingWindow window({});
  window.show();
  const auto rect = [&](const char* name) {
    const auto* widget = Child<QWidget>(window, name);
    return QRect(widget->mapTo(&window, QPoint(0, 0)), widget->size());
  };
  QVERIFY(rect("Times").right() < rect("Counters").left());
  QVERIFY(rect("Times").bottom() < rect("Rate").top());
  QVERIFY(rect("LanesBusy").bottom() < rect("Pause").top());
  QVERIFY(rect("Pause").right() < rect("HaltBTN").left());
  QVERIFY(rect("HaltBTN").bottom() < rect("StatusBar").top());
  QCOMPARE(rect("StatusBar").bottom(), window.height() - 1);
  QCOMPARE(rect("StatusBar").width(), window.width());
  // Nothing to show in the further figures yet: their section is hidden.
  auto* details = Child<QWidget>(window, "Details");
  QVERIFY(!details->isVisible());
  window.showDetail("prog1", "Program 1 most CPU:", "0.25 s");
  QVERIFY(details->isVisible());
  QVERIFY(rect("Details").bottom() < rect("Pause").top());
  auto* shown = details->findChild<QLabel*>("prog1");
  QVERIFY(shown != nullptr);
  window.showDetail("prog1", "Program 1 most CPU:", "0.5 s");
  QCOMPARE(shown->text(), QString("0.5 s"));
}

// Counts and steps are kept as they come and drawn together, by the refresh
// timer or when the window closes; the last of each is what shows.
void ComparingWindowTest::showsTheLatest() {
  ComparingWindow window({});
  window.show();
  window.ShowCount(1);
  window.ShowStatus("Running Generator");
  window.ShowCount(2);
  window.ShowStatus("Running Program 1");
  QCOMPARE(Child<QLabel>(window, "Counters")->text(), QString("0"));
  window.showLatest();
  QCOMPARE(Child<QLabel>(window, "Counters")->text(), QString("2"));
  QCOMPARE(Child<QStatusBar>(window, "StatusBar")->currentMessage(), QString("Running Program 1"));
  window.ShowCount(3);
  Child<QPushButton>(window, "HaltBTN")->click();  // closes the window through EndJob
  QVERIFY(!window.isVisible());
  QCOMPARE(Child<QLabel>(window, "Counters")->text(), QString("3"));
  QCOMPARE(Child<QTimer>(window, "Refresh")->interval(),
           1000 / ComparingWindow::kRefreshesPerSecond);
  QVERIFY(!Child<QTimer>(window, "Refresh")->isActive());
}

void ComparingWindowTest::window() {
  ComparingWindow window({});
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
  QCOMPARE(Child<QTimer>(window, "Timer")->interval(), 50);
  QVERIFY(!Child<QTimer>(window, "Timer")->isActive());
  QCOMPARE(window.job().record.trialCount.load(), 0);
  QCOMPARE(window.job().record.outcome.load(), vesk::Outcome::kNone);
  QCOMPARE(vesk::uitest::TabOrder(&window), QStringList({"Pause", "HaltBTN"}));
  QVERIFY(QTest::qWaitForWindowActive(&window, kPatienceMs));
  QCOMPARE(QApplication::focusWidget(), Child<QPushButton>(window, "Pause"));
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
  auto window = std::make_unique<ComparingWindow>(dir.path());
  vesk::JobRecord& record = window->job().record;
  vesk::test::UseFixtures(record, "gen", program1.toStdString(), "copy");
  record.limits.cpuMillis = static_cast<std::int32_t>(vesk::kTimeLimitRange.high) * 1000;
  window->show();
  Child<QPushButton>(*window, "Pause")->click();
  QTRY_COMPARE_WITH_TIMEOUT(Child<QStatusBar>(*window, "StatusBar")->currentMessage(),
                            QString("Running Program 1"), kPatienceMs);
  if (hold) Child<QPushButton>(*window, "Pause")->click();
  // As if the platform destroyed the window under the running job.
  window.reset();
  QVERIFY(vesk::test::NoChildProcesses());
}

// Each program that ran gets a row of its costs; one that never ran (the
// checker of a job without one) has none.
void ComparingWindowTest::costsShown_data() {
  QTest::addColumn<bool>("withChecker");
  QTest::addColumn<QStringList>("shown");   // the rows, in the order of the programs
  QTest::addColumn<QStringList>("values");  // their texts
  const QString program1 = "CPU max 30 ms, mean 20.0 ms; memory max 2.0 MiB";
  const QString others = "CPU max 1 ms, mean 1.0 ms; memory max 1.0 MiB";
  QTest::newRow("no checker") << false
                              << QStringList({"CostGenerator", "CostProgram1", "CostProgram2"})
                              << QStringList({others, program1, others});
  QTest::newRow("a checker") << true
                             << QStringList({"CostGenerator", "CostProgram1", "CostProgram2",
                                             "CostChecker"})
                             << QStringList({others, program1, others, others});
}

void ComparingWindowTest::costsShown() {
  QFETCH(bool, withChecker);
  QFETCH(QStringList, shown);
  QFETCH(QStringList, values);
  ComparingWindow window({});
  window.show();
  window.showLatest();
  QVERIFY(!Child<QWidget>(window, "Details")->isVisible());  // nothing ran yet
  vesk::JobRecord& record = window.job().record;
  for (const std::int64_t cpu : {10, 30}) {
    vesk::TrialResult trial;
    trial.generator = trial.program2 = Run(1, 1024);
    trial.program1 = Run(cpu, 2048);
    if (withChecker) trial.checker = Run(1, 1024);
    record.costs.Add(trial);
  }
  window.showLatest();
  QStringList rows, texts;
  for (const QString key : {"CostGenerator", "CostProgram1", "CostProgram2", "CostChecker"}) {
    if (const QLabel* label = Detail(window, key)) {
      rows << key;
      texts << label->text();
    }
  }
  QCOMPARE(rows, shown);
  QCOMPARE(texts, values);
}

// The sizes before and now and the candidates tried, only while the search
// runs; with nothing else to show, the section goes with them.
void ComparingWindowTest::shrinkingShownWhileItRuns() {
  ComparingWindow window({});
  window.show();
  vesk::ShrinkProgress& shrinking = window.job().record.shrinking;
  shrinking.bytesBefore = 20;
  shrinking.bytesNow = 9;
  shrinking.tokensBefore = 9;
  shrinking.tokensNow = 4;
  shrinking.candidates = 17;
  window.showLatest();
  QVERIFY(Detail(window, "ShrinkSize") == nullptr);
  shrinking.active = true;
  window.showLatest();
  QVERIFY(Detail(window, "ShrinkSize") != nullptr);
  QCOMPARE(Detail(window, "ShrinkSize")->text(), QString("20 -> 9 bytes, 9 -> 4 tokens"));
  QCOMPARE(Detail(window, "ShrinkCandidates")->text(), QString("17"));
  shrinking.candidates = 18;
  window.showLatest();
  QCOMPARE(Detail(window, "ShrinkCandidates")->text(), QString("18"));
  shrinking.active = false;
  window.showLatest();
  QVERIFY(Detail(window, "ShrinkSize") == nullptr);
  QVERIFY(Detail(window, "ShrinkCandidates") == nullptr);
  QVERIFY(!Child<QWidget>(window, "Details")->isVisible());
  window.hideDetail("never shown");  // nothing to hide
  QVERIFY(!Child<QWidget>(window, "Details")->isVisible());
}

// A real job: its costs come in on the refresh timer, and a program that
// uses no CPU time for a while is shown as waiting.
void ComparingWindowTest::figuresOfARunningJob() {
  vesk::test::TempDir dir;
  ComparingWindow window(dir.path());
  vesk::JobRecord& record = window.job().record;
  vesk::test::UseFixtures(record, "gen", "copy", "copy");
  window.show();
  Child<QPushButton>(window, "Pause")->click();
  QTRY_VERIFY_WITH_TIMEOUT(Detail(window, "CostProgram2") != nullptr, kPatienceMs);
  QVERIFY(QRegularExpression("^CPU max [0-9]+ ms, mean [0-9]+\\.[0-9] ms; memory max "
                             "[0-9]+\\.[0-9] MiB$")
              .match(Detail(window, "CostProgram2")->text())
              .hasMatch());
  QVERIFY(Detail(window, "CostChecker") == nullptr);
  QVERIFY(Detail(window, "Waiting") == nullptr);
  Child<QPushButton>(window, "HaltBTN")->click();
  window.job().StopAndJoin();
  QVERIFY(vesk::test::NoChildProcesses());

  // A second, not the usual five, so that the test need not wait for them.
  ComparingWindow waiting(dir.path());
  vesk::test::UseFixtures(waiting.job().record, "gen", "sleep", "copy");
  waiting.job().record.waitingNotice = std::chrono::seconds(1);
  waiting.show();
  Child<QPushButton>(waiting, "Pause")->click();
  QTRY_VERIFY_WITH_TIMEOUT(Detail(waiting, "Waiting") != nullptr, kPatienceMs);
  QCOMPARE(Detail(waiting, "Waiting")->text(), QString("a program has used no CPU time for 1 s"));
  Child<QPushButton>(waiting, "HaltBTN")->click();
  waiting.job().StopAndJoin();
  QVERIFY(vesk::test::NoChildProcesses());

  // A generator that writes the same input in every trial is noted while
  // the job goes on.
  ComparingWindow repeating(dir.path());
  vesk::test::UseFixtures(repeating.job().record, "list_gen", "sum_ref", "sum_ref");
  repeating.show();
  Child<QPushButton>(repeating, "Pause")->click();
  QTRY_VERIFY_WITH_TIMEOUT(Detail(repeating, "RepeatedInput") != nullptr, kPatienceMs);
  QCOMPARE(Detail(repeating, "RepeatedInput")->text(),
           QString("the generator wrote the same input in 20 trials in a row: seed it with "
                   "--seed-arg or the clock"));
  QVERIFY(Detail(repeating, "RepeatedInputCaption") != nullptr);
  Child<QPushButton>(repeating, "HaltBTN")->click();
  repeating.job().StopAndJoin();
  QVERIFY(vesk::test::NoChildProcesses());
}

QTEST_MAIN(ComparingWindowTest)
#include "ui_comparing_window_test.moc"
