// The Options dialog: the choices of a job beyond the main window's fields.
#pragma once

#include <QDialog>
#include <QString>

#include <optional>

class QCheckBox;
class QLineEdit;

// What the dialog edits; the main window keeps one and hands it to each job.
struct TJobOptions {
  bool Stdio = false;        // programs read standard input and print their answer
  bool KeepAnswers = false;  // keep both answers of a difference and show them
  std::optional<double> NumbersEpsilon;  // compare numbers within this tolerance
  QString Checker;           // a program that judges program 2's answer; empty: none
  QString CxxFlags;          // for C++ sources; the default flags when empty
  QString CFlags;            // for C sources; the default flags when empty
};

// Modal; shows the options given and, when accepted, Options() gives the
// choices made. Every choice says what it does in its tooltip.
class TOptionsDialog final : public QDialog {
  Q_OBJECT

 public:
  explicit TOptionsDialog(const TJobOptions& options, QWidget* parent = nullptr);

  TJobOptions Options() const;

  QCheckBox* StdioBox;
  QCheckBox* KeepBox;
  QCheckBox* NumbersBox;
  QLineEdit* EpsilonEdit;
  QLineEdit* CheckerEdit;
  QLineEdit* CxxFlagsEdit;
  QLineEdit* CFlagsEdit;
};
