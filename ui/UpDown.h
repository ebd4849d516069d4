// Up/down arrows: two small arrow buttons stacked in one cell.
#pragma once

#include <QWidget>

class QToolButton;

// Which arrow was pressed: btNext is the upper one, btPrev the lower one.
enum TUDBtnType { btNext, btPrev };

// The arrows hold no value and are tied to no other control: they only
// report which arrow was pressed, and the owner decides what that means.
// Holding an arrow down repeats it. With the keyboard focus on the arrows,
// the Up and Down keys press them too.
class TUpDown final : public QWidget {
  Q_OBJECT

 public:
  explicit TUpDown(QWidget* parent = nullptr);

  QToolButton* UpButton() const { return up_; }
  QToolButton* DownButton() const { return down_; }

 signals:
  void Click(TUDBtnType Button);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QToolButton* up_;
  QToolButton* down_;
};
