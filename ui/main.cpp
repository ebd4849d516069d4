// The program: the application, its main window and the event loop. Of the
// command line it reads only --from-menu, which the desktop's menu entry
// passes (the job's folder then starts where it was last, not in the home
// folder the menu starts programs in); it reads no environment of its own.
// Qt's own start-up still honours the usual Qt variables and options
// (platform, scaling), and the remembered fields come from the user's
// configuration folder.
#include <QApplication>
#include <QIcon>

#include "engine/base/standard_descriptors.h"
#include "ui/MainWindow.h"

int main(int argc, char** argv) {
  // Before Qt opens anything (its event descriptors, the display's socket),
  // so that none of them, nor a job's, can become one of the standard three.
  vesk::EnsureStandardDescriptors();
  QApplication application(argc, argv);
  // Message boxes take their caption from the application's name, a name
  // and so the same in every language.
  QApplication::setApplicationName(QStringLiteral("Vesk Compare"));
  // The desktop entry the windows belong to, and the project's icon on
  // every window.
  QGuiApplication::setDesktopFileName(QStringLiteral("org.veskcompare.VeskCompare"));
  QIcon icon;
  for (int size : {16, 32, 48, 64, 128, 256})
    icon.addFile(QStringLiteral(":/icons/org.veskcompare.VeskCompare-%1.png").arg(size));
  QApplication::setWindowIcon(icon);
  MainWindow mainWindow;
  // What was saved last, and where the window was then.
  mainWindow.restoreFields(MainWindow::StartedFromArguments(QCoreApplication::arguments()));
  mainWindow.show();
  return application.exec();
}
