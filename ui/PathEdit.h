// A field that holds a path, or a command (a path and its arguments). While
// it does not have the focus, a text too long for it shows elided in the
// middle ("/home/…/solution.cpp"), and its tooltip adds the whole text. Only
// the drawing changes: text() is always the whole text, and the field shows
// all of it again as it takes the focus.
#pragma once

#include <QLineEdit>

class PathEdit final : public QLineEdit {
  Q_OBJECT

 public:
  PathEdit(const QString& text, QWidget* parent = nullptr);

  // Whether the field draws its text elided now.
  bool isElided() const;
  // What the field draws in place of the text: the text elided, or whole.
  QString shownText() const;
  // The tooltip it shows: its own, and the whole path when elided.
  QString shownToolTip() const;

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QRect textArea() const;
};
