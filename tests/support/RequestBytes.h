#pragma once
// Request file contents in the encodings Zavex may write.
#include <QByteArray>
#include <QString>

// The text in UTF-16 with its byte-order mark.
inline QByteArray Utf16WithMark(const QString &text, bool bigEndian)
{
    QByteArray out(bigEndian ? "\xFE\xFF" : "\xFF\xFE");
    for (QChar c : text) {
        const char hi = static_cast<char>(c.unicode() >> 8), lo = static_cast<char>(c.unicode() & 0xFF);
        out.append(bigEndian ? hi : lo).append(bigEndian ? lo : hi);
    }
    return out;
}
