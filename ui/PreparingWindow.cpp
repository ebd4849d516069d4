#include "ui/PreparingWindow.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <utility>

#include "engine/setup/job_report.h"
#include "ui/NamedWidgets.h"

PreparingWindow::PreparingWindow(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("Preparing"));
  setWindowTitle(tr("Preparing"));
  // A title bar and its close box, which cancels; no minimise or maximise.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);

  status_ = MakeLabel(this, "PreparingStatus", {});
  auto* busy = new QProgressBar(this);
  busy->setObjectName(QStringLiteral("PreparingBusy"));
  busy->setRange(0, 0);  // no end known: the bar moves to and fro
  busy->setTextVisible(false);
  cancelButton_ = MakeButton(this, "CancelBTN", tr("Cancel"));
  cancelButton_->setToolTip(
      tr("Stop preparing the job: the compilers are ended at once, and "
         "nothing of the job is left (Escape does too)"));

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(cancelButton_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(status_);
  layout->addWidget(busy);
  layout->addLayout(buttons);
  // At least as large as what it holds, as that grows.
  layout->setSizeConstraint(QLayout::SetMinimumSize);
  showDoing(tr("Preparing the job..."));

  auto* notifier = new QSocketNotifier(posted_.Fd(), QSocketNotifier::Read, this);
  connect(notifier, &QSocketNotifier::activated, this, &PreparingWindow::runPostedCalls);
  connect(cancelButton_, &QPushButton::clicked, this, &PreparingWindow::cancel);
}

PreparingWindow::~PreparingWindow() {
  if (worker_.joinable()) {
    stop_.Signal();
    worker_.join();
  }
}

vesk::Preparation PreparingWindow::prepare(const vesk::JobOptions& options,
                                           const std::string& workingDirectory) {
  worker_ = std::thread([this, options, workingDirectory] {
    try {
      result_ =
          vesk::PrepareJob(options, workingDirectory, stop_.Fd(), [this](const std::string& doing) {
            // Made into words on the UI thread.
            posted_.Post(
                [this, doing] { showDoing(QFile::decodeName(QByteArray::fromStdString(doing))); });
          });
    } catch (const std::exception& e) {
      // Out of memory on the way in or out: whatever was made is gone.
      result_ = vesk::Preparation();
      result_.refusal = vesk::RefusedJob("Error:" + std::string(e.what()));
    }
    posted_.Post([this] {
      finished_ = true;
      if (loop_ != nullptr) loop_->quit();
    });
  });
  // The main window's status line may say it at once; this window only
  // comes when the preparation takes a while.
  QTimer::singleShot(kShowAfterMs, this, [this] {
    if (finished_) return;
    show();
    raise();
    activateWindow();
  });
  QEventLoop loop;
  loop_ = &loop;
  if (!finished_) loop.exec();
  loop_ = nullptr;
  worker_.join();
  hide();
  return std::move(result_);
}

void PreparingWindow::cancel() {
  if (cancelled_ || finished_ || !worker_.joinable()) return;
  cancelled_ = true;
  stop_.Signal();
  cancelButton_->setEnabled(false);
  doing_ = tr("Cancelling...");
  status_->setText(doing_);
  status_->setToolTip({});
  emit doingChanged(doing_);
}

void PreparingWindow::reject() { cancel(); }

void PreparingWindow::closeEvent(QCloseEvent* event) {
  event->ignore();
  cancel();
}

void PreparingWindow::showDoing(const QString& doing) {
  if (cancelled_) return;
  doing_ = doing;
  const QFontMetrics metrics = status_->fontMetrics();
  const QString shown =
      metrics.elidedText(doing, Qt::ElideMiddle, kMostChars * metrics.averageCharWidth());
  status_->setText(shown);
  // Room for the usual texts, so that the window keeps its size as they
  // change; a longer one widens it.
  status_->setMinimumWidth(
      std::max(kUsualChars * metrics.averageCharWidth(), status_->sizeHint().width()));
  status_->setToolTip(shown == doing ? QString() : doing);
  emit doingChanged(doing);
}

void PreparingWindow::runPostedCalls() { posted_.RunPending(); }
