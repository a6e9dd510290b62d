#pragma once
// Date-time texts of the EET messages: local time to the second with its zone offset.
#include <QDateTime>
#include <QString>

// "+01:00": the local zone's offset from UTC in effect at that local date and time (daylight
// saving time included), "+" for zero or more.
[[nodiscard]] QString GetTimeZoneSuffix(const QDateTime &DateTime);
// "2016-12-01T10:20:30+01:00": the local date and time, milliseconds dropped (not rounded).
[[nodiscard]] QString DateTimeToXMLTime(const QDateTime &DateTime);
