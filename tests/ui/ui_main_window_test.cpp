// The main window as the user first sees it and its small handlers: the
// defaults, the time-limit arrows, browsing, About, the manual and Exit, and
// whether every caption fits its box with the font the platform substitutes.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QStatusBar>
#include <QStyleOptionButton>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include <algorithm>
#include <filesystem>
#include <utility>

#include "tests/ui/ui_harness.h"
#include "ui/ComparingWindow.h"
#include "ui/MainWindow.h"
#include "ui/ManualWindow.h"
#include "ui/PathEdit.h"

using vesk::uitest::Child;

namespace {

// The casts are tried in turn, and a check box counts as a button. A widget of none of these four
// kinds gives an empty string, the same answer as an empty field.
QString TextOf(const QWidget* widget) {
  if (auto* edit = qobject_cast<const QLineEdit*>(widget)) return edit->text();
  if (auto* button = qobject_cast<const QAbstractButton*>(widget)) return button->text();
  if (auto* label = qobject_cast<const QLabel*>(widget)) return label->text();
  if (auto* group = qobject_cast<const QGroupBox*>(widget)) return group->title();
  return {};
}

// Which arrow of Adjust, by what the user sees: the upper or the lower one.
QWidget* Arrow(MainWindow& main, bool upper) {
  // childAt() takes a point in Adjust's own coordinates and returns null where no child lies. The
  // upper arrow must therefore cover (8, 3) and the lower one (8, 12); if the arrows are resized
  // or moved, these points must follow.
  return Child<QWidget>(main, "Adjust")->childAt(QPoint(8, upper ? 3 : 12));
}

// Every label stays clear of the controls beside it, and is as wide as its
// text; buttons and check boxes have room for their captions.
void CheckCaptionsFit(QWidget* window) {
  // The checks return from this function at the first failure, but not from the test that called
  // it, which goes on to its next statement although it is already marked as failed.
  for (QLabel* label : window->findChildren<QLabel*>()) {
    // findChildren() searches the whole tree below the window, so it also finds labels in other
    // windows that this one owns. Those are skipped here.
    if (label->window() != window) continue;
    QVERIFY2(label->width() >= label->fontMetrics().horizontalAdvance(label->text()),
             qPrintable(label->objectName()));
    // Only widgets with the same parent are compared, because geometry() is given in the parent's
    // coordinates and rectangles from two parents could not be set against each other.
    for (QObject* object : label->parentWidget()->children()) {
      auto* sibling = qobject_cast<QWidget*>(object);
      // The cast gives null for children that are not widgets, such as layouts and actions. Two
      // labels are not checked against each other, and hidden controls take no room.
      if (sibling == nullptr || sibling == label || qobject_cast<QLabel*>(sibling) ||
          !sibling->isVisible())
        continue;
      QVERIFY2(!label->geometry().intersects(sibling->geometry()),
               qPrintable(label->objectName() + " runs into " + sibling->objectName()));
    }
  }
  for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
    if (button->window() != window || button->text().isEmpty()) continue;
    // The style works out the room for the caption from this option: initFrom() copies the
    // button's rectangle, state and font metrics, and the text is added by hand. The result leaves
    // out what the style draws around the caption, such as a frame or the check box's square, so
    // it is narrower than the button itself.
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    // Any button that is not a check box is measured as a push button.
    const bool isCheckBox = qobject_cast<QCheckBox*>(button) != nullptr;
    const QRect room = button->style()->subElementRect(
        isCheckBox ? QStyle::SE_CheckBoxContents : QStyle::SE_PushButtonContents, &option, button);
    QVERIFY2(room.width() >= button->fontMetrics().horizontalAdvance(button->text()),
             qPrintable(button->objectName()));
  }
}

// The first heading of a document, as a window shows it.
QString FirstHeading(const QTextDocument& document) {
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    if (block.blockFormat().headingLevel() > 0) return block.text();
  }
  return {};
}

// The pictures a document shows that are not in any of the folders it looks
// in.
QStringList MissingPictures(const QTextDocument& document, const QStringList& folders) {
  QStringList missing;
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
      const QTextCharFormat format = fragment.fragment().charFormat();
      if (!format.isImageFormat()) continue;
      const QString name = format.toImageFormat().name();
      if (std::none_of(folders.begin(), folders.end(), [&](const QString& folder) {
            return QFileInfo::exists(QDir(folder).filePath(name));
          }))
        missing << name;
    }
  }
  return missing;
}

}  // namespace

class MainWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void defaults_data();
  void defaults();
  void arrangement_data();
  void arrangement();
  void window();
  void folder();
  void arrows_data();
  void arrows();
  void browse_data();
  void browse();
  void about();
  void typedTimeLimit_data();
  void typedTimeLimit();
  void manual_data();
  void manual();
  void manualFound_data();
  void manualFound();
  void exit_data();
  void exit();
  void captionsFit();
  void widerWindowLongPaths();
  void commandsInTheFields_data();
  void commandsInTheFields();
};

void MainWindowTest::defaults_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("text");

  QTest::newRow("Settings") << "Settings"
                            << "Settings";
  QTest::newRow("FolderLabel") << "FolderLabel"
                               << "Folder";
  QTest::newRow("BrowseFolder") << "BrowseFolder"
                                << "...";
  QTest::newRow("Gen") << "Gen"
                       << "Gen";
  QTest::newRow("Prog1") << "Prog1"
                         << "Prog1";
  QTest::newRow("Prog2") << "Prog2"
                         << "Prog2";
  QTest::newRow("InputFileName") << "InputFileName"
                                 << "InputFileName";
  QTest::newRow("OutPutfileName") << "OutPutfileName"
                                  << "OutPutfileName";
  QTest::newRow("Time") << "Time"
                        << "TimeLimit(s):";
  QTest::newRow("Generator") << "Generator"
                             << "Generator.exe";
  QTest::newRow("Prog1Name") << "Prog1Name"
                             << "Standard.exe";
  QTest::newRow("Prog2Name") << "Prog2Name"
                             << "Yourprog.exe";
  QTest::newRow("BrowseGen") << "BrowseGen"
                             << "...";
  QTest::newRow("BrowseProg1") << "BrowseProg1"
                               << "...";
  QTest::newRow("BrowseProg2") << "BrowseProg2"
                               << "...";
  QTest::newRow("IngoreSpace") << "IngoreSpace"
                               << "Ignore Spaces";
  QTest::newRow("INF") << "INF"
                       << "input.txt";
  QTest::newRow("OUF") << "OUF"
                       << "output.txt";
  QTest::newRow("TimeLimit") << "TimeLimit"
                             << "1";
  QTest::newRow("Adjust") << "Adjust"
                          << "";
  QTest::newRow("Go") << "Go"
                      << "Go~~!";
  QTest::newRow("ExitBTN") << "ExitBTN"
                           << "Exit";
}

// The window is shown before anything is checked, since isVisible() is false for a child whose
// window is hidden.
void MainWindowTest::defaults() {
  QFETCH(QString, name);
  QFETCH(QString, text);
  MainWindow main;
  main.show();
  auto* widget = main.findChild<QWidget*>(name);
  QVERIFY(widget != nullptr);
  QCOMPARE(TextOf(widget), text);
  QVERIFY(widget->isVisible());
}

// The controls keep the places they have relative to each other: "left of"
// on the same row, or "above".
void MainWindowTest::arrangement_data() {
  QTest::addColumn<QString>("first");
  QTest::addColumn<bool>("leftOf");  // else above
  QTest::addColumn<QString>("second");

  const char* rows[][3] = {
      {"FolderLabel", "left", "Folder"},
      {"Folder", "left", "BrowseFolder"},
      {"Gen", "left", "Generator"},
      {"Generator", "left", "BrowseGen"},
      {"Prog1", "left", "Prog1Name"},
      {"Prog1Name", "left", "BrowseProg1"},
      {"Prog2", "left", "Prog2Name"},
      {"Prog2Name", "left", "BrowseProg2"},
      {"InputFileName", "left", "INF"},
      {"INF", "left", "Time"},
      {"Time", "left", "TimeLimit"},
      {"TimeLimit", "left", "Adjust"},
      {"OutPutfileName", "left", "OUF"},
      {"OUF", "left", "IngoreSpace"},
      {"Go", "left", "ExitBTN"},
      {"Folder", "above", "Generator"},
      {"BrowseFolder", "above", "BrowseGen"},
      {"Generator", "above", "Prog1Name"},
      {"Prog1Name", "above", "Prog2Name"},
      {"Prog2Name", "above", "INF"},
      {"INF", "above", "OUF"},
      {"Time", "above", "IngoreSpace"},
      {"BrowseProg2", "above", "TimeLimit"},
      {"Settings", "above", "Go"},
  };
  for (const auto& [first, relation, second] : rows) {
    QTest::addRow("%s %s %s", first, relation, second)
        << first << (QString(relation) == "left") << second;
  }
}

void MainWindowTest::arrangement() {
  QFETCH(QString, first);
  QFETCH(bool, leftOf);
  QFETCH(QString, second);
  MainWindow main;
  main.show();
  const auto rect = [&](const QString& name) {
    auto* widget = main.findChild<QWidget*>(name);
    // Positions are mapped to the main window because the two controls may have different parents.
    // A missing control gives a null rectangle, which the isValid() check turns into a failure.
    return widget == nullptr ? QRect() : QRect(widget->mapTo(&main, QPoint(0, 0)), widget->size());
  };
  const QRect a = rect(first), b = rect(second);
  QVERIFY(a.isValid() && b.isValid());
  if (leftOf) {
    // QRect::right() is the last column inside the rectangle, so this holds even when the two
    // touch without a gap.
    QVERIFY2(a.right() < b.left(), "not left of it");
    // The same row means that the two vertical ranges share at least one pixel line; tops need not
    // agree. A label from 10 to 25 and an edit from 6 to 29 pass.
    QVERIFY2(a.top() <= b.bottom() && b.top() <= a.bottom(), "not on the same row");
  } else {
    QVERIFY2(a.bottom() < b.top(), "not above it");
  }
}

void MainWindowTest::window() {
  MainWindow main;
  main.show();
  QCOMPARE(main.windowTitle(), QString("VeskCompareMain"));
  // As tall as its layout asks for, in the platform's font; wider at will.
  QCOMPARE(main.minimumHeight(), main.maximumHeight());
  QVERIFY(main.maximumWidth() > main.minimumWidth());
  QCOMPARE(Child<QGroupBox>(main, "Settings")->font(), QApplication::font());
  // The fields, then the status line along the bottom.
  auto* status = Child<QStatusBar>(main, "MainStatus");
  QCOMPARE(main.centralWidget()->geometry().bottom() + 1, status->geometry().top());
  QCOMPARE(status->geometry().bottom(), main.height() - 1);
  const Qt::WindowFlags flags = main.windowFlags();
  QVERIFY(flags.testFlags(Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint));
  QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));

  // "Control" holding "Exit", and "About" beside it, each with its access
  // key; Exit answers Ctrl+Q.
  auto* control = Child<QMenu>(main, "ControlMENU");
  auto* about = Child<QAction>(main, "AboutMENU");
  auto* exit = Child<QAction>(main, "ExitMENU");
  const QList<QAction*> bar = Child<QMenuBar>(main, "MainMenu")->actions();
  QCOMPARE(bar.size(), 2);
  QCOMPARE(bar[0]->text(), QString("&Control"));
  QCOMPARE(bar[0]->menu(), control);
  QCOMPARE(control->actions(), (QList<QAction*>{Child<QAction>(main, "OptionsMENU"), exit}));
  QCOMPARE(exit->text(), QString("E&xit"));
  QCOMPARE(exit->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
  QCOMPARE(bar[1], about);
  QCOMPARE(about->text(), QString("&About"));

  QVERIFY(!Child<QCheckBox>(main, "IngoreSpace")->isChecked());
  QVERIFY(!Child<QLineEdit>(main, "TimeLimit")->isReadOnly());
  QCOMPARE(vesk::uitest::TabOrder(&main),
           QStringList({"Folder", "BrowseFolder", "Generator", "BrowseGen", "Prog1Name",
                        "BrowseProg1", "Prog2Name", "BrowseProg2", "INF", "OUF", "TimeLimit",
                        "Adjust", "IngoreSpace", "Go", "ExitBTN"}));
  // The generator is typed first; the folder is usually right as it starts.
  QCOMPARE(main.focusWidget(), Child<QLineEdit>(main, "Generator"));
}

// The job's folder starts as the current directory, and "..." chooses
// another in a dialog of folders only.
void MainWindowTest::folder() {
  vesk::uitest::CurrentTempDir dir;
  const QString chosen = QString::fromStdString(dir / "work");
  QVERIFY(QDir().mkpath(chosen));
  MainWindow main;
  main.show();
  auto* folder = Child<QLineEdit>(main, "Folder");
  QCOMPARE(folder->text(), QString::fromStdString(dir.path()));
  QVERIFY(folder->toolTip().startsWith("The job's folder"));
  for (const bool choose : {false, true}) {
    bool foldersOnly = false;
    QTimer::singleShot(0, &main, [&] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (dialog == nullptr) return;
      foldersOnly = dialog->fileMode() == QFileDialog::Directory;
      if (choose) {
        dialog->selectFile(chosen);
        static_cast<QDialog*>(dialog)->accept();
      } else {
        dialog->reject();
      }
    });
    Child<QPushButton>(main, "BrowseFolder")->click();
    QVERIFY(foldersOnly);
    QCOMPARE(folder->text(), choose ? chosen : QString::fromStdString(dir.path()));
  }
}

void MainWindowTest::arrows_data() {
  QTest::addColumn<QString>("presses");  // u: upper arrow, d: lower arrow
  QTest::addColumn<QString>("limit");

  QTest::newRow("down at 1 stays 1") << "d"
                                     << "1";
  QTest::newRow("up steps by one") << "uu"
                                   << "3";
  // The limit starts at 1, so 19 presses reach 20 and the twentieth must change nothing.
  QTest::newRow("up at 20 stays 20") << QString(19, 'u') + "u"
                                     << "20";
  // Of the 25 presses, 19 reach 20 and six are spare. One press down must then give 19, which
  // shows that presses past the end are not saved up.
  QTest::newRow("down from 20") << QString(25, 'u') + "d"
                                << "19";
  // Five presses up give 6; five of the seven down return to 1, and the last two must leave it
  // there.
  QTest::newRow("back down to 1 and below") << QString(5, 'u') + QString(7, 'd') << "1";
}

void MainWindowTest::arrows() {
  QFETCH(QString, presses);
  QFETCH(QString, limit);
  MainWindow main;
  main.show();
  // Without a position, mouseClick() presses the middle of the arrow.
  for (QChar press : presses) QTest::mouseClick(Arrow(main, press == 'u'), Qt::LeftButton);
  QCOMPARE(Child<QLineEdit>(main, "TimeLimit")->text(), limit);
}

void MainWindowTest::browse_data() {
  QTest::addColumn<bool>("choose");
  QTest::newRow("cancelled leaves the text") << false;
  QTest::newRow("chosen file's full path") << true;
}

void MainWindowTest::browse() {
  QFETCH(bool, choose);
  vesk::uitest::CurrentTempDir dir;
  MainWindow main;
  main.show();
  const QList<std::pair<const char*, const char*>> browses = {
      {"BrowseGen", "Generator"}, {"BrowseProg1", "Prog1Name"}, {"BrowseProg2", "Prog2Name"}};
  for (const auto& [buttonName, editName] : browses) {
    auto* button = Child<QPushButton>(main, buttonName);
    auto* edit = Child<QLineEdit>(main, editName);
    const QString before = edit->text();
    const QString file = QString::fromStdString(dir / edit->objectName().toStdString());
    vesk::test::WriteFile(file.toStdString(), "");
    QStringList filters;
    QString title;
    QTimer::singleShot(0, &main, [&] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (dialog == nullptr) return;
      filters = dialog->nameFilters();
      title = dialog->windowTitle();
      if (choose) {
        dialog->selectFile(file);
        static_cast<QDialog*>(dialog)->accept();  // as the Open button does
      } else {
        dialog->reject();
      }
    });
    button->click();
    // Every file by default; the design's filter stays a choice.
    QCOMPARE(filters, QStringList({"All Files (*)", "Sources (*.cpp *.cc *.cxx *.c *.py *.java *.kt *.rs *.go *.js)",
                                   "Executable Files(*.exe)"}));
    QVERIFY2(title.startsWith("Choose "), qPrintable(title));
    QCOMPARE(edit->text(), choose ? file : before);
  }
}

// The About box: the program's icon, the version, the licence and a link
// to the homepage, OK, and "About Qt", which shows Qt's own box.
void MainWindowTest::about() {
  QPixmap picture(64, 64);
  picture.fill(Qt::darkCyan);
  QApplication::setWindowIcon(QIcon(picture));
  MainWindow main;
  QStringList messages;
  main.showMessage = [&](const QString& message) { messages << message; };
  main.show();
  QVERIFY(QTest::qWaitForWindowExposed(&main, vesk::uitest::kPatienceMs));
  QString text;
  bool icon = false, linksOpen = false;
  QStringList buttons;
  QString qtTitle;
  QObject guard;
  QTimer::singleShot(0, &guard, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    QVERIFY(box != nullptr);
    QCOMPARE(box->objectName(), QString("AboutBox"));
    text = box->text();
    icon = !box->iconPixmap().isNull();
    const auto* label = box->findChild<QLabel*>("qt_msgbox_label");
    linksOpen = label != nullptr && label->openExternalLinks() &&
                label->textInteractionFlags().testFlag(Qt::LinksAccessibleByMouse);
    for (const QAbstractButton* button : box->buttons()) buttons << button->text();
    // Qt's box comes up once this one has gone.
    auto* poll = new QTimer(&guard);
    connect(poll, &QTimer::timeout, &guard, [&, poll] {
      auto* qt = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (qt == nullptr || qt->objectName() == "AboutBox") return;
      qtTitle = qt->windowTitle();
      qt->accept();
      poll->stop();
    });
    poll->start(10);
    Child<QPushButton>(*box, "AboutQt")->click();
  });
  Child<QAction>(main, "AboutMENU")->trigger();
  QVERIFY(messages.isEmpty());
  QVERIFY2(text.contains("<b>Vesk Compare</b>") && text.contains("Version " VESK_VERSION) &&
               text.contains("Licensed under the " VESK_LICENSE " licence.") &&
               text.contains("<a href=\"" VESK_HOMEPAGE "\">"),
           qPrintable(text));
  QCOMPARE(QString(VESK_HOMEPAGE), QString("https://veskcompare.org"));
  QVERIFY(icon);
  QVERIFY(linksOpen);
  QCOMPARE(buttons.size(), 2);
  QVERIFY(buttons.contains("About Qt"));
  QCOMPARE(qtTitle, QString("About Qt"));
  QApplication::setWindowIcon(QIcon());
}

void MainWindowTest::typedTimeLimit_data() {
  QTest::addColumn<QString>("keys");  // typed into the emptied field; ^ and v: Up and Down
  QTest::addColumn<QString>("limit");
  QTest::newRow("a number") << "7"
                            << "7";
  QTest::newRow("two digits") << "15"
                              << "15";
  // The 2 is taken; the 5 would make 25 and is dropped, leaving 2.
  QTest::newRow("above 20 refused") << "25"
                                    << "2";
  QTest::newRow("letters refused") << "x3"
                                   << "3";
  // The 0 is refused in the empty field, so the 5 that follows stands alone.
  QTest::newRow("0 refused") << "05"
                             << "5";
  // From 5, two steps up give 7 and one down gives 6.
  QTest::newRow("Up and Down step it") << "5^^v"
                                       << "6";
  QTest::newRow("Up stops at 20") << "20^"
                                  << "20";
}

void MainWindowTest::typedTimeLimit() {
  QFETCH(QString, keys);
  QFETCH(QString, limit);
  MainWindow main;
  main.show();
  auto* edit = Child<QLineEdit>(main, "TimeLimit");
  edit->setFocus();
  edit->selectAll();
  // Emptying the field makes each row start from nothing. Otherwise the default 1 could still be
  // there when a row's first key is refused.
  QTest::keyClick(edit, Qt::Key_Backspace);
  for (QChar key : keys) {
    // Because ^ and v stand for arrow keys, a row cannot type either character itself.
    if (key == '^') {
      QTest::keyClick(edit, Qt::Key_Up);
    } else if (key == 'v') {
      QTest::keyClick(edit, Qt::Key_Down);
    } else {
      QTest::keyClicks(edit, QString(key));
    }
  }
  QCOMPARE(edit->text(), limit);
  // The limit is read back through fields() as well, so the number the window hands out must agree
  // with the text shown.
  QCOMPARE(main.fields().timeLimitSecs, limit.toInt());
}

void MainWindowTest::manual_data() {
  QTest::addColumn<QKeySequence>("close");
  QTest::newRow("Escape closes it") << QKeySequence(Qt::Key_Escape);
  QTest::newRow("Ctrl+W closes it") << QKeySequence(Qt::CTRL | Qt::Key_W);
}

void MainWindowTest::manual() {
  QFETCH(QKeySequence, close);
  MainWindow main;
  main.show();
  main.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&main, vesk::uitest::kPatienceMs));
  QTest::keyClick(&main, Qt::Key_F1);
  QPointer<QWidget> manual = main.findChild<QWidget*>("Manual");
  QVERIFY(manual != nullptr);
  QVERIFY(manual->isVisible());
  // The user's manual, not the developers' README, and its pictures found.
  auto* text = Child<QTextBrowser>(*manual, "ManualText");
  QCOMPARE(FirstHeading(*text->document()), QString("Vesk Compare: the user's manual"));
  QCOMPARE(MissingPictures(*text->document(), text->searchPaths()), QStringList());

  // The window the keys go to. (qWaitForWindowActive would not wait: a
  // window of the main window's counts as active with it.)
  QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeWindow(), manual.data(), vesk::uitest::kPatienceMs);
  QWidget* focus = QApplication::focusWidget();
  QTest::keySequence(focus != nullptr ? focus : manual.data(), close);
  QVERIFY(manual.isNull() || !manual->isVisible());
  // Let go once closed.
  QTRY_VERIFY_WITH_TIMEOUT(manual.isNull(), vesk::uitest::kPatienceMs);
  QVERIFY(main.isVisible());
}

void MainWindowTest::manualFound_data() {
  QTest::addColumn<bool>("installed");
  QTest::newRow("installed beside the program") << true;
  QTest::newRow("nothing beside the program") << false;
}

// The manual is looked for in the package's data folder beside the
// program's, and nowhere else.
void MainWindowTest::manualFound() {
  QFETCH(bool, installed);
  vesk::test::TempDir dir;
  const QDir prefix(QString::fromStdString(dir.path()));
  QVERIFY(prefix.mkpath("bin"));
  const QString folder = QDir::cleanPath(prefix.filePath("bin/" VESK_MANUAL_FROM_BIN));
  const QString installedManual = QDir(folder).filePath("manual.md");
  if (installed) {
    QVERIFY(QDir().mkpath(folder));
    vesk::test::WriteFile(installedManual.toStdString(), "# Installed\n");
  }
  // No path of the build is compiled in: the build tree keeps a copy in the
  // same place beside its programs.
  QCOMPARE(ManualPathFrom(prefix.filePath("bin")), installed ? installedManual : QString());
}

void MainWindowTest::exit_data() {
  QTest::addColumn<bool>("byMenu");
  QTest::newRow("Exit button") << false;
  QTest::newRow("Control, Exit") << true;
}

void MainWindowTest::exit() {
  QFETCH(bool, byMenu);
  MainWindow main;
  QStringList messages;
  main.showMessage = [&](const QString& message) { messages << message; };
  main.show();
  // Runs the application's event loop as the program does; it must end by
  // itself once Exit is chosen.
  QTimer::singleShot(0, &main, [&] {
    if (byMenu) {
      Child<QAction>(main, "ExitMENU")->trigger();
    } else {
      Child<QPushButton>(main, "ExitBTN")->click();
    }
  });
  // A fallback for when Exit does not end the loop: it ends it with code 1, so the test fails at
  // the comparison with 0 instead of hanging.
  QTimer patience;
  patience.setSingleShot(true);
  connect(&patience, &QTimer::timeout, qApp, [] { QCoreApplication::exit(1); });
  patience.start(vesk::uitest::kPatienceMs);
  QCOMPARE(QApplication::exec(), 0);
  QVERIFY(!main.isVisible());
  QVERIFY(messages.isEmpty());  // no question asked
}

void MainWindowTest::captionsFit() {
  MainWindow main;
  main.show();
  // The widest value the time limit takes.
  for (int i = 0; i < 20; ++i) QTest::mouseClick(Arrow(main, true), Qt::LeftButton);
  CheckCaptionsFit(&main);
  // "20" is shown whole: the edit does not scroll to show its end.
  auto* limit = Child<QLineEdit>(main, "TimeLimit");
  // Gives the cursor's x position within the edit, scrolling included. If the edit were too narrow
  // it would scroll between positions 0 and 2, and the distance would come out shorter than the
  // text: with "20" 16 pixels wide and room for 12, it would be 12.
  const auto cursorAt = [&](int position) {
    limit->setCursorPosition(position);
    limit->grab();  // the edit works out its scrolling when painted
    return limit->inputMethodQuery(Qt::ImCursorRectangle).toRect().left();
  };
  const int start = cursorAt(0);
  QCOMPARE(cursorAt(2) - start, limit->fontMetrics().horizontalAdvance("20"));

  ComparingWindow comparing({});
  comparing.show();
  Child<QPushButton>(comparing, "Pause")->setText("Resume");  // the widest caption it takes
  comparing.ShowCount(1234567);
  comparing.showLatest();
  CheckCaptionsFit(&comparing);
  auto* statusBar = Child<QStatusBar>(comparing, "StatusBar");
  // Eight pixels are asked for beyond the width of the text itself.
  QVERIFY(statusBar->width() >
          statusBar->fontMetrics().horizontalAdvance("Comparing Difference") + 8);
}

// Widened, the programs' fields take the width; a path too long for its
// field shows elided in the middle while the field is not being edited, with
// the whole path in the tooltip; the job always gets the whole path.
void MainWindowTest::widerWindowLongPaths() {
  vesk::uitest::CurrentTempDir dir;
  MainWindow main;
  QStringList messages;
  main.showMessage = [&](const QString& message) { messages << message; };
  main.show();
  main.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&main, vesk::uitest::kPatienceMs));
  auto* generator = Child<PathEdit>(main, "Generator");
  const int narrow = generator->width();
  const int height = main.height();
  main.resize(main.width() + 300, height);
  QTRY_COMPARE_WITH_TIMEOUT(generator->width(), narrow + 300, vesk::uitest::kPatienceMs);
  QCOMPARE(main.height(), height);
  QCOMPARE(Child<QLineEdit>(main, "Prog2Name")->width(), narrow + 300);

  // The fixtures by paths of many "/./" steps.
  const auto longPath = [](const std::string& name) {
    const std::string path = vesk::test::Fixture(name);
    const std::size_t slash = path.rfind('/');
    std::string steps;
    for (int i = 0; i < 60; ++i) steps += "/.";
    return QString::fromStdString(path.substr(0, slash) + steps + path.substr(slash));
  };
  const QString paths[3] = {longPath("gen"), longPath("copy"), longPath("differ")};
  vesk::uitest::SetPrograms(main, paths[0], paths[1], paths[2]);
  Child<QPushButton>(main, "Go")->setFocus();
  QVERIFY(generator->isElided());
  const QString shown = generator->shownText();
  QVERIFY2(shown.contains(QChar(0x2026)), qPrintable(shown));
  QVERIFY(shown.startsWith(paths[0].left(4)));
  QVERIFY(shown.endsWith(paths[0].right(3)));
  QCOMPARE(generator->text(), paths[0]);
  QVERIFY(generator->shownToolTip().startsWith(generator->toolTip()));
  QVERIFY(generator->shownToolTip().endsWith(paths[0]));
  QCOMPARE(main.fields().generator, paths[0]);
  // Editing it shows it whole.
  generator->setFocus();
  QVERIFY(generator->hasFocus());
  QVERIFY(!generator->isElided());
  QCOMPARE(generator->shownText(), paths[0]);
  QCOMPARE(generator->shownToolTip(), generator->toolTip());
  // A path that fits shows whole.
  Child<QPushButton>(main, "Go")->setFocus();
  Child<QLineEdit>(main, "INF")->setFocus();
  auto* program1 = Child<PathEdit>(main, "Prog1Name");
  program1->setText("solution.cpp");
  QVERIFY(!program1->isElided());
  QCOMPARE(program1->shownText(), QString("solution.cpp"));
  program1->setText(paths[1]);

  // The job runs the programs by the whole paths.
  QVERIFY(vesk::uitest::PressGo(main, [](ComparingWindow& window) {
    Child<QPushButton>(window, "Pause")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!window.isVisible(), vesk::uitest::kPatienceMs);
  }));
  QCOMPARE(messages, QStringList({"Difference Data Found!"}));
  QCOMPARE(generator->text(), paths[0]);
}

void MainWindowTest::commandsInTheFields_data() {
  // {gen}: the fixture args_gen, whose input is its arguments; "my gen" is
  // a copy of it in the job's folder. Dropped: the generator's file is
  // dropped on its field instead of typed, and fills it as it is.
  QTest::addColumn<QString>("generator");
  QTest::addColumn<bool>("dropped");
  QTest::addColumn<QString>("program2");  // a fixture
  QTest::addColumn<QString>("input");     // the failing case
  QTest::addColumn<QString>("message");   // the job's
  // second_differ answers wrongly when the input's second word is 3 (of
  // 1 to 5): the drawn number.
  QTest::newRow("a program and its arguments, one drawn")
      << "{gen} 7 [1..5]" << false << "second_differ"
      << "7 3\n"
      << "Difference Data Found!\ngenerator command: {gen} 7 3";
  QTest::newRow("a name with spaces, quoted, and its arguments")
      << "'my gen' 7 [1..5]" << false << "second_differ"
      << "7 3\n"
      << "Difference Data Found!\ngenerator command: 'my gen' 7 3";
  QTest::newRow("a name with spaces, whole") << "my gen" << false << "differ"
                                             << "\n"
                                             << "Difference Data Found!";
  QTest::newRow("a file with spaces in its name, dropped") << "my gen" << true << "differ"
                                                           << "\n"
                                                           << "Difference Data Found!";
}

// The programs' fields take commands, as the terminal's flags do: the job
// runs the program with its arguments, and a field that names a file whole
// (spaces and all, as a drop or the "..." fills it) is that file.
void MainWindowTest::commandsInTheFields() {
  QFETCH(QString, generator);
  QFETCH(bool, dropped);
  QFETCH(QString, program2);
  QFETCH(QString, input);
  QFETCH(QString, message);
  vesk::uitest::CurrentTempDir dir;
  std::filesystem::copy_file(vesk::test::Fixture("args_gen"), dir / "my gen");
  MainWindow main;
  QStringList messages;
  main.showMessage = [&](const QString& message) { messages << message; };
  main.show();
  for (QString* text : {&generator, &message})
    text->replace("{gen}", QString::fromStdString(vesk::test::Fixture("args_gen")));
  vesk::uitest::SetPrograms(main, generator, QString::fromStdString(vesk::test::Fixture("copy")),
                            QString::fromStdString(vesk::test::Fixture(program2.toStdString())));
  auto* field = Child<QLineEdit>(main, "Generator");
  if (dropped) {
    const QString file = QString::fromStdString(dir / generator.toStdString());
    field->clear();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(file)});
    const QPoint middle = field->rect().center();
    QDragEnterEvent enter(middle, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(field, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(middle), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(field, &drop);
    QVERIFY(drop.isAccepted());
    // As it is, not quoted: a name that is a file whole is that file.
    QCOMPARE(field->text(), file);
  }
  QVERIFY(vesk::uitest::PressGo(main, [](ComparingWindow& window) {
    Child<QPushButton>(window, "Pause")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!window.isVisible(), vesk::uitest::kPatienceMs);
  }));
  QCOMPARE(messages, QStringList({message}));
  QCOMPARE(QString::fromStdString(vesk::test::ReadFile(dir / "input.txt")), input);
}

// Supplies main(), which creates the QApplication and runs the slots. The .moc file is included
// below because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(MainWindowTest)
#include "ui_main_window_test.moc"
