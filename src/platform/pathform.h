#pragma once
// The form of a path as Zavex or the host writes it: both '\' and '/' separate components, ':' is a
// delimiter only as the colon of a leading drive letter ("C:"), so POSIX names may hold colons,
// and a folder name gets the separator of its own form. Every place that adds a separator to a
// path asks separatorFor.
#include <QChar>
#include <QStringView>

namespace platform::pathform {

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

// A POSIX path (from the root, "/home/u", or one with '/' and no '\' and no drive, "data/x")
// takes '/'; Zavex's paths (a drive, "C:\X" or "C:/X", any '\', a bare name) take '\'.
inline QChar separatorFor(QStringView path)
{
    const bool posix =
        path.startsWith(QLatin1Char('/')) ||
        (!hasDrive(path) && path.contains(QLatin1Char('/')) && !path.contains(QLatin1Char('\\')));
    return posix ? QLatin1Char('/') : QLatin1Char('\\');
}

} // namespace platform::pathform
