// A count for people, with its digits in groups as the user's locale writes
// them ("2,699"); in the plain C locale too, which would leave them out.
#pragma once

#include <QLocale>
#include <QString>

inline QString GroupedNumber(qlonglong count) {
  QLocale locale;
  locale.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
  return locale.toString(count);
}
