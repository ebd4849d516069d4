// The manual: the README, shown as formatted text in a window of its own.
#pragma once

#include <QString>
#include <QWidget>

class QTextBrowser;

// Not modal; the main window makes one on F1 and lets it go when closed.
// Named "Manual", its text "ManualText". Pictures the README shows are found
// beside it (docs/).
class ManualWindow final : public QWidget {
  Q_OBJECT

 public:
  // path: the README to show (see ManualPath).
  explicit ManualWindow(const QString& path, QWidget* parent = nullptr);

  QTextBrowser* text() const { return text_; }

 private:
  QTextBrowser* text_;
};

// Where the manual is: in the documentation folder beside the program's
// (bin/../share/doc/...), where it is installed and where the build tree
// keeps a copy of the README. Empty when it is not there.
QString ManualPath();
