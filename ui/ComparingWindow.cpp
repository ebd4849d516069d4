#include "ui/ComparingWindow.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSocketNotifier>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <utility>

#include "engine/job/input_streak.h"
#include "engine/job/job_record.h"
#include "engine/shrink/shrink_state.h"
#include "engine/trial/program_costs.h"
#include "ui/NamedWidgets.h"
#include "ui/OnScreen.h"

namespace {

// The widest figures, so that the window keeps its size as they change.
const QString kWidestCount = QStringLiteral("2147483647");
const QString kWidestRate = QStringLiteral("99999.9");
const QString kWidestElapsed = QStringLiteral("999:59:59");
// The widest step the engine shows in the status bar.
const QString kWidestStatus = QStringLiteral("Comparing Difference");

// The free functions below word what the window shows: their texts are the
// window's to translate.
// The step while the job is held: the step it is held at, marked so.
QString HeldText(const QString& step) {
  return QCoreApplication::translate("ComparingWindow", "Held: %1").arg(step);
}

QString LanesText(qint64 busy, qint64 lanes) {
  return QCoreApplication::translate("ComparingWindow", "%1 of %2").arg(busy).arg(lanes);
}

QString CostText(qint64 maxCpuMillis, double meanCpuMillis, double maxMemoryMiB) {
  return QCoreApplication::translate("ComparingWindow",
                                     "CPU max %1 ms, mean %2 ms; memory max %3 MiB")
      .arg(maxCpuMillis)
      .arg(meanCpuMillis, 0, 'f', 1)
      .arg(maxMemoryMiB, 0, 'f', 1);
}

QString CostText(const vesk::ProgramCost& cost) {
  return CostText(cost.maxCpuMillis, cost.MeanCpuMillis(),
                  static_cast<double>(cost.maxMemoryKiB) / 1024.0);
}

QString ShrinkText(qint64 bytesBefore, qint64 bytesNow, qint64 tokensBefore, qint64 tokensNow) {
  return QCoreApplication::translate("ComparingWindow", "%1 -> %2 bytes, %3 -> %4 tokens")
      .arg(bytesBefore)
      .arg(bytesNow)
      .arg(tokensBefore)
      .arg(tokensNow);
}

// The widest texts of the figures that have words, as they read in the
// language shown.
QString WidestLanes() { return LanesText(256, 256); }
QString WidestCost() { return CostText(20000, 20000, 9999.9); }
QString WidestShrink() { return ShrinkText(99999999, 99999999, 9999999, 9999999); }

// The note while a program has used no CPU time for a while.
QString WaitingText(std::chrono::seconds after) {
  return QCoreApplication::translate("ComparingWindow", "a program has used no CPU time for %1 s")
      .arg(after.count());
}

QString ElapsedText(double seconds) {
  const qint64 whole = static_cast<qint64>(seconds);
  const qint64 hours = whole / 3600, minutes = whole / 60 % 60, secs = whole % 60;
  const QString tail = QStringLiteral("%1:%2")
                           .arg(minutes, hours > 0 ? 2 : 1, 10, QChar('0'))
                           .arg(secs, 2, 10, QChar('0'));
  return hours > 0 ? QString::number(hours) + ':' + tail : tail;
}

// A label that keeps room for widest, so that the window does not change
// size as the text changes.
QLabel* FigureLabel(QWidget* parent, const char* name, const QString& text, const QString& widest) {
  QLabel* label = MakeLabel(parent, name, text);
  label->setMinimumWidth(TextWidth(label, widest));
  return label;
}

void SetText(QLabel* label, const QString& text) {
  if (label->text() != text) label->setText(text);
}

}  // namespace

ComparingWindow::ComparingWindow(std::string workingDirectory, QWidget* parent)
    : QDialog(parent), QueuedHost(std::move(workingDirectory)) {
  setObjectName(QStringLiteral("CompMain"));
  setWindowTitle(tr("Comparing"));
  // A title bar and nothing else: no system menu, no minimise, maximise or
  // close box.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  move(429, 327);
  // Wherever it is put, and however its rows make it grow.
  KeepOnScreen(this);

  createControls();
  createLayout();
  createTimers();

  // The workers' calls wait in the host's own queue, whose event descriptor
  // the UI thread's event loop watches: nothing of ours travels through Qt's
  // event queue, whose locking ThreadSanitizer cannot see in a Qt built
  // without it.
  postedNotifier_ = new QSocketNotifier(PostedCallsFd(), QSocketNotifier::Read, this);
  connect(postedNotifier_, &QSocketNotifier::activated, this, [this] { RunPostedCalls(); });
  connect(pauseButton_, &QPushButton::clicked, this, &ComparingWindow::togglePause);
  connect(haltButton_, &QPushButton::clicked, this, &ComparingWindow::halt);
  showLatest();
}

ComparingWindow::~ComparingWindow() {
  // After a normal close the job has its outcome already and Halt changes
  // nothing; if the window goes while the job runs, this ends it as "Halt"
  // would. The workers are joined before any member they may post to is
  // gone.
  job().Halt();
  job().StopAndJoin();
}

void ComparingWindow::createControls() {
  countLabel_ = FigureLabel(this, "Counters", QStringLiteral("0"), kWidestCount);
  rateLabel_ = FigureLabel(this, "Rate", QStringLiteral("0"), kWidestRate);
  elapsedLabel_ = FigureLabel(this, "Elapsed", ElapsedText(0), kWidestElapsed);
  lanesBusyLabel_ = FigureLabel(this, "LanesBusy", QStringLiteral("0"), WidestLanes());
  pauseButton_ = MakeButton(this, "Pause", tr("Go!!"));
  haltButton_ = MakeButton(this, "HaltBTN", tr("Halt"));
  setTabOrder(pauseButton_, haltButton_);
  statusBar_ = new QStatusBar(this);
  statusBar_->setObjectName(QStringLiteral("StatusBar"));
  statusBar_->setSizeGripEnabled(false);
  statusBar_->setMinimumWidth(TextWidth(statusBar_, HeldText(kWidestStatus)) +
                              4 * statusBar_->fontMetrics().averageCharWidth());
  details_ = new QWidget(this);
  details_->setObjectName(QStringLiteral("Details"));
  detailsForm_ = new QFormLayout(details_);
  detailsForm_->setContentsMargins(0, 0, 0, 0);
  details_->hide();
}

// The count beside its caption, the figures below it, the buttons side by
// side, the status bar along the bottom.
void ComparingWindow::createLayout() {
  auto* figures = new QGridLayout;
  const auto row = [&](QLabel* caption, QLabel* value) {
    const int at = figures->rowCount() == 1 && figures->count() == 0 ? 0 : figures->rowCount();
    figures->addWidget(caption, at, 0);
    figures->addWidget(value, at, 1);
  };
  row(MakeLabel(this, "Times", tr("ComparedTimes:")), countLabel_);
  row(MakeLabel(this, "RateCaption", tr("Trials per second:")), rateLabel_);
  row(MakeLabel(this, "ElapsedCaption", tr("Elapsed:")), elapsedLabel_);
  row(MakeLabel(this, "LanesCaption", tr("Lanes busy:")), lanesBusyLabel_);
  figures->setColumnStretch(1, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(pauseButton_);
  buttons->addWidget(haltButton_);
  buttons->addStretch();
  auto* body = new QVBoxLayout;
  body->addLayout(figures);
  body->addWidget(details_);
  body->addLayout(buttons);
  auto* window = new QVBoxLayout(this);
  window->setContentsMargins(0, 0, 0, 0);
  window->setSpacing(0);
  // The outer layout has no spacing; the inner ones take the style's own
  // rather than inheriting it.
  const int margin = style()->pixelMetric(QStyle::PM_LayoutLeftMargin);
  body->setContentsMargins(margin, margin, margin, margin);
  body->setSpacing(style()->pixelMetric(QStyle::PM_LayoutVerticalSpacing));
  figures->setHorizontalSpacing(3 * fontMetrics().averageCharWidth());
  figures->setVerticalSpacing(style()->pixelMetric(QStyle::PM_LayoutVerticalSpacing) / 2);
  buttons->setSpacing(style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing));
  window->addLayout(body);
  window->addWidget(statusBar_);
  window->setSizeConstraint(QLayout::SetFixedSize);
}

void ComparingWindow::createTimers() {
  watchdog_ = new QTimer(this);
  watchdog_->setObjectName(QStringLiteral("Timer"));
  watchdog_->setInterval(vesk::kWatchdogTick);
  connect(watchdog_, &QTimer::timeout, this, [this] { TickWatchdog(); });
  refreshTimer_ = new QTimer(this);
  refreshTimer_->setObjectName(QStringLiteral("Refresh"));
  refreshTimer_->setInterval(1000 / kRefreshesPerSecond);
  connect(refreshTimer_, &QTimer::timeout, this, &ComparingWindow::showLatest);
}

void ComparingWindow::togglePause() {
  switch (stage_) {
    case Stage::kReady:
      stage_ = Stage::kRunning;
      pauseButton_->setText(tr("Pause"));
      clock_.start();
      refreshTimer_->start();
      job().Start(*this);
      break;
    case Stage::kRunning:
      stage_ = Stage::kHeld;
      pauseButton_->setText(tr("Resume"));
      job().Hold();
      heldSinceMs_ = clock_.elapsed();
      showLatest();
      break;
    case Stage::kHeld:
      stage_ = Stage::kRunning;
      pauseButton_->setText(tr("Pause"));
      heldMs_ += clock_.elapsed() - heldSinceMs_;
      heldSinceMs_ = -1;
      job().Release();
      showLatest();
      break;
  }
}

void ComparingWindow::halt() { HaltJob(); }

void ComparingWindow::StartTicking() { watchdog_->start(); }

void ComparingWindow::StopTicking() { watchdog_->stop(); }

// Escape.
void ComparingWindow::reject() {
  if (!Closed()) halt();
}

void ComparingWindow::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // The constructor drew an empty record's; the refresh timer runs only
  // from "Go!!" on.
  showLatest();
}

void ComparingWindow::closeEvent(QCloseEvent* event) {
  // done() closes the window without a close event reaching here, so any
  // close event comes from outside the program: the window manager's close
  // button or menu, which halts the job as "Halt" does.
  if (Closed()) {
    event->accept();
    return;
  }
  event->ignore();
  halt();
}

void ComparingWindow::PostDisplayUpdate(std::function<void()> call) {
  KeepDisplayUpdate(std::move(call));
}

void ComparingWindow::ShowCount(std::int32_t trial) { latestCount_ = trial; }

void ComparingWindow::ShowStatus(const std::string& status) {
  latestStatus_ = QString::fromStdString(status);
}

double ComparingWindow::runningSeconds() const {
  if (!clock_.isValid()) return 0;
  const qint64 now = clock_.elapsed();
  const qint64 held = heldMs_ + (heldSinceMs_ >= 0 ? now - heldSinceMs_ : 0);
  return std::max<qint64>(now - held, 0) / 1000.0;
}

void ComparingWindow::showLatest() {
  // Each keeps its count or step; the last of each is drawn below.
  for (const std::function<void()>& update : TakeDisplayUpdates()) update();
  if (latestCount_) SetText(countLabel_, QString::number(*std::exchange(latestCount_, {})));
  if (latestStatus_) step_ = *std::exchange(latestStatus_, {});
  {
    const QString status = stage_ == Stage::kHeld ? HeldText(step_) : step_;
    if (statusBar_->currentMessage() != status) statusBar_->showMessage(status);
  }
  const vesk::JobRecord& record = job().record;
  const double seconds = runningSeconds();
  const std::int32_t finished = record.finishedTrials;
  const std::int32_t lanes = std::max<std::int32_t>(record.lanes, 1);
  // Trials taken and not yet come to their verdict are those running now.
  const std::int32_t busy = std::clamp(record.trialCount - finished, 0, lanes);
  SetText(rateLabel_,
          seconds > 0 ? QString::number(finished / seconds, 'f', 1) : QStringLiteral("0"));
  SetText(elapsedLabel_, ElapsedText(seconds));
  SetText(lanesBusyLabel_, LanesText(busy, lanes));
  showJobFigures();
}

void ComparingWindow::showJobFigures() {
  const vesk::JobRecord& record = job().record;
  const vesk::CostSnapshot costs = record.costs.Snapshot();
  const struct {
    const char* key;
    QString caption;
    const vesk::ProgramCost& cost;
  } programs[] = {{"CostGenerator", tr("Generator:"), costs.generator},
                  {"CostProgram1", tr("Program 1:"), costs.program1},
                  {"CostProgram2", tr("Program 2:"), costs.program2},
                  {"CostChecker", tr("Checker:"), costs.checker}};
  for (const auto& program : programs) {
    const QString key = QString::fromLatin1(program.key);
    if (program.cost.runs > 0) {
      showDetail(key, program.caption, CostText(program.cost), WidestCost());
    } else {
      hideDetail(key);
    }
  }
  const vesk::ShrinkProgress& shrinking = record.shrinking;
  if (shrinking.active) {
    showDetail(QStringLiteral("ShrinkSize"), tr("Shrinking:"),
               ShrinkText(shrinking.bytesBefore.load(), shrinking.bytesNow.load(),
                          shrinking.tokensBefore.load(), shrinking.tokensNow.load()),
               WidestShrink());
    showDetail(QStringLiteral("ShrinkCandidates"), tr("Candidates tried:"),
               QString::number(shrinking.candidates.load()), kWidestCount);
  } else {
    hideDetail(QStringLiteral("ShrinkSize"));
    hideDetail(QStringLiteral("ShrinkCandidates"));
  }
  if (record.repeatedInput)
    showNote(QStringLiteral("RepeatedInput"),
             QString::fromUtf8(vesk::kRepeatedInputNote.data(),
                               static_cast<qsizetype>(vesk::kRepeatedInputNote.size())));
  if (job().ChildWaiting()) {
    showDetail(QStringLiteral("Waiting"), tr("Waiting:"), WaitingText(record.waitingNotice));
  } else {
    hideDetail(QStringLiteral("Waiting"));
  }
}

void ComparingWindow::showDetail(const QString& key, const QString& caption, const QString& value,
                                 const QString& widest) {
  QLabel*& shown = detailValues_[key];
  if (shown == nullptr) {
    shown = MakeLabel(details_, qPrintable(key), value);
    if (!widest.isEmpty()) shown->setMinimumWidth(TextWidth(shown, widest));
    QLabel* const captionLabel = MakeLabel(details_, qPrintable(key + "Caption"), caption);
    detailsForm_->addRow(captionLabel, shown);
    // Shown now, not once the event loop has run: a refresh may hide the row
    // again before that.
    captionLabel->show();
    shown->show();
  } else if (!detailsForm_->isRowVisible(shown)) {
    detailsForm_->setRowVisible(shown, true);
  }
  SetText(shown, value);
  if (details_->isHidden()) details_->show();
}

void ComparingWindow::showNote(const QString& key, const QString& text) {
  showDetail(key, tr("Note:"), text);
  detailValues_.value(key)->setWordWrap(true);
}

void ComparingWindow::hideDetail(const QString& key) {
  QLabel* const shown = detailValues_.value(key);
  if (shown == nullptr || !detailsForm_->isRowVisible(shown)) return;
  detailsForm_->setRowVisible(shown, false);
  for (QLabel* value : std::as_const(detailValues_)) {
    if (detailsForm_->isRowVisible(value)) return;
  }
  details_->hide();
}

// The window shows how the job ended: what came in last is drawn before it
// closes.
void ComparingWindow::Closing() {
  showLatest();
  refreshTimer_->stop();
  done(QDialog::Accepted);
}
