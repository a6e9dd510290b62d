#pragma once
// Small pieces shared by the path helpers: both '\' and '/' separate components, and ':' is a
// delimiter only as the colon of a leading drive letter ("C:"), so POSIX names may hold colons.
#include <QString>
#include <QStringView>

namespace pathparts {

inline bool isSeparator(QChar c)
{
    return c == QLatin1Char('\\') || c == QLatin1Char('/');
}

inline bool isAsciiLetter(QChar c)
{
    return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
           (c >= QLatin1Char('a') && c <= QLatin1Char('z'));
}

inline bool hasDrive(QStringView s)
{
    return s.size() >= 2 && s[1] == QLatin1Char(':') && isAsciiLetter(s[0]);
}

// A POSIX path ("/home/u", "data/x" without any backslash) takes '/', every other one '\'.
inline QChar separatorFor(QStringView path)
{
    const bool posix = path.startsWith(QLatin1Char('/')) ||
                       (path.contains(QLatin1Char('/')) && !path.contains(QLatin1Char('\\')));
    return posix ? QLatin1Char('/') : QLatin1Char('\\');
}

inline qsizetype firstSeparator(QStringView s)
{
    for (qsizetype i = 0; i < s.size(); ++i)
        if (isSeparator(s[i]))
            return i;
    return -1;
}

inline qsizetype lastSeparator(QStringView s)
{
    for (qsizetype i = s.size() - 1; i >= 0; --i)
        if (isSeparator(s[i]))
            return i;
    return -1;
}

inline bool isDelimiterAt(QStringView s, qsizetype i)
{
    return i >= 0 && i < s.size() && (isSeparator(s[i]) || (i == 1 && hasDrive(s)));
}

// The index of the last separator or drive colon, -1 when there is none.
inline qsizetype lastDelimiter(QStringView s)
{
    for (qsizetype i = s.size() - 1; i >= 0; --i)
        if (isDelimiterAt(s, i))
            return i;
    return -1;
}

// The index of the dot that starts the extension of the last component, -1 when it has none.
inline qsizetype extensionDot(QStringView s)
{
    const qsizetype dot = s.lastIndexOf(QLatin1Char('.'));
    return dot > lastDelimiter(s) ? dot : -1;
}

} // namespace pathparts
