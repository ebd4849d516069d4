// A read-only text pane with the file's line numbers in a margin beside it.
// The numbers are painted, not part of the text, so what is copied from the
// pane is the file's own text.
#pragma once

#include <QPlainTextEdit>

#include <cstdint>

class NumberedText final : public QPlainTextEdit {
  Q_OBJECT

 public:
  explicit NumberedText(QWidget* parent = nullptr);

  // The number the margin shows beside the first block; the next blocks
  // count on from it.
  void setFirstLine(std::int64_t line);
  std::int64_t lineNumberOf(int block) const { return firstLine_ + block; }
  // The margin, named as the pane with "Lines" after it.
  QWidget* lineNumbers() const { return numbers_; }
  int lineNumbersWidth() const;

 signals:
  // The pane's palette has changed (a theme chosen while it shows): colours
  // set from it are to be set again.
  void paletteChanged();

 protected:
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  friend class LineNumbers;
  void paintLineNumbers(QPaintEvent* event);
  void fitMargin();

  QWidget* numbers_;
  std::int64_t firstLine_ = 1;
};
