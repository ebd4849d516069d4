#include "ui/ManualWindow.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeySequence>
#include <QScreen>
#include <QTextBrowser>
#include <QVBoxLayout>

#include "ui/OnScreen.h"

ManualWindow::ManualWindow(const QString& path, QWidget* parent)
    : QWidget(parent, Qt::Window), text_(new QTextBrowser(this)) {
  setObjectName(QStringLiteral("Manual"));
  setWindowTitle(tr("Vesk Compare Manual"));
  text_->setObjectName(QStringLiteral("ManualText"));
  text_->setOpenExternalLinks(true);
  text_->setSearchPaths({QFileInfo(path).absolutePath()});
  QFile file(path);
  if (file.open(QIODevice::ReadOnly)) {
    text_->setMarkdown(QString::fromUtf8(file.readAll()));
  } else {
    text_->setPlainText(tr("The manual cannot be read: %1").arg(path));
  }
  // Closed as other windows of a desktop's are, whichever part has the focus.
  auto* closeAction = new QAction(tr("Close"), this);
  closeAction->setObjectName(QStringLiteral("CloseManual"));
  closeAction->setShortcuts({QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)});
  closeAction->setShortcutContext(Qt::WindowShortcut);
  connect(closeAction, &QAction::triggered, this, &QWidget::close);
  addAction(closeAction);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(text_);
  // About eighty characters wide and most of the screen's height.
  const int charWidth = fontMetrics().averageCharWidth();
  QSize size(90 * charWidth, 40 * fontMetrics().height());
  if (const QScreen* screen = this->screen())
    size = size.boundedTo(screen->availableSize() * 9 / 10);
  resize(size);
  // Wherever the window manager puts it.
  KeepOnScreen(this);
}

namespace {

constexpr const char* kManualName = "manual.md";

// As installed: the package's data folder, reached from the program's folder
// by the path the build compiled in, whatever the prefix.
QString InstalledManual(const QString& programFolder) {
  const QString path = QDir::cleanPath(
      QDir(programFolder)
          .filePath(QStringLiteral(VESK_MANUAL_FROM_BIN "/") + QLatin1String(kManualName)));
  return QFileInfo::exists(path) ? path : QString();
}

}  // namespace

QString ManualPathFrom(const QString& programFolder) { return InstalledManual(programFolder); }

QString ManualPath() { return ManualPathFrom(QCoreApplication::applicationDirPath()); }
