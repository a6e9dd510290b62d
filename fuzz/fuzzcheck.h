#pragma once
// What the fuzz targets share: a check that ends the run when an invariant fails, the setting they
// read texts in, and the check that a text fits inside one line of a line-oriented file.
#include "platform/environment.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace fuzz {

inline void Check(bool Condition)
{
    if (!Condition)
        std::abort();
}

// Code page 1250, as on a Czech desktop; once per process.
inline void Setup()
{
    static const bool ready = [] {
        qputenv("TESSVAR_ANSI_CODEPAGE", "1250");
        platform::environment::load();
        return true;
    }();
    (void)ready;
}

inline QByteArray Bytes(const std::uint8_t *Data, std::size_t Size)
{
    return QByteArray(reinterpret_cast<const char *>(Data), static_cast<qsizetype>(Size));
}

// No line break and no control character but the field separator (character 7).
inline void CheckOneLine(const QString &Line)
{
    for (const QChar c : Line)
        Check(c.unicode() >= 0x20 ? c.unicode() != 0x7F : c.unicode() == 7);
}

// As CheckOneLine, but a bare line feed may stand inside the line (VIES names and addresses keep
// their line breaks as LF); a carriage return, which ends a line of the file, never.
inline void CheckOneCrLfLine(const QString &Line)
{
    for (const QChar c : Line)
        Check(c.unicode() >= 0x20 ? c.unicode() != 0x7F : c.unicode() == 7 || c.unicode() == 10);
}

} // namespace fuzz
