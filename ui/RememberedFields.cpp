/*
 * Turns a RememberedFields into keys of one QSettings store and back. The load and the save must
 * agree on three things: the key, the stored type, and what a missing key means. Most missing keys
 * read as a default, while for the optional fields a missing key itself says that nothing was
 * chosen. File names and flags are byte strings in the options and QStrings in the store, so they
 * are converted on the way. The last browsed folder shares the store but is read and written by
 * functions of its own.
 */
#include "ui/RememberedFields.h"

#include <QFile>
#include <QSettings>
#include <QVariant>

#include <algorithm>
#include <utility>

namespace {

// One key a field; a further option is one more key in its group.
namespace key {
// These strings are the saved format: after renaming one, what was stored under the old name is no
// longer found. The part before the slash is the QSettings group. This key also tells the load
// whether any fields were saved.
const QString kGenerator = QStringLiteral("programs/generator");
const QString kProg1 = QStringLiteral("programs/prog1");
const QString kProg2 = QStringLiteral("programs/prog2");
const QString kInput = QStringLiteral("files/input");
const QString kOutput = QStringLiteral("files/output");
const QString kFolder = QStringLiteral("files/folder");
const QString kTimeLimit = QStringLiteral("limits/timeLimitSecs");
const QString kIgnoreSpaces = QStringLiteral("comparison/ignoreSpaces");
const QString kEpsilon = QStringLiteral("comparison/numbersEpsilon");
// How numbers agree within the tolerance, a vesk::NumberTolerance; absent
// before it could be chosen, when it was the first.
const QString kTolerance = QStringLiteral("comparison/numbersTolerance");
const QString kChecker = QStringLiteral("comparison/checker");
const QString kInteractor = QStringLiteral("comparison/interactor");
// Which check the dialog chose; before it was kept, the tolerance or the
// checker was saved only while chosen.
const QString kCheck = QStringLiteral("comparison/check");
const QString kKeepAnswers = QStringLiteral("comparison/keepAnswers");
const QString kLanes = QStringLiteral("running/lanes");
const QString kStdio = QStringLiteral("running/stdio");
// "on" or "off" when chosen; absent (or anything else): as stdio says.
const QString kRuntimeErrors = QStringLiteral("running/runtimeErrors");
const QString kCxxFlags = QStringLiteral("sources/cxxFlags");
const QString kCFlags = QStringLiteral("sources/cFlags");
const QString kSanitize = QStringLiteral("sources/sanitize");
const QString kPython = QStringLiteral("sources/python");
const QString kMemoryLimit = QStringLiteral("limits/memoryMiB");
const QString kWallLimit = QStringLiteral("limits/wallSecs");
// MiB (0: none) when chosen; absent: as stdio says.
const QString kOutputLimit = QStringLiteral("limits/outputMiB");
const QString kSeedArg = QStringLiteral("seeds/seedArg");
const QString kSeed = QStringLiteral("seeds/firstSeed");
const QString kShrink = QStringLiteral("shrinking/enabled");
const QString kShrinkSecs = QStringLiteral("shrinking/timeSecs");
// Kept under the shrinking's name from when only the shrinking used it,
// so that a validator chosen then is still remembered.
const QString kValidator = QStringLiteral("shrinking/validator");
const QString kCasesFolder = QStringLiteral("cases/folder");
// A yes or no, not a folder: the folder replayed is the one under kCasesFolder.
const QString kReplayCases = QStringLiteral("cases/replay");
// The client area's top left. ("window/position", the frame's, which the
// program can only guess before the window is mapped, is no longer read.)
const QString kPosition = QStringLiteral("window/clientPosition");
const QString kWidth = QStringLiteral("window/width");
const QString kLastFolder = QStringLiteral("browse/lastFolder");
}  // namespace key

// Every reader and writer opens the same store: a text file in the user's
// configuration folder.
class Store final : public QSettings {
 public:
  // Both names are given here, so the store does not depend on the names set on the application
  // object.
  Store()
      : QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("VeskCompare"),
                  QStringLiteral("VeskCompare")) {}
};

// The options hold file names as the bytes the system uses; decodeName and encodeName convert by
// Qt's file name encoding, so this and ToFileName must be used as a pair.
QString FromFileName(const std::string& name) {
  return QFile::decodeName(QByteArray::fromStdString(name));
}

// A missing key arrives as an invalid QVariant and comes out as an empty string, which the tests
// for a checker and an interpreter below count on.
std::string ToFileName(const QVariant& value) {
  return QFile::encodeName(value.toString()).toStdString();
}

}  // namespace

std::optional<RememberedFields> LoadRememberedFields() {
  Store settings;
  // The save writes this key even for an empty generator, so its presence means that fields were
  // saved. A store holding only the last browsed folder still gives nullopt.
  if (!settings.contains(key::kGenerator)) return std::nullopt;
  RememberedFields r;
  r.generator = settings.value(key::kGenerator).toString();
  r.program1 = settings.value(key::kProg1).toString();
  r.program2 = settings.value(key::kProg2).toString();
  r.inputName = settings.value(key::kInput).toString();
  r.outputName = settings.value(key::kOutput).toString();
  r.folder = settings.value(key::kFolder).toString();
  // A missing key gives 1; text that is no number gives 0, which is then clamped like any other
  // value.
  r.timeLimitSecs = std::clamp<int>(settings.value(key::kTimeLimit, 1).toInt(),
                                    vesk::kTimeLimitRange.low, vesk::kTimeLimitRange.high);
  r.ignoreSpaces = settings.value(key::kIgnoreSpaces, false).toBool();
  vesk::JobOptions& o = r.options;
  // Shared by the conversions below, each of which overwrites it, so it has to be tested before
  // the next one runs.
  bool valid = false;
  const double epsilon = settings.value(key::kEpsilon).toDouble(&valid);
  const bool epsilonSaved = valid && settings.contains(key::kEpsilon);
  if (epsilonSaved) o.numbersEpsilon = epsilon;
  const int tolerance = settings.value(key::kTolerance, 0).toInt(&valid);
  if (valid) o.numbersTolerance = static_cast<vesk::NumberTolerance>(tolerance);
  o.checker = ToFileName(settings.value(key::kChecker));
  o.interactor = ToFileName(settings.value(key::kInteractor));
  const int check = settings.value(key::kCheck, -1).toInt(&valid);
  // The -1 read for a missing key fails this test and leads to the guesses below. kChecker is the
  // upper bound, so an enumerator numbered after it would be refused until the bound is moved.
  if (valid && check >= 0 && check <= static_cast<int>(vesk::AnswerCheck::kChecker)) {
    o.check = static_cast<vesk::AnswerCheck>(check);
  } else if (!o.checker.empty()) {
    o.check = vesk::AnswerCheck::kChecker;
  } else if (epsilonSaved) {
    o.check = vesk::AnswerCheck::kNumbers;
  } else if (r.ignoreSpaces) {
    o.check = vesk::AnswerCheck::kIgnoreBlanks;
  }
  o.keepAnswers = settings.value(key::kKeepAnswers, false).toBool();
  o.lanes = settings.value(key::kLanes, 1).toInt();
  o.stdio = settings.value(key::kStdio, false).toBool();
  // Any other text leaves the optional unset, which is a third state beside on and off.
  if (const QString chosen = settings.value(key::kRuntimeErrors).toString();
      chosen == QLatin1String("on") || chosen == QLatin1String("off"))
    o.runtimeErrors = chosen == QLatin1String("on");
  // Flags saved empty stand for the default ones.
  if (const QString flags = settings.value(key::kCxxFlags).toString(); !flags.isEmpty())
    o.cxxFlags = flags.toStdString();
  if (const QString flags = settings.value(key::kCFlags).toString(); !flags.isEmpty())
    o.cFlags = flags.toStdString();
  o.sanitize = settings.value(key::kSanitize, false).toBool();
  // Likewise the interpreter.
  if (std::string python = ToFileName(settings.value(key::kPython)); !python.empty())
    o.python = std::move(python);
  o.memoryLimitMiB = settings.value(key::kMemoryLimit, 0).toLongLong();
  o.wallLimitSecs = settings.value(key::kWallLimit, 0).toInt();
  // A stored 0 is a choice and a missing key is none, so the number alone cannot decide.
  if (const qlonglong mib = settings.value(key::kOutputLimit).toLongLong(&valid);
      valid && settings.contains(key::kOutputLimit))
    o.outputLimitMiB = mib;
  o.seedArg = settings.value(key::kSeedArg, false).toBool();
  const qulonglong seed = settings.value(key::kSeed).toULongLong(&valid);
  if (valid && settings.contains(key::kSeed)) o.seed = seed;
  o.shrink = settings.value(key::kShrink, false).toBool();
  // The default comes from a fresh JobOptions, so it is not repeated here.
  o.shrinkSecs = settings.value(key::kShrinkSecs, vesk::JobOptions().shrinkSecs).toInt();
  o.validator = ToFileName(settings.value(key::kValidator));
  o.saveCasesDir = ToFileName(settings.value(key::kCasesFolder));
  // Needs saveCasesDir, read just above. With no cases folder stored, replayDir stays empty even
  // when the key says yes.
  if (settings.value(key::kReplayCases, false).toBool()) o.replayDir = o.saveCasesDir;
  // Lanes, limits and the other numbers were taken as stored, so this has to follow the last
  // option read. As o refers to r.options, the result lands in r.
  o = vesk::WithinRanges(o);
  if (settings.contains(key::kPosition)) r.position = settings.value(key::kPosition).toPoint();
  // A missing, unreadable, zero or negative width leaves the field unset.
  if (const int width = settings.value(key::kWidth).toInt(&valid); valid && width > 0)
    r.width = width;
  return r;
}

void SaveRememberedFields(const RememberedFields& r) {
  // QSettings writes pending changes out at the latest when this object is destroyed, at the end
  // of the function.
  Store settings;
  settings.setValue(key::kGenerator, r.generator);
  settings.setValue(key::kProg1, r.program1);
  settings.setValue(key::kProg2, r.program2);
  settings.setValue(key::kInput, r.inputName);
  settings.setValue(key::kOutput, r.outputName);
  settings.setValue(key::kFolder, r.folder);
  settings.setValue(key::kTimeLimit, r.timeLimitSecs);
  settings.setValue(key::kIgnoreSpaces, r.ignoreSpaces);
  const vesk::JobOptions& o = r.options;
  settings.setValue(key::kCheck, static_cast<int>(o.check));
  settings.setValue(key::kEpsilon, o.numbersEpsilon);
  settings.setValue(key::kTolerance, static_cast<int>(o.numbersTolerance));
  settings.setValue(key::kChecker, FromFileName(o.checker));
  settings.setValue(key::kInteractor, FromFileName(o.interactor));
  settings.setValue(key::kKeepAnswers, o.keepAnswers);
  settings.setValue(key::kLanes, o.lanes);
  settings.setValue(key::kStdio, o.stdio);
  // An unset optional is stored as a missing key. Without the remove, an "on" from an earlier save
  // would come back at the next load.
  if (o.runtimeErrors) {
    settings.setValue(key::kRuntimeErrors,
                      *o.runtimeErrors ? QStringLiteral("on") : QStringLiteral("off"));
  } else {
    settings.remove(key::kRuntimeErrors);
  }
  settings.setValue(key::kCxxFlags, QString::fromStdString(o.cxxFlags));
  settings.setValue(key::kCFlags, QString::fromStdString(o.cFlags));
  settings.setValue(key::kSanitize, o.sanitize);
  settings.setValue(key::kPython, FromFileName(o.python));
  // The cast picks QVariant's 64-bit form whatever the field's integer type; the load reads it
  // with toLongLong.
  settings.setValue(key::kMemoryLimit, static_cast<qlonglong>(o.memoryLimitMiB));
  settings.setValue(key::kWallLimit, o.wallLimitSecs);
  if (o.outputLimitMiB) {
    settings.setValue(key::kOutputLimit, static_cast<qlonglong>(*o.outputLimitMiB));
  } else {
    settings.remove(key::kOutputLimit);
  }
  settings.setValue(key::kSeedArg, o.seedArg);
  // Seed 0 is stored like any other; only an unset seed removes the key. It stays unsigned,
  // because 18446744073709551615 cast to a signed type would become -1.
  if (o.seed) {
    settings.setValue(key::kSeed, static_cast<qulonglong>(*o.seed));
  } else {
    settings.remove(key::kSeed);
  }
  settings.setValue(key::kShrink, o.shrink);
  settings.setValue(key::kShrinkSecs, o.shrinkSecs);
  settings.setValue(key::kValidator, FromFileName(o.validator));
  settings.setValue(key::kCasesFolder, FromFileName(o.saveCasesDir));
  settings.setValue(key::kReplayCases, !o.replayDir.empty());
  // Unlike the optionals above, an unset position or width removes nothing: the value stored
  // before stays.
  if (r.position) settings.setValue(key::kPosition, *r.position);
  if (r.width) settings.setValue(key::kWidth, *r.width);
}

QString LastBrowseFolder() {
  Store settings;
  return settings.value(key::kLastFolder).toString();
}

// Touches only its own key, so browsing changes none of the saved fields.
void SaveLastBrowseFolder(const QString& folder) {
  Store settings;
  settings.setValue(key::kLastFolder, folder);
}
