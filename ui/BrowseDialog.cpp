#include "ui/BrowseDialog.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QStringList>

#include "engine/setup/languages.h"
#include "ui/OnScreen.h"
#include "ui/RememberedFields.h"

namespace {

// "*.cpp *.cc ... *.js": the extensions of every language the jobs know,
// the user's own rows among them, in the table's order.
QString SourcePatterns() {
  QStringList patterns;
  for (const vesk::Language& language : vesk::ActiveLanguages().Rows()) {
    for (const std::string& extension : language.extensions)
      patterns << QStringLiteral("*") + QString::fromStdString(extension);
  }
  patterns.removeDuplicates();
  return patterns.join(QLatin1Char(' '));
}

}  // namespace

// A dialog kept between browses would go on watching its folder, where
// every trial may create and rename files, and keep a thread busy with it;
// so each browse makes its own. It opens in the folder last chosen from (the
// current directory the first time) and leaves the current directory as it
// is.
void BrowseInto(QWidget* parent, QLineEdit* edit, const QString& title, bool folder) {
  QFileDialog dialog(parent, title);
  dialog.setObjectName(QStringLiteral("OpenFile"));
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  if (folder) {
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
  } else {
    dialog.setFileMode(QFileDialog::ExistingFile);
    // Linux programs rarely carry an extension, so every file shows first;
    // sources are programs too; "*.exe" stays for programs named that way.
    dialog.setNameFilters(
        {QCoreApplication::translate("BrowseDialog", "All Files (*)"),
         QCoreApplication::translate("BrowseDialog", "Sources (%1)").arg(SourcePatterns()),
         QCoreApplication::translate("BrowseDialog", "Executable Files(*.exe)")});
  }
  KeepOnScreen(&dialog);
  if (const QString last = LastBrowseFolder(); !last.isEmpty() && QFileInfo(last).isDir())
    dialog.setDirectory(last);
  if (dialog.exec() != QDialog::Accepted) return;
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty()) return;
  edit->setText(QDir::toNativeSeparators(chosen.first()));
  const QFileInfo info(chosen.first());
  SaveLastBrowseFolder(folder ? info.absoluteFilePath() : info.absolutePath());
}
