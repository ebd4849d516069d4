// The Difference window: the input and the two answers of the trial that
// ended a job, side by side, at the place where the answers first differ.
#pragma once

#include <QDialog>
#include <QTextCursor>

#include <cstdint>
#include <string>

#include "engine/compare/file_excerpt.h"
#include "engine/compare/first_difference.h"

class NumberedText;
class QLabel;
class QPlainTextEdit;
class QScrollBar;

// Opened after a job that ended with a difference, with the kept answers.
// Each pane shows an excerpt: the input from its start, each answer around
// its place of the first difference, which is highlighted (its line, and the
// token or byte there) and scrolled into view with the line above it. The
// panes number their lines, say how many lines a cut-short excerpt leaves
// out, and the two answers' panes scroll together. The highlights are the
// panes' base tinted towards the palette's highlight, under the palette's
// text (or highlighted text), as strong as keeps the text readable, and
// follow the palette when it changes: they read in light and dark themes.
class DifferenceWindow final : public QDialog {
  Q_OBJECT

 public:
  static constexpr std::int64_t kBytesAround = vesk::FileExcerpt::kBytesAround;
  static constexpr std::int64_t kLinesAround = vesk::FileExcerpt::kLinesAround;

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
  void showExcerpt(int pane, const QString& name, const vesk::FileExcerpt& excerpt, bool highlight);
  // Marks the pane's place and its line in the colours of the pane's
  // palette; nothing for a pane without a place.
  void highlightPlace(int pane);
  void scrollToPlaces();
  // Moves the other answer's bar of the same direction by as much as this
  // one moved, so that the places stay side by side.
  void followScroll(int direction, int pane, int value);

  // Named as the tests know them: "Where", then "InputTitle", "InputText",
  // "InputTextLines" (the line numbers) and "InputMore" (the lines left out),
  // and the same for "Answer1" and "Answer2". Panes: 0 the input, 1 and 2
  // the answers.
  QLabel* whereLabel_;  // the first difference, in words
  QLabel* titles_[3];
  NumberedText* texts_[3];
  QLabel* mores_[3];
  // The place of the first difference in each pane, selected (the token or
  // byte there); null for the input's.
  QTextCursor places_[3];

  // The answers' scroll bars, by direction (0 vertical, 1 horizontal) and
  // answer, with the values last seen; following is off while the window
  // places them itself.
  QScrollBar* bars_[2][2] = {};
  int lastValues_[2][2] = {};
  bool following_ = false;

  std::int64_t firstLines_[3] = {1, 1, 1};
  std::int64_t bytesRead_ = 0;
};
