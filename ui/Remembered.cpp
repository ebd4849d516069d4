/*
 * Keeps the main window's fields, the options and the last browsed folder in one settings store,
 * and reads them back. SaveRemembered and LoadRemembered meet only through the key strings, so a
 * field has to be added to both. Each function opens a Store of its own, and QSettings writes
 * pending changes out as that object is destroyed. The generator's key doubles as the mark that
 * fields were saved: without it LoadRemembered gives nullopt. The last folder has its own pair of
 * functions and does not count as such a save.
 */
#include "ui/Remembered.h"

#include <QSettings>
#include <QVariant>

namespace {

// One key a field; a further option is one more key in its group.
namespace key {
// The part before the slash is the group, so this is the entry "generator" under "programs". These
// strings are the stored format: after a rename, the value saved under the old key is no longer
// found.
const QString kGenerator = QStringLiteral("programs/generator");
const QString kProg1 = QStringLiteral("programs/prog1");
const QString kProg2 = QStringLiteral("programs/prog2");
const QString kInput = QStringLiteral("files/input");
const QString kOutput = QStringLiteral("files/output");
const QString kTimeLimit = QStringLiteral("limits/timeLimitSecs");
const QString kIgnoreSpaces = QStringLiteral("comparison/ignoreSpaces");
const QString kEpsilon = QStringLiteral("comparison/numbersEpsilon");
const QString kChecker = QStringLiteral("comparison/checker");
const QString kKeepAnswers = QStringLiteral("comparison/keepAnswers");
const QString kLanes = QStringLiteral("running/lanes");
const QString kStdio = QStringLiteral("running/stdio");
const QString kCxxFlags = QStringLiteral("sources/cxxFlags");
const QString kCFlags = QStringLiteral("sources/cFlags");
const QString kMemoryLimit = QStringLiteral("limits/memoryMiB");
const QString kWallLimit = QStringLiteral("limits/wallSecs");
const QString kSeedArg = QStringLiteral("seeds/seedArg");
const QString kSeed = QStringLiteral("seeds/firstSeed");
const QString kShrink = QStringLiteral("shrinking/enabled");
const QString kShrinkSecs = QStringLiteral("shrinking/timeSecs");
const QString kValidator = QStringLiteral("shrinking/validator");
const QString kCasesFolder = QStringLiteral("cases/folder");
const QString kReplayCases = QStringLiteral("cases/replay");
const QString kPosition = QStringLiteral("window/position");
const QString kLastFolder = QStringLiteral("browse/lastFolder");
}  // namespace key

// Every reader and writer opens the same store: a text file in the user's
// configuration folder.
class Store final : public QSettings {
 public:
  // The first name is the organization, the second the application. Changing either opens another
  // store and leaves the saved values behind.
  Store()
      : QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("VeskCompare"),
                  QStringLiteral("VeskCompare")) {}
};

}  // namespace

std::optional<TRemembered> LoadRemembered() {
  Store settings;
  // Only the key's presence counts, not its text: SaveRemembered writes it for an empty generator
  // too, and such a save is still loaded.
  if (!settings.contains(key::kGenerator)) return std::nullopt;
  TRemembered r;
  r.Generator = settings.value(key::kGenerator).toString();
  r.Prog1 = settings.value(key::kProg1).toString();
  r.Prog2 = settings.value(key::kProg2).toString();
  r.InputName = settings.value(key::kInput).toString();
  r.OutputName = settings.value(key::kOutput).toString();
  r.TimeLimitSecs = settings.value(key::kTimeLimit, 1).toInt();
  r.IgnoreSpaces = settings.value(key::kIgnoreSpaces, false).toBool();
  bool valid = false;
  // The tolerance stays unset when the key is absent or its text is no number; a stored 0
  // converts, and so is a tolerance of 0 rather than none.
  const double epsilon = settings.value(key::kEpsilon).toDouble(&valid);
  if (valid && settings.contains(key::kEpsilon)) r.Options.NumbersEpsilon = epsilon;
  r.Options.Checker = settings.value(key::kChecker).toString();
  r.Options.KeepAnswers = settings.value(key::kKeepAnswers, false).toBool();
  r.Options.Lanes = settings.value(key::kLanes, 1).toInt();
  r.Options.Stdio = settings.value(key::kStdio, false).toBool();
  r.Options.CxxFlags = settings.value(key::kCxxFlags).toString();
  r.Options.CFlags = settings.value(key::kCFlags).toString();
  r.Options.MemoryLimitMiB = settings.value(key::kMemoryLimit, 0).toLongLong();
  r.Options.WallLimitSecs = settings.value(key::kWallLimit, 0).toInt();
  r.Options.SeedArg = settings.value(key::kSeedArg, false).toBool();
  // Read as unsigned 64 bits, so that 18446744073709551615, beyond a signed number, still
  // converts. The call overwrites valid, which the tolerance above has finished with.
  const qulonglong seed = settings.value(key::kSeed).toULongLong(&valid);
  if (valid && settings.contains(key::kSeed)) r.Options.Seed = seed;
  r.Options.Shrink = settings.value(key::kShrink, false).toBool();
  // The fallback comes from default options, so it follows their default without repeating the
  // number here.
  r.Options.ShrinkSecs = settings.value(key::kShrinkSecs, TJobOptions().ShrinkSecs).toInt();
  r.Options.Validator = settings.value(key::kValidator).toString();
  r.Options.CasesFolder = settings.value(key::kCasesFolder).toString();
  r.Options.ReplayCases = settings.value(key::kReplayCases, false).toBool();
  if (settings.contains(key::kPosition)) r.Position = settings.value(key::kPosition).toPoint();
  return r;
}

void SaveRemembered(const TRemembered& r) {
  Store settings;
  settings.setValue(key::kGenerator, r.Generator);
  settings.setValue(key::kProg1, r.Prog1);
  settings.setValue(key::kProg2, r.Prog2);
  settings.setValue(key::kInput, r.InputName);
  settings.setValue(key::kOutput, r.OutputName);
  settings.setValue(key::kTimeLimit, r.TimeLimitSecs);
  settings.setValue(key::kIgnoreSpaces, r.IgnoreSpaces);
  if (r.Options.NumbersEpsilon) {
    settings.setValue(key::kEpsilon, *r.Options.NumbersEpsilon);
  } else {
    // An unset tolerance is stored as a missing key; left in place, the one from an earlier save
    // would be loaded again.
    settings.remove(key::kEpsilon);
  }
  settings.setValue(key::kChecker, r.Options.Checker);
  settings.setValue(key::kKeepAnswers, r.Options.KeepAnswers);
  settings.setValue(key::kLanes, r.Options.Lanes);
  settings.setValue(key::kStdio, r.Options.Stdio);
  settings.setValue(key::kCxxFlags, r.Options.CxxFlags);
  settings.setValue(key::kCFlags, r.Options.CFlags);
  // The cast names a type that QVariant can be built from; a 64-bit integer that is a plain long
  // would be ambiguous.
  settings.setValue(key::kMemoryLimit, static_cast<qlonglong>(r.Options.MemoryLimitMiB));
  settings.setValue(key::kWallLimit, r.Options.WallLimitSecs);
  settings.setValue(key::kSeedArg, r.Options.SeedArg);
  if (r.Options.Seed) {
    settings.setValue(key::kSeed, static_cast<qulonglong>(*r.Options.Seed));
  } else {
    // Removed for the same reason as the tolerance: an old seed would come back as if it had been
    // chosen.
    settings.remove(key::kSeed);
  }
  settings.setValue(key::kShrink, r.Options.Shrink);
  settings.setValue(key::kShrinkSecs, r.Options.ShrinkSecs);
  settings.setValue(key::kValidator, r.Options.Validator);
  settings.setValue(key::kCasesFolder, r.Options.CasesFolder);
  settings.setValue(key::kReplayCases, r.Options.ReplayCases);
  // With no position given, the one already stored stays.
  if (r.Position) settings.setValue(key::kPosition, *r.Position);
}

QString LastFolder() {
  Store settings;
  return settings.value(key::kLastFolder).toString();
}

void SaveLastFolder(const QString& folder) {
  Store settings;
  settings.setValue(key::kLastFolder, folder);
}
