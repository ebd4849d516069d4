#include "ui/BrowseDialog.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QStringList>

#include "ui/OnScreen.h"
#include "ui/RememberedFields.h"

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
         QCoreApplication::translate("BrowseDialog", "Sources (*.cpp *.cc *.cxx *.c *.py)"),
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
