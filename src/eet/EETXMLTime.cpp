/*
 * Formats date-times as local time to the second, followed by the local zone's offset from UTC
 * written as sign, hours and minutes.
 */
#include "eet/EETXMLTime.h"

#include <cstdlib>

QString GetTimeZoneSuffix(const QDateTime &DateTime)
{
    const int offset = DateTime.toLocalTime().offsetFromUtc();
    // An offset of 19800 s gives 330 minutes, so "+05:30"; leftover seconds are dropped.
    const int minutes = std::abs(offset) / 60;
    return QStringLiteral("%1%2:%3")
        .arg(offset >= 0 ? QLatin1Char('+') : QLatin1Char('-'))
        .arg(minutes / 60, 2, 10, QLatin1Char('0'))
        .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QString DateTimeToXMLTime(const QDateTime &DateTime)
{
    const QDateTime local = DateTime.toLocalTime();
    return local.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")) + GetTimeZoneSuffix(local);
}
