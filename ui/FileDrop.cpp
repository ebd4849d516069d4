/*
 * Filters the edit's drag events ahead of the edit itself: one shared check of the dragged data
 * decides both hovering and dropping, returning true to consume the event or false to leave it to
 * the edit.
 */
#include "ui/FileDrop.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QUrl>

namespace {

// The path of the one local file data carries; empty for anything else.
QString DroppedFile(const QMimeData* data) {
  if (data == nullptr || !data->hasUrls()) return {};
  const QList<QUrl> urls = data->urls();
  if (urls.size() != 1 || !urls.first().isLocalFile()) return {};
  return QDir::toNativeSeparators(urls.first().toLocalFile());
}

}  // namespace

// The edit is also the parent and deletes this filter, so the creator need not keep the pointer.
FileDrop::FileDrop(QLineEdit* edit) : QObject(edit), edit_(edit) {
  edit->setAcceptDrops(true);
  edit->installEventFilter(this);
}

bool FileDrop::eventFilter(QObject* watched, QEvent* event) {
  if (watched != edit_) return false;
  switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both cases.
      auto* drag = static_cast<QDragMoveEvent*>(event);
      if (DroppedFile(drag->mimeData()).isEmpty()) return false;
      drag->acceptProposedAction();
      return true;
    }
    case QEvent::Drop: {
      auto* drop = static_cast<QDropEvent*>(event);
      const QString file = DroppedFile(drop->mimeData());
      if (file.isEmpty()) return false;
      edit_->setText(file);
      edit_->setFocus(Qt::OtherFocusReason);
      drop->acceptProposedAction();
      return true;
    }
    default: return false;
  }
}
