// Placeholder until the full module lands: iconv for the Windows and DOS code pages.
#include "platform/codepage.h"

#include <iconv.h>

namespace platform::codepage {

int ansiCodePage() { return 1250; }

bool isSupported(int codePage)
{
    return codePage == 1250 || codePage == 1252 || codePage == 852 || codePage == 850 || codePage == 895;
}

namespace {
QByteArray iconvName(int cp)
{
    return QByteArray(cp < 1000 ? "CP" : "WINDOWS-") + QByteArray::number(cp);
}
} // namespace

QString toUnicode(const QByteArray &bytes, int codePage)
{
    iconv_t cd = iconv_open("UTF-16LE", iconvName(codePage).constData());
    if (cd == reinterpret_cast<iconv_t>(-1))
        return QString::fromLatin1(bytes);
    QString out;
    for (char b : bytes) {
        char in[1] = {b};
        char16_t u[2] = {};
        char *ip = in;
        char *op = reinterpret_cast<char *>(u);
        size_t il = 1, ol = sizeof u;
        if (iconv(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1))
            out += QChar(0xFFFD);
        else
            out += QChar(u[0]);
    }
    iconv_close(cd);
    return out;
}

QByteArray fromUnicode(const QString &text, int codePage)
{
    iconv_t cd = iconv_open(iconvName(codePage).constData(), "UTF-16LE");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return text.toLatin1();
    QByteArray out;
    for (QChar c : text) {
        char16_t u[1] = {c.unicode()};
        char o[4] = {};
        char *ip = reinterpret_cast<char *>(u);
        char *op = o;
        size_t il = 2, ol = sizeof o;
        if (iconv(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1))
            out += '?';
        else
            out.append(o, static_cast<qsizetype>(sizeof o - ol));
    }
    iconv_close(cd);
    return out;
}

} // namespace platform::codepage
