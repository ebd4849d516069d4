#include "ui/ManualWindow.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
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

QString ManualPath() {
  const QString installed = QDir(QCoreApplication::applicationDirPath())
                                .filePath(QStringLiteral(VESK_DOC_FROM_BIN "/README.md"));
  if (QFileInfo::exists(installed)) return QDir::cleanPath(installed);
  const QString source = QStringLiteral(VESK_SOURCE_DIR "/README.md");
  if (QFileInfo::exists(source)) return source;
  return {};
}
