#include "ui/OnScreen.h"

#include <QApplication>
#include <QEvent>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace {

// The frame as the window system has it now. A widget's own frameGeometry()
// is a copy taken when its window last moved or was resized: on X11 the
// window manager may set the frame's size after that (between Qt's own
// configure and the mapping), and the copy then stays frameless until the
// window moves again. Its QWindow asks the platform, which rereads the frame
// whenever the window manager has changed it.
QMargins FrameOf(const QWidget* window) {
  if (const QWindow* handle = window->windowHandle()) return handle->frameMargins();
  const QRect frame = window->frameGeometry();
  const QRect client = window->geometry();
  return {client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
          frame.bottom() - client.bottom()};
}

bool Framed(const QWidget* window) { return !FrameOf(window).isNull(); }

class ScreenKeeper final : public QObject {
 public:
  explicit ScreenKeeper(QWidget* window) : QObject(window), window_(window) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == window_) {
      switch (event->type()) {
        case QEvent::ShowToParent:
          // Shown, but not yet drawn nor framed by the window manager: a
          // dialog has been placed over its parent in its own show event.
          MoveIntoScreenRoom(window_);
          awaitFrame();
          break;
        case QEvent::Resize:
          // A resize the user makes comes from the window system; one the
          // program makes (its layout grew) is sent at once, maybe one of
          // several in a row: the window is placed once they are done.
          if (!event->spontaneous() && window_->isVisible() && !pending_) {
            pending_ = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                  pending_ = false;
                  if (window_->isVisible()) MoveIntoScreenRoom(window_);
                },
                Qt::QueuedConnection);
          }
          break;
        default: break;
      }
    } else if (watched == handle_ && event->type() == QEvent::Expose && awaitingFrame_ &&
               handle_->isExposed()) {
      // Drawn for the first time since it was shown: the window manager has
      // put its frame around it by now, so the frame is what it is.
      awaitingFrame_ = false;
      if (window_->isVisible()) MoveIntoScreenRoom(window_);
    }
    return false;
  }

 private:
  void awaitFrame() {
    if (QWindow* handle = window_->windowHandle(); handle != handle_) {
      if (handle_) handle_->removeEventFilter(this);
      handle_ = handle;
      if (handle_) handle_->installEventFilter(this);
    }
    awaitingFrame_ = handle_ != nullptr;
  }

  QWidget* window_;
  QPointer<QWindow> handle_;
  bool pending_ = false;
  bool awaitingFrame_ = false;
};

}  // namespace

QRect ScreenRoom(const QWidget* window) {
  const QScreen* screen = window->screen();
  return screen != nullptr ? screen->availableGeometry() : QRect();
}

QSize FittedToScreen(const QWidget* window, QSize wanted) {
  const QRect room = ScreenRoom(window);
  if (room.isEmpty()) return wanted;
  return wanted.boundedTo(room.size() * 9 / 10).expandedTo(window->minimumSize());
}

QMargins FrameAllowance(const QWidget* window) {
  if (Framed(window)) return FrameOf(window);
  if (const QWidget* parent = window->parentWidget(); parent != nullptr && Framed(parent->window()))
    return FrameOf(parent->window());
  for (const QWidget* other : QApplication::topLevelWidgets()) {
    if (other->isVisible() && Framed(other)) return FrameOf(other);
  }
  return {};
}

void MoveIntoScreenRoom(QWidget* window) {
  const QRect room = ScreenRoom(window);
  if (room.isEmpty()) return;
  const QMargins frame = FrameAllowance(window);
  const QRect outer = window->geometry().marginsAdded(frame);
  if (room.contains(outer)) return;
  // Right and down edges first, so that what does not fit keeps its top left
  // on the screen.
  QPoint at = outer.topLeft();
  at.setX(std::max(std::min(at.x(), room.right() + 1 - outer.width()), room.left()));
  at.setY(std::max(std::min(at.y(), room.bottom() + 1 - outer.height()), room.top()));
  // The client area is placed, as the main window's remembered position is:
  // where it goes does not depend on whether the frame is there yet.
  window->setGeometry(QRect(at + QPoint(frame.left(), frame.top()), window->size()));
}

void KeepOnScreen(QWidget* window) { window->installEventFilter(new ScreenKeeper(window)); }
