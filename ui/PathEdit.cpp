#include "ui/PathEdit.h"

#include <QHelpEvent>
#include <QPainter>
#include <QStyleOptionFrame>
#include <QToolTip>

namespace {

// QLineEdit keeps this many pixels between its contents' edges and the text.
constexpr int kTextMarginX = 2;
constexpr int kTextMarginY = 1;

}  // namespace

PathEdit::PathEdit(const QString& text, QWidget* parent) : QLineEdit(text, parent) {}

QRect PathEdit::textArea() const {
  QStyleOptionFrame panel;
  initStyleOption(&panel);
  return style()
      ->subElementRect(QStyle::SE_LineEditContents, &panel, this)
      .marginsRemoved(textMargins())
      .adjusted(kTextMarginX, kTextMarginY, -kTextMarginX, -kTextMarginY);
}

bool PathEdit::isElided() const {
  return !hasFocus() && echoMode() == QLineEdit::Normal &&
         fontMetrics().horizontalAdvance(text()) > textArea().width();
}

QString PathEdit::shownText() const {
  if (!isElided()) return text();
  return fontMetrics().elidedText(text(), Qt::ElideMiddle, textArea().width());
}

QString PathEdit::shownToolTip() const {
  if (!isElided()) return toolTip();
  return toolTip().isEmpty() ? text() : toolTip() + QStringLiteral("\n") + text();
}

bool PathEdit::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip && isElided()) {
    QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), shownToolTip(), this);
    return true;
  }
  return QLineEdit::event(event);
}

// Elided: the field's frame as the style draws it, and the shortened text in
// it; otherwise the line edit's own drawing, caret and selection included.
void PathEdit::paintEvent(QPaintEvent* event) {
  if (!isElided()) {
    QLineEdit::paintEvent(event);
    return;
  }
  QPainter painter(this);
  QStyleOptionFrame panel;
  initStyleOption(&panel);
  style()->drawPrimitive(QStyle::PE_PanelLineEdit, &panel, &painter, this);
  painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled,
                                 QPalette::Text));
  painter.drawText(textArea(), Qt::AlignLeft | Qt::AlignVCenter, shownText());
}
