// The Difference window: the input and the two answers of the trial that
// ended a job, side by side, at the place where the answers first differ.
#pragma once

#include <QDialog>

#include <cstdint>
#include <string>

#include "engine/compare/first_difference.h"

class QLabel;
class QPlainTextEdit;

// A part of a file around one place: whole lines where the bounds allow,
// never more than kBytesAround bytes or kLinesAround lines on either side.
struct FileExcerpt {
  std::string bytes;
  std::int64_t firstLine = 1;  // the line number of the excerpt's first line
  std::size_t point = 0;       // where the place is in bytes
  bool cutBefore = false;      // the file goes on before the excerpt
  bool cutAfter = false;       // and after it
  std::int64_t bytesRead = 0;  // read from the file to make it
};

// Reads the excerpt of the file at path around the byte offset, which is on
// the given line. Reads only the bytes around it, whatever the file's size;
// an unreadable file gives an empty excerpt.
FileExcerpt ReadExcerpt(const std::string& path, std::int64_t offset, std::int64_t line);

// Opened after a job that ended with a difference, with the kept answers.
// Each pane shows an excerpt: the input from its start, each answer around
// its place of the first difference, which is highlighted (its line, and the
// token or byte there) and scrolled into view with the line above it.
class DifferenceWindow final : public QDialog {
  Q_OBJECT

 public:
  static constexpr std::int64_t kBytesAround = 64 * 1024;
  static constexpr std::int64_t kLinesAround = 300;

  // The paths as the tool reaches them; difference as Locate gave it for
  // answer1 and answer2. The names are shown as the titles of the panes.
  DifferenceWindow(const std::string& input, const std::string& answer1, const std::string& answer2,
                   const vesk::FirstDifference& difference, QWidget* parent = nullptr);

  // The line number of a pane's first line.
  std::int64_t firstLine(int pane) const { return firstLines_[pane]; }
  // Bytes read from the three files to fill the panes.
  std::int64_t bytesRead() const { return bytesRead_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void showExcerpt(QPlainTextEdit* edit, QLabel* title, const QString& name,
                   const FileExcerpt& excerpt, bool highlight, int pane);
  void scrollToPlaces();

  // Named as the tests know them: "Where", then "InputTitle", "InputText"
  // and the same for "Answer1" and "Answer2".
  QLabel* whereLabel_;  // the first difference, in words
  QLabel* inputTitle_;
  QLabel* answer1Title_;
  QLabel* answer2Title_;
  QPlainTextEdit* inputText_;
  QPlainTextEdit* answer1Text_;
  QPlainTextEdit* answer2Text_;

  std::int64_t firstLines_[3] = {1, 1, 1};
  std::int64_t bytesRead_ = 0;
};
