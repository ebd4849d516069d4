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
class QPushButton;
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
  // Limits of every program beyond CPU time; 0: none.
  std::int64_t MemoryLimitMiB = 0;  // resident memory
  std::int32_t WallLimitSecs = 0;   // real time
  // Pass each trial's seed to the generator, from Seed (drawn when none).
  bool SeedArg = false;
  std::optional<std::uint64_t> Seed;
  // Shrink a failing input for at most ShrinkSecs, candidates accepted by
  // Validator when one is named.
  bool Shrink = false;
  std::int32_t ShrinkSecs = 30;
  QString Validator;
  // Keep each failing case in a numbered folder of CasesFolder (empty:
  // none), and with ReplayCases run the cases there before random trials.
  QString CasesFolder;
  bool ReplayCases = false;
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
  // Limits.
  QSpinBox* MemoryBox;  // MiB; 0 shows as "None"
  QSpinBox* WallBox;    // seconds; 0 shows as "None"
  // Seeds.
  QCheckBox* SeedArgBox;
  QLineEdit* SeedEdit;  // empty: drawn at random
  // Shrinking.
  QCheckBox* ShrinkBox;
  QSpinBox* ShrinkTimeBox;
  QLineEdit* ValidatorEdit;
  // Saved cases.
  QLineEdit* CasesEdit;
  QCheckBox* ReplayBox;
  // Sources.
  QLineEdit* CxxFlagsEdit;
  QLineEdit* CFlagsEdit;
  QPushButton* OkButton;  // refused while the first seed is out of range

 private:
  TComparisonChoice Choice() const;
  // Only the fields the comparison chosen uses can be edited.
  void EnableComparisonFields();
  // Likewise for the seed, the shrinking and the replay; OK only with a
  // first seed in range.
  void EnableFurtherFields();
  // The first seed typed: nullopt when the field is empty; false when it is
  // beyond kMaxSeed.
  bool SeedTyped(std::optional<std::uint64_t>& seed) const;
};
