#include "ui/OptionsDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDoubleValidator>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <string_view>

#include "engine/program_sources.h"

namespace {

constexpr double kDefaultEpsilon = 1e-6;

}  // namespace

TOptionsDialog::TOptionsDialog(const TJobOptions& options, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("OptionsDialog"));
  setWindowTitle(QStringLiteral("Options"));

  StdioBox = new QCheckBox(QStringLiteral("Standard input and output"), this);
  StdioBox->setObjectName(QStringLiteral("StdioBox"));
  StdioBox->setToolTip(QStringLiteral(
      "The generator prints the test, and each program reads it on standard input and prints "
      "its answer. The input and output files keep their names, so the failing case still "
      "ends up in the input file."));
  StdioBox->setChecked(options.Stdio);

  KeepBox = new QCheckBox(QStringLiteral("Keep both answers and show where they differ"), this);
  KeepBox->setObjectName(QStringLiteral("KeepBox"));
  KeepBox->setToolTip(QStringLiteral(
      "After a difference, both answers stay beside the input file (the output name with .1 "
      "and .2) and a window shows the input and the answers at the first difference."));
  KeepBox->setChecked(options.KeepAnswers);

  NumbersBox = new QCheckBox(QStringLiteral("Compare numbers within"), this);
  NumbersBox->setObjectName(QStringLiteral("NumbersBox"));
  NumbersBox->setToolTip(QStringLiteral(
      "Answers are compared token by token; two numbers agree when they differ by at most this "
      "much, or by at most this much times the larger. Blanks never count."));
  NumbersBox->setChecked(options.NumbersEpsilon.has_value());
  EpsilonEdit = new QLineEdit(QString::number(options.NumbersEpsilon.value_or(kDefaultEpsilon)),
                              this);
  EpsilonEdit->setObjectName(QStringLiteral("EpsilonEdit"));
  auto* validator = new QDoubleValidator(0, 1e300, 30, EpsilonEdit);
  validator->setNotation(QDoubleValidator::ScientificNotation);
  EpsilonEdit->setValidator(validator);
  EpsilonEdit->setToolTip(NumbersBox->toolTip());
  EpsilonEdit->setEnabled(NumbersBox->isChecked());
  connect(NumbersBox, &QCheckBox::toggled, EpsilonEdit, &QLineEdit::setEnabled);

  CheckerEdit = new QLineEdit(options.Checker, this);
  CheckerEdit->setObjectName(QStringLiteral("CheckerEdit"));
  CheckerEdit->setToolTip(QStringLiteral(
      "A program that judges program 2's answer instead of the comparison, run as "
      "CHECKER INPUT ANSWER2 ANSWER1: exit status 0 accepts, 1 or 2 is a difference, anything "
      "else ends the job as \"Checker Failed\". Leave empty for none."));

  const auto flagsEdit = [this](const char* name, const QString& flags, std::string_view fallback,
                                const char* what) {
    auto* edit = new QLineEdit(flags.isEmpty() ? QString::fromUtf8(fallback.data(),
                                                                   qsizetype(fallback.size()))
                                               : flags,
                               this);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setToolTip(QString::fromLatin1(what));
    return edit;
  };
  CxxFlagsEdit = flagsEdit("CxxFlagsEdit", options.CxxFlags, vesk::kDefaultCxxFlags,
                           "A program named by a .cpp, .cc or .cxx source is compiled with g++ "
                           "and these flags, once a job (and kept in a cache for the next).");
  CFlagsEdit = flagsEdit("CFlagsEdit", options.CFlags, vesk::kDefaultCFlags,
                         "A program named by a .c source is compiled with gcc and these flags.");

  auto* numbers = new QHBoxLayout;
  numbers->addWidget(NumbersBox);
  numbers->addWidget(EpsilonEdit);
  auto* form = new QFormLayout;
  form->addRow(StdioBox);
  form->addRow(KeepBox);
  form->addRow(numbers);
  form->addRow(QStringLiteral("Checker program:"), CheckerEdit);
  form->addRow(QStringLiteral("C++ flags:"), CxxFlagsEdit);
  form->addRow(QStringLiteral("C flags:"), CFlagsEdit);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(buttons);
}

TJobOptions TOptionsDialog::Options() const {
  TJobOptions options;
  options.Stdio = StdioBox->isChecked();
  options.KeepAnswers = KeepBox->isChecked();
  bool valid = false;
  const double epsilon = EpsilonEdit->text().toDouble(&valid);
  if (NumbersBox->isChecked()) options.NumbersEpsilon = valid ? epsilon : kDefaultEpsilon;
  options.Checker = CheckerEdit->text().trimmed();
  options.CxxFlags = CxxFlagsEdit->text().trimmed();
  options.CFlags = CFlagsEdit->text().trimmed();
  return options;
}
