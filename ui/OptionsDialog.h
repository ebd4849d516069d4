// The Options dialog: the choices of a job beyond the main window's fields.
#pragma once

#include <QDialog>
#include <QString>

#include <cstdint>
#include <optional>

class QCheckBox;
class QComboBox;
class QFormLayout;
class QLineEdit;
class QSpinBox;

// What the dialog edits; the main window keeps one and hands it to each job.
struct TJobOptions {
  bool Stdio = false;                    // programs read standard input and print their answer
  bool KeepAnswers = false;              // keep both answers of a difference and show them
  std::int32_t Lanes = 1;                // trials run at once; 0: one per processor core
  std::optional<double> NumbersEpsilon;  // compare numbers within this tolerance
  QString Checker;                       // a program that judges program 2's answer; empty: none
  QString CxxFlags;                      // for C++ sources; the default flags when empty
  QString CFlags;                        // for C sources; the default flags when empty
};

// How answers are compared, as the dialog offers it. Blanks are ignored when
// the main window's "Ignore Spaces" is checked; the dialog shows that box's
// state and hands its choice back to it (IgnoreSpaces), so the two always
// agree.
enum class TComparisonChoice { kExact, kIgnoreBlanks, kNumbers, kChecker };

// Modal; shows the options given and, when accepted, Options() gives the
// choices made. Every choice says what it does in its tooltip. Its sections
// are form layouts: a further option is one more row.
class TOptionsDialog final : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kMaxLanes = 256;

  explicit TOptionsDialog(const TJobOptions& options, bool ignoreSpaces = false,
                          QWidget* parent = nullptr);

  TJobOptions Options() const;
  // Whether "Ignore Spaces" is to be checked: blank-blind comparison chosen.
  bool IgnoreSpaces() const;

  // Running.
  QSpinBox* LanesBox;
  QCheckBox* StdioBox;
  // Comparison.
  QComboBox* ComparisonBox;  // in the order of TComparisonChoice
  QLineEdit* EpsilonEdit;
  QLineEdit* CheckerEdit;
  QCheckBox* KeepBox;
  // Sources.
  QLineEdit* CxxFlagsEdit;
  QLineEdit* CFlagsEdit;

 private:
  TComparisonChoice Choice() const;
  // Only the fields the comparison chosen uses can be edited.
  void EnableComparisonFields();
};
