#pragma once
// Dates and times written the way the system writes them for the user ("the system's short date
// format"). Qt's locale data often gives the short date a two-digit year (Czech "dd.MM.yy"), where
// the desktop systems Zavex's users know write four digits; the year is widened to four here, so
// a date that Zavex reads back is never ambiguous.
#include <QDate>
#include <QLocale>
#include <QTime>

namespace platform::localeformats {

[[nodiscard]] QString shortDateFormat(const QLocale &Locale = QLocale::system());
[[nodiscard]] QString shortDate(const QDate &Date, const QLocale &Locale = QLocale::system());
// The long time format without the time-zone name.
[[nodiscard]] QString longTime(const QTime &Time, const QLocale &Locale = QLocale::system());

} // namespace platform::localeformats
