#include "inhouse/uZUtils.h"

QString NormalDir(const QString &Dir)
{
    if (Dir.isEmpty())
        return Dir;
    const QChar last = Dir.back();
    if (last == QLatin1Char(':') || last == QLatin1Char('\\') || last == QLatin1Char('/'))
        return Dir;
    if (Dir.size() == 1 && ((last >= QLatin1Char('A') && last <= QLatin1Char('Z')) ||
                            (last >= QLatin1Char('a') && last <= QLatin1Char('z'))))
        return Dir + QStringLiteral(":\\");
    return Dir + (Dir.startsWith(QLatin1Char('/')) ? QLatin1Char('/') : QLatin1Char('\\'));
}
