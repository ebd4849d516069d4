/*
 * Draws line numbers on a child widget laid over the left viewport margin of a plain text pane.
 * The strip holds only a pointer to the pane and hands its width and painting back to it, since
 * the pane knows the first line's number and where its blocks lie. Update requests from the pane
 * scroll or repaint the strip along with the text, while a new block count, first line or size
 * refits the margin.
 */
#include "ui/NumberedText.h"

#include <QPaintEvent>
#include <QPainter>
#include <QTextBlock>

#include <algorithm>

class LineNumbers final : public QWidget {
 public:
  explicit LineNumbers(NumberedText* text) : QWidget(text), text_(text) {}
  QSize sizeHint() const override { return {text_->lineNumbersWidth(), 0}; }

 protected:
  void paintEvent(QPaintEvent* event) override { text_->paintLineNumbers(event); }

 private:
  NumberedText* text_;
};

NumberedText::NumberedText(QWidget* parent) : QPlainTextEdit(parent), numbers_(new LineNumbers(this)) {
  connect(this, &QPlainTextEdit::blockCountChanged, this, &NumberedText::fitMargin);
  connect(this, &QPlainTextEdit::updateRequest, this, [this](const QRect& rect, int dy) {
    if (dy != 0) {
      numbers_->scroll(0, dy);
    } else {
      numbers_->update(0, rect.y(), numbers_->width(), rect.height());
    }
  });
  // The margin goes by the pane's name, for finding it.
  connect(this, &QObject::objectNameChanged, this, [this](const QString& name) {
    numbers_->setObjectName(name + QStringLiteral("Lines"));
  });
  // No signal has asked for a margin yet, so the first one is set here.
  fitMargin();
}

void NumberedText::setFirstLine(std::int64_t line) {
  firstLine_ = line;
  fitMargin();
  numbers_->update();
}

int NumberedText::lineNumbersWidth() const {
  const std::int64_t last = firstLine_ + std::max(blockCount(), 1) - 1;
  const int digits = static_cast<int>(QString::number(last).size());
  const int gap = fontMetrics().horizontalAdvance(QLatin1Char(' '));
  return gap + fontMetrics().horizontalAdvance(QLatin1Char('9')) * digits + gap;
}

void NumberedText::fitMargin() {
  setViewportMargins(lineNumbersWidth(), 0, 0, 0);
  const QRect area = contentsRect();
  numbers_->setGeometry(area.left(), area.top(), lineNumbersWidth(), area.height());
}

void NumberedText::changeEvent(QEvent* event) {
  QPlainTextEdit::changeEvent(event);
  if (event->type() == QEvent::PaletteChange) emit paletteChanged();
}

void NumberedText::resizeEvent(QResizeEvent* event) {
  QPlainTextEdit::resizeEvent(event);
  fitMargin();
}

void NumberedText::paintLineNumbers(QPaintEvent* event) {
  QPainter painter(numbers_);
  painter.fillRect(event->rect(), palette().color(QPalette::AlternateBase));
  painter.setPen(palette().color(QPalette::PlaceholderText));
  painter.setFont(font());
  const int right = numbers_->width() - fontMetrics().horizontalAdvance(QLatin1Char(' '));
  QTextBlock block = firstVisibleBlock();
  qreal top = blockBoundingGeometry(block).translated(contentOffset()).top();
  while (block.isValid() && top <= event->rect().bottom()) {
    const qreal height = blockBoundingRect(block).height();
    // A text that ends with a line feed ends in an empty block, which is
    // no line of the file.
    const bool pastTheEnd = !block.next().isValid() && block.length() <= 1 && block.blockNumber() > 0;
    // Blocks above the repainted area are skipped but still add their height below.
    if (block.isVisible() && !pastTheEnd && top + height >= event->rect().top()) {
      // One text row high, so a wrapped line has its number beside its first row only.
      painter.drawText(QRectF(0, top, right, fontMetrics().height()), Qt::AlignRight,
                       QString::number(lineNumberOf(block.blockNumber())));
    }
    top += height;
    block = block.next();
  }
}
