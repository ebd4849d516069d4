#include "ui/UpDownArrows.h"

#include <QKeyEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QToolButton>

namespace {

// Room around the arrows for the focus frame.
constexpr int kFocusMargin = 2;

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
  const QRect inside = rect().adjusted(kFocusMargin, kFocusMargin, -kFocusMargin, -kFocusMargin);
  const int upper = inside.height() / 2;
  up_->setGeometry(inside.x(), inside.y(), inside.width(), upper);
  down_->setGeometry(inside.x(), inside.y() + upper, inside.width(), inside.height() - upper);
}

// The arrows take no focus themselves, so the frame is drawn around them.
void UpDownArrows::paintEvent(QPaintEvent* event) {
  QWidget::paintEvent(event);
  if (!hasFocus()) return;
  QPainter painter(this);
  QStyleOptionFocusRect option;
  option.initFrom(this);
  option.backgroundColor = palette().color(QPalette::Window);
  style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
}

void UpDownArrows::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  update();
}

void UpDownArrows::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  update();
}

void UpDownArrows::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Up: emit pressed(Arrow::kUp); break;
    case Qt::Key_Down: emit pressed(Arrow::kDown); break;
    default: QWidget::keyPressEvent(event); break;
  }
}
