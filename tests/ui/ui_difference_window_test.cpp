// The Difference window on real files: the lines it shows, the place it
// highlights and scrolls to, the highlights' colours in light and dark
// themes, what it reads of answers of gigabytes, and the window a job from
// the main window opens.
#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QColor>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTest>
#include <QTextBlock>
#include <QTextCharFormat>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>

#include "engine/compare/first_difference.h"
#include "tests/ui/ui_harness.h"
#include "ui/ComparingWindow.h"
#include "ui/DifferenceWindow.h"
#include "ui/MainWindow.h"
#include "ui/NumberedText.h"

using vesk::uitest::Child;
using vesk::uitest::SetFixtures;
using vesk::test::Fixture;
using vesk::test::TempDir;
using vesk::test::WriteFile;
using vesk::uitest::CurrentTempDir;
using vesk::uitest::kPatienceMs;
using vesk::uitest::PressGo;

namespace {

// lines lines "value k\n", except that line `differs` (from 1) reads
// "value " + token; up to line `last` (lines when 0).
std::string Answer(int lines, int differs, const std::string& token, int last = 0) {
  std::string text;
  for (int k = 1; k <= (last > 0 ? last : lines); ++k)
    text += "value " + (k == differs ? token : std::to_string(k)) + "\n";
  return text;
}

// A number from /proc/self/<file>, on the line that starts with key.
long long ProcNumber(const char* file, const std::string& key) {
  std::ifstream in(std::string("/proc/self/") + file);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(key, 0) == 0) return std::stoll(line.substr(key.size()));
  }
  return -1;
}

// The block the highlighted place is in, and the highlighted text.
struct Highlight {
  int block = -1;
  QString text;
};

Highlight HighlightIn(QPlainTextEdit* edit) {
  const QList<QTextEdit::ExtraSelection> selections = edit->extraSelections();
  if (selections.size() != 2) return {};
  return {selections[1].cursor.block().blockNumber(), selections[1].cursor.selectedText()};
}

// Whether the block and the one above it are both in view.
bool InView(QPlainTextEdit* edit, int block) {
  const int top = edit->cursorForPosition(QPoint(0, 0)).blockNumber();
  const int bottom = edit->cursorForPosition(QPoint(0, edit->viewport()->height() - 1))
                         .blockNumber();
  return top <= std::max(block - 1, 0) && block <= bottom;
}

// WCAG 2's contrast ratio of two colours (1 to 21).
double ContrastRatio(const QColor& a, const QColor& b) {
  const auto luminance = [](const QColor& colour) {
    const auto linear = [](double c) {
      return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) +
           0.0722 * linear(colour.blueF());
  };
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Whether colour lies on the way from one colour to another (each channel
// between theirs, a unit of rounding either side) and is not `from` itself.
bool Between(const QColor& colour, const QColor& from, const QColor& to) {
  const auto within = [](int x, int a, int b) {
    return std::min(a, b) - 1 <= x && x <= std::max(a, b) + 1;
  };
  return colour != from && within(colour.red(), from.red(), to.red()) &&
         within(colour.green(), from.green(), to.green()) &&
         within(colour.blue(), from.blue(), to.blue());
}

// How far apart two colours are, channel by channel.
int Distance(const QColor& a, const QColor& b) {
  return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
         std::abs(a.blue() - b.blue());
}

// A palette of every group, from a few colours.
QPalette Palette(QColor window, QColor base, QColor text, QColor highlight, QColor highlighted) {
  QPalette palette(window);
  for (const QPalette::ColorRole role :
       {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::BrightText})
    palette.setColor(role, text);
  palette.setColor(QPalette::Base, base);
  palette.setColor(QPalette::AlternateBase, window);
  palette.setColor(QPalette::Highlight, highlight);
  palette.setColor(QPalette::HighlightedText, highlighted);
  QColor placeholder = text;
  placeholder.setAlpha(128);
  palette.setColor(QPalette::PlaceholderText, placeholder);
  return palette;
}

// Sets the application's palette, and puts the one before back at the end.
class ApplicationPalette {
 public:
  ApplicationPalette() : before_(QApplication::palette()) {}
  ~ApplicationPalette() { QApplication::setPalette(before_); }
  void set(const QPalette& palette) { QApplication::setPalette(palette); }

 private:
  QPalette before_;
};

}  // namespace

class DifferenceWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void showsThePlace_data();
  void showsThePlace();
  void highlightsReadInTheTheme_data();
  void highlightsReadInTheTheme();
  void gigabytesAreNotReadWhole();
  void answersScrollTogether_data();
  void answersScrollTogether();
  void cutShortPanesSaySo();
  void jobFromTheMainWindowOpensIt();
};

void DifferenceWindowTest::showsThePlace_data() {
  QTest::addColumn<int>("mode");       // vesk::CompareMode
  QTest::addColumn<int>("line");       // the line that differs
  QTest::addColumn<int>("lastLine2");  // program 2's last line; 0: as many as program 1
  QTest::addColumn<QString>("place1");  // the highlighted text in each answer
  QTest::addColumn<QString>("place2");

  const int exact = int(vesk::CompareMode::kExact);
  const int numbers = int(vesk::CompareMode::kNumbers);
  QTest::newRow("exact, deep in the file") << exact << 600 << 0 << "45" << "99";
  QTest::newRow("exact, second line") << exact << 2 << 0 << "45" << "99";
  QTest::newRow("numbers: the whole token") << numbers << 600 << 0 << "12345" << "12399";
  QTest::newRow("program 2 ends first") << exact << 600 << 599 << "value" << "";
}

void DifferenceWindowTest::showsThePlace() {
  QFETCH(int, mode);
  QFETCH(int, line);
  QFETCH(int, lastLine2);
  QFETCH(QString, place1);
  QFETCH(QString, place2);
  TempDir dir;
  WriteFile(dir / "input.txt", "first input line\nsecond\n");
  WriteFile(dir / "output.txt.1", Answer(1000, line, "12345"));
  WriteFile(dir / "output.txt.2", Answer(1000, line, "12399", lastLine2));
  const vesk::FirstDifference difference = vesk::Locate(
      dir / "output.txt.1", dir / "output.txt.2", {vesk::CompareMode(mode), 0.0});

  DifferenceWindow window(dir / "input.txt", dir / "output.txt.1", dir / "output.txt.2",
                          difference);
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window, kPatienceMs));

  QCOMPARE(Child<QLabel>(window, "Where")->text().toStdString(),
           vesk::DescribeFirstDifference(difference, "program 1", "program 2"));
  QCOMPARE(Child<QPlainTextEdit>(window, "InputText")->toPlainText(),
           QString("first input line\nsecond\n"));
  QCOMPARE(Child<QLabel>(window, "InputTitle")->text(), QString("input: input.txt, from line 1"));
  QVERIFY(Child<QLabel>(window, "Answer1Title")
              ->text()
              .startsWith("program 1: output.txt.1, from line "));

  QPlainTextEdit* const edits[2] = {Child<QPlainTextEdit>(window, "Answer1Text"),
                                    Child<QPlainTextEdit>(window, "Answer2Text")};
  const QString places[2] = {place1, place2};
  for (int i = 0; i < 2; ++i) {
    const Highlight highlight = HighlightIn(edits[i]);
    QCOMPARE(highlight.text, places[i]);
    // The line the place is on, counted in the file.
    const int expectedLine = (i == 1 && lastLine2 > 0) ? lastLine2 + 1 : line;
    QCOMPARE(highlight.block + window.firstLine(i + 1), expectedLine);
    if (expectedLine <= 1000 && !(i == 1 && lastLine2 > 0)) {
      QCOMPARE(edits[i]->document()->findBlockByNumber(highlight.block).text(),
               QString("value ") + (i == 0 ? "12345" : "12399"));
    }
    QVERIFY2(InView(edits[i], highlight.block), qPrintable(QString::number(i + 1)));
    // No more lines before the place than the window keeps.
    QVERIFY(highlight.block <= DifferenceWindow::kLinesAround);
  }
}

void DifferenceWindowTest::highlightsReadInTheTheme_data() {
  QTest::addColumn<QPalette>("palette");  // the theme's, set on the application
  QTest::addColumn<bool>("whileOpen");    // set after the window has opened
  // The style's own palette, light, whose highlight pair (white on mid
  // blue) is itself below the readable contrast.
  const QPalette light = QApplication::style()->standardPalette();
  // Fusion's dark colours, as qt6ct's "darker" and many desktops give them:
  // light text on a dark base, white on a mid blue highlight.
  const QPalette dark = Palette(QColor(53, 53, 53), QColor(35, 35, 35), QColor(230, 230, 230),
                                QColor(42, 130, 218), Qt::white);
  // A dark theme with a pale highlight that wants dark text on it.
  const QPalette paleHighlight = Palette(QColor(49, 54, 59), QColor(35, 38, 41),
                                         QColor(252, 252, 252), QColor(61, 174, 233), Qt::black);
  QTest::newRow("light: the style's") << light << false;
  QTest::newRow("dark: Fusion's") << dark << false;
  QTest::newRow("dark, with a pale highlight") << paleHighlight << false;
  QTest::newRow("dark, chosen while the window is open") << dark << true;
}

// The differing line and the place on it read well in whatever palette the
// application has, in colours taken from it.
void DifferenceWindowTest::highlightsReadInTheTheme() {
  QFETCH(QPalette, palette);
  QFETCH(bool, whileOpen);
  ApplicationPalette theme;
  if (!whileOpen) theme.set(palette);
  TempDir dir;
  WriteFile(dir / "input.txt", "1\n");
  WriteFile(dir / "output.txt.1", Answer(20, 7, "12345"));
  WriteFile(dir / "output.txt.2", Answer(20, 7, "12399"));
  const vesk::FirstDifference difference =
      vesk::Locate(dir / "output.txt.1", dir / "output.txt.2", {vesk::CompareMode::kExact, 0.0});
  DifferenceWindow window(dir / "input.txt", dir / "output.txt.1", dir / "output.txt.2",
                          difference);
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window, kPatienceMs));
  if (whileOpen) {
    theme.set(palette);
    // The widgets learn of the application's palette from posted events.
    QTRY_COMPARE_WITH_TIMEOUT(
        Child<QWidget>(window, "Answer2Text")->palette().color(QPalette::Base),
        palette.color(QPalette::Base), kPatienceMs);
  }

  for (const char* name : {"Answer1Text", "Answer2Text"}) {
    auto* edit = Child<QPlainTextEdit>(window, name);
    const QPalette& shown = edit->palette();
    QCOMPARE(shown.color(QPalette::Base), palette.color(QPalette::Base));
    const QColor base = shown.color(QPalette::Active, QPalette::Base);
    const QColor highlight = shown.color(QPalette::Active, QPalette::Highlight);
    const QColor texts[2] = {shown.color(QPalette::Active, QPalette::Text),
                             shown.color(QPalette::Active, QPalette::HighlightedText)};
    const QList<QTextEdit::ExtraSelection> selections = edit->extraSelections();
    QCOMPARE(selections.size(), 2);  // the line, then the place on it
    QColor backgrounds[2];
    for (int i = 0; i < 2; ++i) {
      const QString what = QString("%1, %2").arg(name, i == 0 ? "the line" : "the place");
      const QTextCharFormat& format = selections[i].format;
      // Unset, the pane's own colours show.
      const QColor background =
          format.background().style() == Qt::NoBrush ? base : format.background().color();
      const QColor text =
          format.foreground().style() == Qt::NoBrush ? texts[0] : format.foreground().color();
      backgrounds[i] = background;
      const double contrast = ContrastRatio(text, background);
      QVERIFY2(contrast >= 4.5, qPrintable(QString("%1: %2 on %3, contrast %4")
                                               .arg(what, text.name(), background.name())
                                               .arg(contrast)));
      QVERIFY2(text == texts[0] || text == texts[1],
               qPrintable(what + ": the text is not the palette's: " + text.name()));
      QVERIFY2(Between(background, base, highlight),
               qPrintable(what + ": " + background.name() + " is not the base (" + base.name() +
                          ") tinted towards the highlight (" + highlight.name() + ")"));
    }
    // The place stands out from its line.
    QVERIFY(Distance(backgrounds[1], base) > Distance(backgrounds[0], base));
  }
}

void DifferenceWindowTest::gigabytesAreNotReadWhole() {
  // Two answers of 4 GiB, holes but for 500 lines from 3 GiB on, which part
  // at their 300th line; the holes hold no line feed, so that is line 300.
  constexpr long long kSize = 4LL << 30;
  constexpr long long kText = 3LL << 30;
  TempDir dir;
  WriteFile(dir / "input.txt", "1\n");
  vesk::FirstDifference difference;
  difference.kind = vesk::FirstDifference::Kind::kDiffer;
  for (int i = 0; i < 2; ++i) {
    const std::string path = dir / ("output.txt." + std::to_string(i + 1));
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    QVERIFY(fd >= 0);
    const std::string text = Answer(500, 300, i == 0 ? "12345" : "12399");
    QCOMPARE(::pwrite(fd, text.data(), text.size(), kText), ssize_t(text.size()));
    QCOMPARE(::ftruncate(fd, kSize), 0);
    ::close(fd);
    const long long before = static_cast<long long>(Answer(299, 0, "").size());
    difference.at[i] = {300, 10, 0, kText + before + 9};
  }
  // Qt's own start-up reading (fonts and the like) before counting.
  {
    DifferenceWindow warmUp(dir / "input.txt", dir / "input.txt", dir / "input.txt", {});
    warmUp.show();
  }

  const long long readBefore = ProcNumber("io", "rchar:");
  const long long residentBefore = ProcNumber("status", "VmRSS:");
  DifferenceWindow window(dir / "input.txt", dir / "output.txt.1", dir / "output.txt.2",
                          difference);
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window, kPatienceMs));
  const long long read = ProcNumber("io", "rchar:") - readBefore;
  const long long grownKiB = ProcNumber("status", "VmRSS:") - residentBefore;

  QVERIFY(window.bytesRead() <= 2 * 2 * DifferenceWindow::kBytesAround + 2);
  QVERIFY2(read < 8LL << 20, qPrintable(QString::number(read)));
  QVERIFY2(grownKiB < 64 * 1024, qPrintable(QString::number(grownKiB)));
  auto* answer2 = Child<QPlainTextEdit>(window, "Answer2Text");
  const Highlight highlight = HighlightIn(answer2);
  QCOMPARE(highlight.text, QString("99"));
  QCOMPARE(highlight.block + window.firstLine(2), 300);
  QVERIFY(InView(answer2, highlight.block));
}

// Two answers of 3000 wide lines that differ at line 1500, in a window.
struct TwoLongAnswers {
  TempDir dir;
  vesk::FirstDifference difference;
  TwoLongAnswers() {
    WriteFile(dir / "input.txt", "1\n");
    const std::string wide(300, 'w');
    WriteFile(dir / "output.txt.1", Answer(3000, 1500, "12345 " + wide));
    WriteFile(dir / "output.txt.2", Answer(3000, 1500, "12399 " + wide));
    difference = vesk::Locate(dir / "output.txt.1", dir / "output.txt.2",
                              {vesk::CompareMode::kExact, 0.0});
  }
};

void DifferenceWindowTest::answersScrollTogether_data() {
  QTest::addColumn<bool>("vertical");
  QTest::addColumn<int>("moved");  // 0: the first answer's pane; 1: the second's
  QTest::newRow("down in the first moves the second") << true << 0;
  QTest::newRow("down in the second moves the first") << true << 1;
  QTest::newRow("right in the first moves the second") << false << 0;
  QTest::newRow("right in the second moves the first") << false << 1;
}

void DifferenceWindowTest::answersScrollTogether() {
  QFETCH(bool, vertical);
  QFETCH(int, moved);
  TwoLongAnswers answers;
  DifferenceWindow window(answers.dir / "input.txt", answers.dir / "output.txt.1",
                          answers.dir / "output.txt.2", answers.difference);
  window.resize(900, 500);
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window, kPatienceMs));
  QPlainTextEdit* const edits[2] = {Child<QPlainTextEdit>(window, "Answer1Text"),
                                    Child<QPlainTextEdit>(window, "Answer2Text")};
  const auto bar = [&](int pane) {
    return vertical ? edits[pane]->verticalScrollBar() : edits[pane]->horizontalScrollBar();
  };
  const int start[2] = {bar(0)->value(), bar(1)->value()};
  // Down, then back up half as far; the other pane moves the same each time.
  bar(moved)->setValue(start[moved] + 20);
  QCOMPARE(bar(1 - moved)->value(), start[1 - moved] + 20);
  QCOMPARE(bar(moved)->value(), start[moved] + 20);
  bar(moved)->triggerAction(QAbstractSlider::SliderSingleStepSub);
  const int back = start[moved] + 20 - bar(moved)->value();
  QVERIFY(back > 0);
  QCOMPARE(bar(1 - moved)->value(), start[1 - moved] + 20 - back);
  // The differing lines stay side by side.
  if (vertical) {
    QCOMPARE(edits[0]->cursorForPosition(QPoint(0, 0)).blockNumber() + window.firstLine(1),
             edits[1]->cursorForPosition(QPoint(0, 0)).blockNumber() + window.firstLine(2));
  }
}

void DifferenceWindowTest::cutShortPanesSaySo() {
  QLocale::setDefault(QLocale::c());
  TwoLongAnswers answers;
  WriteFile(answers.dir / "input.txt", Answer(4000, 0, ""));
  WriteFile(answers.dir / "short.txt", Answer(20, 0, ""));
  DifferenceWindow window(answers.dir / "input.txt", answers.dir / "output.txt.1",
                          answers.dir / "output.txt.2", answers.difference);
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window, kPatienceMs));
  // Each answer shows up to 300 lines after line 1500: 1200 are left out;
  // the input shows its first 301 lines of 4000.
  const char* const names[3] = {"Input", "Answer1", "Answer2"};
  const QString expected[3] = {QString::fromUtf8("\u2026 3,699 more lines"),
                               QString::fromUtf8("\u2026 1,200 more lines"),
                               QString::fromUtf8("\u2026 1,200 more lines")};
  for (int i = 0; i < 3; ++i) {
    auto* more = Child<QLabel>(window, (std::string(names[i]) + "More").c_str());
    QVERIFY(more->isVisible());
    QCOMPARE(more->text(), expected[i]);
    auto* text = Child<NumberedText>(window, (std::string(names[i]) + "Text").c_str());
    // What the pane holds is the file's own text, whole lines, numbered in the
    // margin from the excerpt's first line.
    QVERIFY(text->toPlainText().startsWith("value "));
    QVERIFY(text->toPlainText().endsWith("\n"));
    QCOMPARE(text->lineNumberOf(0), window.firstLine(i));
    QWidget* numbers = Child<QWidget>(window, (std::string(names[i]) + "TextLines").c_str());
    QVERIFY(numbers->isVisible());
    QVERIFY(numbers->width() >=
            text->fontMetrics().horizontalAdvance(QString::number(text->lineNumberOf(
                text->blockCount() - 1))));
  }
  QCOMPARE(window.firstLine(1), 1500 - 300);

  // A whole answer says nothing.
  DifferenceWindow whole(answers.dir / "short.txt", answers.dir / "short.txt",
                         answers.dir / "short.txt", {});
  whole.show();
  QVERIFY(QTest::qWaitForWindowExposed(&whole, kPatienceMs));
  QVERIFY(!Child<QLabel>(whole, "Answer1More")->isVisible());
}

void DifferenceWindowTest::jobFromTheMainWindowOpensIt() {
  CurrentTempDir dir;
  MainWindow main;
  QStringList messages;
  main.showMessage = [&](const QString& message) { messages << message; };
  SetFixtures(main, "gen", "lines_a", "lines_b");
  vesk::JobOptions options = main.jobOptions();
  options.keepAnswers = true;
  main.setJobOptions(options);
  main.show();
  QVERIFY(PressGo(main, [](ComparingWindow& window) {
    Child<QPushButton>(window, "Pause")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!window.isVisible(), kPatienceMs);
  }));
  QCOMPARE(messages, QStringList({"Difference Data Found!"}));
  QCOMPARE(vesk::test::ReadFile(dir / "output.txt.1"), std::string("10\n11\n12\n"));
  QCOMPARE(vesk::test::ReadFile(dir / "output.txt.2"), std::string("10\n11\n13\n"));

  auto* window = main.findChild<DifferenceWindow*>();
  QVERIFY(window != nullptr);
  QVERIFY(window->isVisible());
  QCOMPARE(
      Child<QLabel>(*window, "Where")->text(),
      QString(R"(first difference: line 3, column 2: program 1 has "12\n", program 2 has "13\n")"));
  const Highlight highlight = HighlightIn(Child<QPlainTextEdit>(*window, "Answer2Text"));
  QCOMPARE(highlight.text, QString("3"));
  QCOMPARE(highlight.block, 2);
  window->close();
}

QTEST_MAIN(DifferenceWindowTest)
#include "ui_difference_window_test.moc"
