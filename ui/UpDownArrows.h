// Up/down arrows: two small arrow buttons stacked in one cell.
#pragma once

#include <QWidget>

class QToolButton;

// The arrows hold no value and are tied to no other control: they only
// report which arrow was pressed, and the owner decides what that means.
// The arrows themselves are named "Up" and "Down".
// Holding an arrow down repeats it. With the keyboard focus on the arrows,
// the Up and Down keys press them too, and a focus frame shows around them.
class UpDownArrows final : public QWidget {
  Q_OBJECT

 public:
  // Which arrow was pressed: the upper one or the lower one.
  enum class Arrow { kUp, kDown };

  explicit UpDownArrows(QWidget* parent = nullptr);

 signals:
  void pressed(UpDownArrows::Arrow arrow);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  QToolButton* up_;
  QToolButton* down_;
};
