#pragma once
// Small pieces shared by the path helpers, on the path forms of platform/pathform.h.
#include "platform/pathform.h"

#include <QString>
#include <QStringView>

namespace pathparts {

using platform::pathform::hasDrive;
using platform::pathform::isAsciiLetter;
using platform::pathform::isSeparator;
using platform::pathform::separatorFor;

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
