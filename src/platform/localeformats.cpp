#include "platform/localeformats.h"

namespace platform::localeformats {

namespace {

// Format characters outside quotes, each passed to Keep with the character and whether the
// quoted state was on; Keep returns what to write for it.
template <typename Keep> QString rewriteUnquoted(const QString &Format, Keep keep)
{
    QString result;
    bool quoted = false;
    for (qsizetype i = 0; i < Format.size(); ++i) {
        const QChar c = Format.at(i);
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        result += quoted || c == QLatin1Char('\'') ? QString(c) : keep(Format, i);
    }
    return result;
}

} // namespace

QString shortDateFormat(const QLocale &Locale)
{
    const QString format = Locale.dateFormat(QLocale::ShortFormat);
    return rewriteUnquoted(format, [](const QString &F, qsizetype i) {
        const QChar c = F.at(i);
        if (c != QLatin1Char('y'))
            return QString(c);
        // A run of exactly two y's becomes four; the run's other characters write nothing more.
        const bool runStart = i == 0 || F.at(i - 1) != QLatin1Char('y');
        qsizetype run = 0;
        while (i + run < F.size() && F.at(i + run) == QLatin1Char('y'))
            ++run;
        if (!runStart)
            return QString();
        return QString(run == 2 ? 4 : run, QLatin1Char('y'));
    });
}

QString shortDate(const QDate &Date, const QLocale &Locale)
{
    return Locale.toString(Date, shortDateFormat(Locale));
}

QString longTime(const QTime &Time, const QLocale &Locale)
{
    const QString format =
        rewriteUnquoted(Locale.timeFormat(QLocale::LongFormat), [](const QString &F, qsizetype i) {
            return F.at(i) == QLatin1Char('t') ? QString() : QString(F.at(i));
        });
    return Locale.toString(Time, format.trimmed());
}

} // namespace platform::localeformats
