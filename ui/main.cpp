// The program: the application, its main window and the event loop. Of the
// command line it reads --help and --version, before anything of Qt's
// starts, so that they work without a display, and --from-menu, which the
// desktop's menu entry passes (the job's folder then starts where it was
// last, not in the home folder the menu starts programs in); it reads no
// environment of its own. Qt's start-up honours the usual Qt variables and
// options (platform, scaling), and the remembered fields come from the user's
// configuration folder.
#include <unistd.h>

#include <QApplication>
#include <QIcon>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/base/standard_descriptors.h"
#include "ui/MainWindow.h"

namespace {

constexpr const char* kUsage =
    "Usage: VeskCompare [--help] [--version] [--from-menu] [Qt's options]\n"
    "\n"
    "The windows of Vesk Compare: a generator, a reference program and the program\n"
    "under test run on generated inputs until their answers differ. The terminal's\n"
    "`vesk run` runs the same jobs.\n"
    "\n"
    "  -h, --help   print this and exit\n"
    "  --version    print the version and exit\n"
    "  --from-menu  start in the folder last used (the menu entry passes it)\n"
    "\n"
    "Qt's own options and variables are honoured (-platform NAME, -display DISPLAY,\n"
    "QT_QPA_PLATFORM, QT_SCALE_FACTOR). The fields and options are remembered in\n"
    "~/.config/VeskCompare/VeskCompare.conf (or under $XDG_CONFIG_HOME).\n"
    "Homepage: " VESK_HOMEPAGE "\n";

// --help and --version print and end the program, whatever else is given;
// -1 for neither.
int AnswerCommandLine(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
  }
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--version") == 0) {
      // As vesk --version prints it.
      std::puts(VESK_VERSION);
      return 0;
    }
  }
  return -1;
}

// While the application is made: Qt ends the program with abort() when no
// platform plugin starts (no display to open the window on), after a
// message about reinstalling it. Said instead in the program's own words,
// with exit status 1; Qt's warnings before it (which display it tried) are
// left as they are.
QtMessageHandler qtHandler = nullptr;

void NoWindowHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type != QtFatalMsg) {
    qtHandler(type, context, message);
    return;
  }
  // The display the platform would have used, if one is named.
  std::string named;
  for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(variable);
    if (named.empty() && value != nullptr && *value != '\0')
      named = std::string(variable) + "=" + value;
  }
  const std::string said =
      named.empty()
          ? "VeskCompare: no display to open the window on (DISPLAY is not set); the "
            "terminal's `vesk run` runs the same jobs\n"
          : "VeskCompare: the window cannot be opened on the display (" + named +
                "): none of Qt's platform plugins could start; the terminal's `vesk run` runs "
                "the same jobs\n";
  std::fflush(stdout);
  std::fputs(said.c_str(), stderr);
  // Nothing of the program's is open yet; nothing is left to save or end.
  ::_exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  if (const int status = AnswerCommandLine(argc, argv); status >= 0) return status;
  // Before Qt opens anything (its event descriptors, the display's socket),
  // so that none of them, nor a job's, can become one of the standard three.
  vesk::EnsureStandardDescriptors();
  qtHandler = qInstallMessageHandler(NoWindowHandler);
  QApplication application(argc, argv);
  qInstallMessageHandler(qtHandler);
  // Message boxes take their caption from the application's name, a name
  // and so the same in every language. It is also the class of the windows
  // (WM_CLASS), which the desktop entry's StartupWMClass names.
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
