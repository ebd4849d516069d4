#include "ui/OptionsDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleValidator>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QVBoxLayout>

#include <string_view>

#include "engine/program_sources.h"

namespace {

constexpr double kDefaultEpsilon = 1e-6;

QString FromView(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QLineEdit* Edit(QWidget* parent, const char* name, const QString& text, const QString& tip) {
  auto* edit = new QLineEdit(text, parent);
  edit->setObjectName(QString::fromLatin1(name));
  edit->setToolTip(tip);
  return edit;
}

QCheckBox* Check(QWidget* parent, const char* name, const QString& caption, bool checked,
                 const QString& tip) {
  auto* box = new QCheckBox(caption, parent);
  box->setObjectName(QString::fromLatin1(name));
  box->setChecked(checked);
  box->setToolTip(tip);
  return box;
}

// A titled section whose rows are laid out as a form.
QFormLayout* Section(QVBoxLayout* into, QWidget* parent, const char* name, const QString& title) {
  auto* group = new QGroupBox(title, parent);
  group->setObjectName(QString::fromLatin1(name));
  into->addWidget(group);
  return new QFormLayout(group);
}

}  // namespace

TOptionsDialog::TOptionsDialog(const TJobOptions& options, bool ignoreSpaces, QWidget* parent)
    : QDialog(parent) {
  setObjectName(QStringLiteral("OptionsDialog"));
  setWindowTitle(QStringLiteral("Options"));
  auto* layout = new QVBoxLayout(this);

  QFormLayout* running = Section(layout, this, "Running", QStringLiteral("Running"));
  LanesBox = new QSpinBox(this);
  LanesBox->setObjectName(QStringLiteral("LanesBox"));
  LanesBox->setRange(0, kMaxLanes);
  LanesBox->setSpecialValueText(QStringLiteral("One per core"));
  LanesBox->setValue(options.Lanes);
  LanesBox->setToolTip(QStringLiteral(
      "How many trials run at once, each in a folder of its own inside the scratch folder. "
      "0 runs one per processor core. With more than one, the input and output names must be "
      "plain file names."));
  running->addRow(QStringLiteral("&Lanes:"), LanesBox);
  StdioBox = Check(this, "StdioBox", QStringLiteral("&Standard input and output"), options.Stdio,
                   QStringLiteral("The generator prints the test, and each program reads it on "
                                  "standard input and prints its answer. The input and output "
                                  "files keep their names, so the failing case still ends up in "
                                  "the input file."));
  running->addRow(StdioBox);

  QFormLayout* comparison = Section(layout, this, "Comparison", QStringLiteral("Comparison"));
  ComparisonBox = new QComboBox(this);
  ComparisonBox->setObjectName(QStringLiteral("ComparisonBox"));
  ComparisonBox->addItems({QStringLiteral("Exact"), QStringLiteral("Ignoring blanks"),
                           QStringLiteral("Numbers within EPS"),
                           QStringLiteral("Checker program")});
  ComparisonBox->setToolTip(QStringLiteral(
      "Exact: the answers must be the same byte for byte. Ignoring blanks: spaces, tabs and "
      "line ends do not count (the same as \"Ignore Spaces\" in the main window). Numbers "
      "within EPS: token by token, numbers agree within EPS. Checker program: a program of "
      "yours judges program 2's answer."));
  TComparisonChoice choice = TComparisonChoice::kExact;
  if (!options.Checker.isEmpty()) {
    choice = TComparisonChoice::kChecker;
  } else if (options.NumbersEpsilon) {
    choice = TComparisonChoice::kNumbers;
  } else if (ignoreSpaces) {
    choice = TComparisonChoice::kIgnoreBlanks;
  }
  ComparisonBox->setCurrentIndex(static_cast<int>(choice));
  comparison->addRow(QStringLiteral("&Compare:"), ComparisonBox);

  EpsilonEdit =
      Edit(this, "EpsilonEdit", QString::number(options.NumbersEpsilon.value_or(kDefaultEpsilon)),
           QStringLiteral("Answers are compared token by token; two numbers agree when "
                          "they differ by at most EPS, or by at most EPS times the "
                          "larger. Blanks never count."));
  auto* validator = new QDoubleValidator(0, 1e300, 30, EpsilonEdit);
  validator->setNotation(QDoubleValidator::ScientificNotation);
  EpsilonEdit->setValidator(validator);
  comparison->addRow(QStringLiteral("&EPS:"), EpsilonEdit);
  CheckerEdit = Edit(this, "CheckerEdit", options.Checker,
                     QStringLiteral("A program that judges program 2's answer instead of the "
                                    "comparison, run as CHECKER INPUT ANSWER2 ANSWER1: exit "
                                    "status 0 accepts, 1 or 2 is a difference, anything else "
                                    "ends the job as \"Checker Failed\"."));
  comparison->addRow(QStringLiteral("C&hecker program:"), CheckerEdit);
  KeepBox = Check(this, "KeepBox", QStringLiteral("&Keep both answers and show where they differ"),
                  options.KeepAnswers,
                  QStringLiteral("After a difference, both answers stay beside the input file "
                                 "(the output name with .1 and .2) and a window shows the input "
                                 "and the answers at the first difference."));
  comparison->addRow(KeepBox);

  QFormLayout* sources = Section(layout, this, "Sources", QStringLiteral("Sources"));
  CxxFlagsEdit =
      Edit(this, "CxxFlagsEdit",
           options.CxxFlags.isEmpty() ? FromView(vesk::kDefaultCxxFlags) : options.CxxFlags,
           QStringLiteral("A program named by a .cpp, .cc or .cxx source is compiled "
                          "with g++ and these flags, once a job (and kept in a cache "
                          "for the next)."));
  sources->addRow(QStringLiteral("C&++ flags:"), CxxFlagsEdit);
  CFlagsEdit = Edit(this, "CFlagsEdit",
                    options.CFlags.isEmpty() ? FromView(vesk::kDefaultCFlags) : options.CFlags,
                    QStringLiteral("A program named by a .c source is compiled with gcc and "
                                   "these flags."));
  sources->addRow(QStringLiteral("C &flags:"), CFlagsEdit);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->setObjectName(QStringLiteral("Buttons"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);

  connect(ComparisonBox, &QComboBox::currentIndexChanged, this,
          &TOptionsDialog::EnableComparisonFields);
  EnableComparisonFields();
}

TComparisonChoice TOptionsDialog::Choice() const {
  return static_cast<TComparisonChoice>(ComparisonBox->currentIndex());
}

void TOptionsDialog::EnableComparisonFields() {
  EpsilonEdit->setEnabled(Choice() == TComparisonChoice::kNumbers);
  CheckerEdit->setEnabled(Choice() == TComparisonChoice::kChecker);
}

bool TOptionsDialog::IgnoreSpaces() const { return Choice() == TComparisonChoice::kIgnoreBlanks; }

TJobOptions TOptionsDialog::Options() const {
  TJobOptions options;
  options.Stdio = StdioBox->isChecked();
  options.KeepAnswers = KeepBox->isChecked();
  options.Lanes = LanesBox->value();
  if (Choice() == TComparisonChoice::kNumbers) {
    bool valid = false;
    const double epsilon = EpsilonEdit->text().toDouble(&valid);
    options.NumbersEpsilon = valid ? epsilon : kDefaultEpsilon;
  }
  // A checker chosen but left empty is no checker.
  if (Choice() == TComparisonChoice::kChecker) options.Checker = CheckerEdit->text().trimmed();
  options.CxxFlags = CxxFlagsEdit->text().trimmed();
  options.CFlags = CFlagsEdit->text().trimmed();
  return options;
}
