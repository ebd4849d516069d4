#include "ui/Comparing.h"

#include <QCloseEvent>
#include <QLabel>
#include <QMetaObject>
#include <QPushButton>
#include <QSocketNotifier>
#include <QStatusBar>
#include <QTimer>

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <system_error>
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

  postedFd_.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!postedFd_) throw std::system_error(errno, std::generic_category(), "eventfd");
  postedNotifier_ = new QSocketNotifier(postedFd_.get(), QSocketNotifier::Read, this);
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

// The worker's calls wait in a queue of our own, behind a mutex, and an
// event descriptor that the UI thread's event loop watches says that some
// are waiting. Nothing of ours travels through Qt's event queue, whose
// locking ThreadSanitizer cannot see in a Qt built without it. Calls still
// waiting when the window is released are dropped with it; the worker has
// been joined by then.
void TCompMain::PostToHostThread(std::function<void()> call) {
  {
    std::lock_guard lock(postedMutex_);
    posted_.push_back(std::move(call));
  }
  const std::uint64_t one = 1;
  // Fails only when the counter would overflow, and then it is readable.
  [[maybe_unused]] const auto written = ::write(postedFd_.get(), &one, sizeof one);
}

void TCompMain::RunPostedCalls() {
  std::uint64_t count;
  [[maybe_unused]] const auto read = ::read(postedFd_.get(), &count, sizeof count);
  std::deque<std::function<void()>> calls;
  {
    std::lock_guard lock(postedMutex_);
    calls.swap(posted_);
  }
  for (const auto& call : calls) call();
}

// Through the same queue, rather than starting the timer from the worker's
// thread: a tick that has just decided to stop runs before this start, never
// after it.
void TCompMain::ArmWatchdog() {
  PostToHostThread([this] { Timer->start(); });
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
