// The Options dialog: the choices of a job beyond the main window's fields.
#pragma once

#include <QDialog>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>

#include "engine/setup/job_options.h"

class QCheckBox;
class QComboBox;
class QFormLayout;
class QLineEdit;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QSpinBox;
class QVBoxLayout;

// Modal; shows the options given and, when accepted, options() gives them
// back with the choices made. It edits what the main window's fields do not
// show; how answers are compared it shares with the main window's "Ignore
// Spaces" (blank-blind is one of its choices). Every choice says what it does
// in its tooltip. Its sections are form layouts: a further option is one more
// row. It opens at the size its sections ask for, bounded by the screen; the
// sections scroll, the OK and Cancel buttons below them, when the screen is
// smaller. Each access key (Alt and a caption's underlined letter) is used
// once. Under the C and C flags it shows, read-only, the flags of the other
// languages the job's programs are in (by the table of languages, the
// user's file of them included), as they are set in that table.
class OptionsDialog final : public QDialog {
  Q_OBJECT

 public:
  // folder: the job's, where the programs' relative names are found (empty:
  // the current directory).
  explicit OptionsDialog(const vesk::JobOptions& options, QWidget* parent = nullptr,
                         const std::string& folder = {});

  vesk::JobOptions options() const;

 private:
  // Each control is named as the tests know it (its name without the
  // trailing underscore, e.g. "LanesBox"), but for the few named otherwise
  // below.
  // Running.
  QSpinBox* lanesBox_;
  QCheckBox* stdioBox_;
  // Whether a program's signal or exit status fails it: as the standard
  // streams say (index 0), always (1), never (2).
  QComboBox* runtimeErrorsBox_;
  // Comparison.
  QComboBox* comparisonBox_;  // in the order of vesk::AnswerCheck
  QLineEdit* epsilonEdit_;
  QComboBox* toleranceBox_;  // how numbers agree within EPS, in the order of vesk::NumberTolerance
  QLineEdit* checkerEdit_;
  QPushButton* browseCheckerButton_;  // "BrowseChecker", the "..." beside it
  QCheckBox* keepAnswersBox_;  // "KeepBox"
  QLineEdit* interactorEdit_;  // "Interactor"; empty: no interactor
  QPushButton* browseInteractorButton_;  // "BrowseInteractor", the "..."
  // Limits.
  QSpinBox* memoryLimitBox_;  // "MemoryBox"; MiB, 0 shows as "None"
  QSpinBox* wallLimitBox_;    // "WallBox"; seconds, 0 shows as "None"
  // MiB; 0 shows as "None", -1 as "Default" (none chosen: the job's default)
  QSpinBox* outputLimitBox_;
  // Seeds.
  QCheckBox* seedArgBox_;
  QLineEdit* firstSeedEdit_;  // "SeedEdit"; empty: drawn at random
  // Shrinking.
  QCheckBox* shrinkBox_;
  QSpinBox* shrinkTimeBox_;
  QLineEdit* validatorEdit_;
  QPushButton* browseValidatorButton_;  // "BrowseValidator"
  // Saved cases.
  QLineEdit* casesFolderEdit_;  // "CasesEdit"
  QPushButton* browseCasesButton_;  // "BrowseCases": a folder
  QCheckBox* replayBox_;
  // Sources.
  QLineEdit* cxxFlagsEdit_;
  QLineEdit* cFlagsEdit_;
  QCheckBox* sanitizeCheck_;  // "sanitizeCheck"
  QLineEdit* pythonEdit_;  // empty: the default interpreter
  // "LanguageFlagsLabel": a line a language, "Rust flags: -O"; none (not
  // made) when the programs are in no such language.
  QLabel* languageFlagsLabel_ = nullptr;
  QPushButton* okButton_;  // refused while the first seed is out of range

  vesk::JobOptions options_;  // as given; the dialog's choices go over it
  std::string folder_;        // the job's folder, as given

  // The constructor's steps: the sections in their two columns; the
  // columns in a scroll area with the OK and Cancel buttons below it (it
  // returns the area); the fields that enable others or OK; the size.
  QWidget* makeSections();
  QScrollArea* layOut(QWidget* sections);
  void connectFields();
  void fitToScreen(const QScrollArea* scroll);

  // Each section made into its column, in the order Tab goes, from the
  // options given.
  void addRunning(QVBoxLayout* column);
  void addLimits(QVBoxLayout* column);
  void addComparison(QVBoxLayout* column);
  void addSources(QVBoxLayout* column);
  void addSeeds(QVBoxLayout* column);
  void addValidation(QVBoxLayout* column);
  void addShrinking(QVBoxLayout* column);
  void addCases(QVBoxLayout* column);

  vesk::AnswerCheck comparisonChoice() const;
  // The field with its "..." after it (next in the Tab order too), which
  // lets the user pick a program's file, or with folder a folder, in a
  // dialog of that title.
  QHBoxLayout* browsableRow(QLineEdit* edit, QPushButton*& browse, const char* name,
                            const QString& title, bool folder = false);
  // Only the fields the comparison chosen uses can be edited.
  void enableComparisonFields();
  // Likewise for the seed, the shrinking and the replay; OK only with a
  // first seed in range.
  void enableFurtherFields();
  // The first seed typed: nullopt when the field is empty; false when it is
  // beyond the seeds' range.
  bool seedTyped(std::optional<std::uint64_t>& seed) const;
};
