#include "ui/UpDownArrows.h"

#include <QKeyEvent>
#include <QToolButton>

namespace {

QToolButton* MakeArrow(QWidget* parent, const char* name, Qt::ArrowType arrow) {
  auto* button = new QToolButton(parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setArrowType(arrow);
  button->setAutoRepeat(true);
  // The arrows are one stop in the tab order, not two.
  button->setFocusPolicy(Qt::NoFocus);
  return button;
}

}  // namespace

UpDownArrows::UpDownArrows(QWidget* parent)
    : QWidget(parent),
      up_(MakeArrow(this, "Up", Qt::UpArrow)),
      down_(MakeArrow(this, "Down", Qt::DownArrow)) {
  setFocusPolicy(Qt::StrongFocus);
  connect(up_, &QToolButton::clicked, this, [this] { emit pressed(Arrow::kUp); });
  connect(down_, &QToolButton::clicked, this, [this] { emit pressed(Arrow::kDown); });
}

void UpDownArrows::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The upper arrow takes the upper half, rounded down.
  const int upper = height() / 2;
  up_->setGeometry(0, 0, width(), upper);
  down_->setGeometry(0, upper, width(), height() - upper);
}

void UpDownArrows::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Up: emit pressed(Arrow::kUp); break;
    case Qt::Key_Down: emit pressed(Arrow::kDown); break;
    default: QWidget::keyPressEvent(event); break;
  }
}
