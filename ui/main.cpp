// The program: the application, its main window and the event loop. It reads
// no command line and no environment of its own; Qt's own start-up still
// honours the usual Qt variables and options (platform, scaling), and the
// remembered fields come from the user's configuration folder.
#include <QApplication>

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
  MainWindow mainWindow;
  // What the last job started with, and where the window was then.
  mainWindow.restoreFields();
  mainWindow.show();
  return application.exec();
}
