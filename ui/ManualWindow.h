// The user's manual (docs/manual.md), shown as formatted text in a window of
// its own.
#pragma once

#include <QString>
#include <QWidget>

class QTextBrowser;

// Not modal; the main window makes one on F1 and lets it go when closed.
// Escape and Ctrl+W close it. Named "Manual", its text "ManualText".
// Pictures the manual shows are found beside it.
class ManualWindow final : public QWidget {
  Q_OBJECT

 public:
  // path: the manual to show (see ManualPath).
  explicit ManualWindow(const QString& path, QWidget* parent = nullptr);

  QTextBrowser* text() const { return text_; }

 private:
  QTextBrowser* text_;
};

// Where the manual is for the program in programFolder: in the package's
// data folder beside it (bin/../share/vesk-compare/manual.md), where it is
// installed and where the build tree keeps a copy for the programs it
// builds. Empty when it is not there.
QString ManualPathFrom(const QString& programFolder);
// The same for this program (QCoreApplication::applicationDirPath()).
QString ManualPath();
