// The Options dialog: the choices of a job beyond the main window's fields.
#pragma once

#include <QDialog>
#include <QString>

#include <cstdint>
#include <optional>

#include "engine/setup/job_options.h"

class QCheckBox;
class QComboBox;
class QFormLayout;
class QLineEdit;
class QPushButton;
class QSpinBox;

// Modal; shows the options given and, when accepted, Options() gives them
// back with the choices made. It edits what the main window's fields do not
// show; how answers are compared it shares with the main window's "Ignore
// Spaces" (blank-blind is one of its choices). Every choice says what it does
// in its tooltip. Its sections are form layouts: a further option is one more
// row.
class TOptionsDialog final : public QDialog {
  Q_OBJECT

 public:
  explicit TOptionsDialog(const vesk::JobOptions& options, QWidget* parent = nullptr);

  vesk::JobOptions Options() const;

  // Running.
  QSpinBox* LanesBox;
  QCheckBox* StdioBox;
  // Comparison.
  QComboBox* ComparisonBox;  // in the order of vesk::AnswerCheck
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
  vesk::JobOptions options_;  // as given; the dialog's choices go over it

  vesk::AnswerCheck Choice() const;
  // Only the fields the comparison chosen uses can be edited.
  void EnableComparisonFields();
  // Likewise for the seed, the shrinking and the replay; OK only with a
  // first seed in range.
  void EnableFurtherFields();
  // The first seed typed: nullopt when the field is empty; false when it is
  // beyond the seeds' range.
  bool SeedTyped(std::optional<std::uint64_t>& seed) const;
};
