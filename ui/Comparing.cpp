#include "ui/Comparing.h"

#include <QCloseEvent>
#include <QLabel>
#include <QMetaObject>
#include <QPushButton>
#include <QSocketNotifier>
#include <QStatusBar>
#include <QTimer>

#include <cstdint>
#include <utility>

#include "engine/job_record.h"
#include "ui/FormStyle.h"

namespace {

const QString kGo = QStringLiteral("Go!!");
const QString kPause = QStringLiteral("Pause");
const QString kResume = QStringLiteral("Resume");

}  // namespace

TCompMain::TCompMain(std::string workingDirectory, QWidget* parent)
    : QDialog(parent), workingDirectory_(std::move(workingDirectory)) {
  setObjectName(QStringLiteral("CompMain"));
  setWindowTitle(QStringLiteral("Comparing"));
  // A title bar and nothing else: no system menu, no minimise, maximise or
  // close box.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setFont(FormFont());
  setFixedSize(184, 80);
  move(429, 327);

  Times = PlaceLabel(this, "Times", QStringLiteral("ComparedTimes:"), {16, 8, 79, 13});
  Pause = PlaceButton(this, "Pause", kGo, {16, 32, 75, 25});
  HaltBTN = PlaceButton(this, "HaltBTN", QStringLiteral("Halt"), {96, 32, 75, 25});
  Counters = PlaceLabel(this, "Counters", QStringLiteral("0"), {104, 8, 6, 13});
  StatusBar = new QStatusBar(this);
  StatusBar->setObjectName(QStringLiteral("StatusBar"));
  StatusBar->setSizeGripEnabled(false);
  StatusBar->setGeometry(0, 61, 184, 19);
  Timer = new QTimer(this);
  Timer->setObjectName(QStringLiteral("Timer"));
  Timer->setInterval(vesk::kWatchdogTick);
  setTabOrder(Pause, HaltBTN);

  postedNotifier_ = new QSocketNotifier(posted_.Fd(), QSocketNotifier::Read, this);
  connect(postedNotifier_, &QSocketNotifier::activated, this, &TCompMain::RunPostedCalls);

  connect(Pause, &QPushButton::clicked, this, &TCompMain::PauseClick);
  connect(HaltBTN, &QPushButton::clicked, this, &TCompMain::HaltBTNClick);
  connect(Timer, &QTimer::timeout, this, &TCompMain::TimerTimer);
}

TCompMain::~TCompMain() {
  // After a normal close the job has its outcome already and Halt changes
  // nothing; if the window goes while the job runs, this ends it as "Halt"
  // would. The worker is joined before any member it may post to is gone.
  job_.Halt();
  job_.StopAndJoin();
}

void TCompMain::PauseClick() {
  const QString caption = Pause->text();
  if (caption == kGo) {
    Pause->setText(kPause);
    job_.Start(*this);
  } else if (caption == kPause) {
    Pause->setText(kResume);
    job_.Hold();
  } else if (caption == kResume) {
    Pause->setText(kPause);
    job_.Release();
  }
}

void TCompMain::HaltBTNClick() {
  job_.Halt();
  terminateform();
}

void TCompMain::TimerTimer() {
  if (!job_.Tick()) Timer->stop();
}

void TCompMain::reject() {}

void TCompMain::closeEvent(QCloseEvent* event) {
  // done() closes the window without a close event reaching here, so any
  // close event comes from outside the program.
  if (terminating_) {
    event->accept();
  } else {
    event->ignore();
  }
}

// The workers' calls wait in a queue of our own, whose event descriptor the
// UI thread's event loop watches. Nothing of ours travels through Qt's event
// queue, whose locking ThreadSanitizer cannot see in a Qt built without it.
// Calls that come due once the window is closing are dropped; the workers
// are joined before the queue goes.
void TCompMain::PostToHostThread(std::function<void()> call) {
  posted_.Post([this, call = std::move(call)] {
    if (!terminating_) call();
  });
}

void TCompMain::RunPostedCalls() { posted_.RunPending(); }

// Through the same queue, rather than starting the timer from the worker's
// thread: a tick that has just decided to stop runs before this start, never
// after it.
void TCompMain::ArmWatchdog() {
  PostToHostThread([this] {
    if (!Timer->isActive()) Timer->start();
  });
}

void TCompMain::ShowCount(std::int32_t trial) {
  Counters->setText(QString::number(trial));
  FitLabel(Counters);
}

void TCompMain::ShowStatus(const std::string& status) {
  StatusBar->showMessage(QString::fromStdString(status));
}

void TCompMain::terminateform() {
  terminating_ = true;
  done(QDialog::Accepted);
  job_.Stop();
}
