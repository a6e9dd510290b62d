/*
 * Splits an address into the scheme prefix, the user part, the host, the port and everything after
 * the host. The host is turned into ASCII; every other part has its UTF-8 percent-encoded byte by
 * byte by the same rule. libcurl then parses the joined result, and the address is accepted only
 * when that parse succeeds with an http or https scheme. A refused address gets libcurl's message
 * for the reason and no encoded form.
 */
#include "net/addresses.h"

#include "platform/owned.h"

#include <QRegularExpression>
#include <QUrl>

#include <curl/curl.h>

#include <memory>

namespace net {

namespace {

bool isHexDigit(char C)
{
    return (C >= '0' && C <= '9') || (C >= 'A' && C <= 'F') || (C >= 'a' && C <= 'f');
}

// A byte that stands in an address as it is.
bool keeps(uchar C)
{
    // Blanks, control characters, DEL and every byte of a character outside ASCII are encoded.
    if (C <= 0x20 || C >= 0x7F)
        return false;
    switch (C) {
    case '"':
    case '<':
    case '>':
    case '\\':
    case '^':
    case '`':
    case '{':
    case '|':
    case '}':
        return false;
    default:
        return true;
    }
}

QByteArray percentEncoded(const QByteArray &Bytes)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    QByteArray out;
    out.reserve(Bytes.size());
    for (qsizetype i = 0; i < Bytes.size(); ++i) {
        const auto c = uchar(Bytes[i]);
        // The "%" is kept only when two hex digits follow it. Example: "a b%zz" becomes
        // "a%20b%25zz".
        const bool encodedByte =
            c == '%' && i + 2 < Bytes.size() && isHexDigit(Bytes[i + 1]) && isHexDigit(Bytes[i + 2]);
        if (encodedByte || (c != '%' && keeps(c))) {
            out += char(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0x0F];
        }
    }
    return out;
}

// The host of "host", "host:port" or "[v6]:port", in ASCII; empty when it has no ASCII form.
QByteArray asciiHost(const QString &Host)
{
    for (QChar c : Host)
        if (c.unicode() >= 0x80)
            return QUrl::toAce(Host);
    return Host.toLatin1();
}

// Why libcurl would not request Address; empty when it would.
QString refusal(const QByteArray &Address)
{
    const platform::Owned<CURLU, curl_url_cleanup> url(curl_url());
    if (!url)
        return QString::fromUtf8(curl_url_strerror(CURLUE_OUT_OF_MEMORY));
    // A guessed scheme lets "example.org/x" parse. Unknown schemes are accepted here so that the
    // check below can refuse them with the unsupported-scheme text.
    const CURLUcode set = curl_url_set(url.get(), CURLUPART_URL, Address.constData(),
                                       CURLU_GUESS_SCHEME | CURLU_NON_SUPPORT_SCHEME);
    if (set != CURLUE_OK)
        return QString::fromUtf8(curl_url_strerror(set));
    char *scheme = nullptr;
    if (curl_url_get(url.get(), CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK || scheme == nullptr)
        return QString::fromUtf8(curl_url_strerror(CURLUE_NO_SCHEME));
    const QByteArray name = QByteArray(scheme).toLower();
    curl_free(scheme);
    if (name != "http" && name != "https")
        return QString::fromUtf8(curl_url_strerror(CURLUE_UNSUPPORTED_SCHEME));
    return {};
}

} // namespace

WebAddress encodeWebAddress(const QString &Address)
{
    static const QRegularExpression schemePrefix(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
    static const QRegularExpression authorityEnd(QStringLiteral("[/?#]"));
    const QRegularExpressionMatch scheme = schemePrefix.match(Address);
    const qsizetype start = scheme.hasMatch() ? scheme.capturedLength() : 0;
    qsizetype end = Address.indexOf(authorityEnd, start);
    if (end < 0)
        end = Address.size();
    const QString authority = Address.mid(start, end - start);
    // Without "@", at is -1: hostPort becomes the whole authority and the user part is empty.
    const qsizetype at = authority.lastIndexOf(QLatin1Char('@'));
    const QString hostPort = authority.mid(at + 1);
    // The port follows the last ":" that is not inside the brackets of an IPv6 address.
    qsizetype colon = hostPort.lastIndexOf(QLatin1Char(':'));
    // In "[::1]:8080" the last ":" (5) follows the "]" (4), so ":8080" is the port; in "[::1]" the
    // last ":" (2) precedes "]" (4), so there is no port.
    if (colon < hostPort.lastIndexOf(QLatin1Char(']')))
        colon = -1;
    const QString host = colon < 0 ? hostPort : hostPort.left(colon);
    const QString port = colon < 0 ? QString() : hostPort.mid(colon);

    WebAddress result;
    const QByteArray ascii = asciiHost(host);
    if (ascii.isEmpty() && !host.isEmpty()) {
        result.Refusal = QString::fromUtf8(curl_url_strerror(CURLUE_BAD_HOSTNAME));
        return result;
    }
    const QByteArray encoded = percentEncoded(Address.left(start).toUtf8()) +
                               percentEncoded(authority.left(at + 1).toUtf8()) + ascii +
                               percentEncoded(port.toUtf8()) + percentEncoded(Address.mid(end).toUtf8());
    result.Refusal = refusal(encoded);
    // On refusal Encoded stays empty.
    if (result.ok())
        result.Encoded = encoded;
    return result;
}

} // namespace net
