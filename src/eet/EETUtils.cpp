#include "eet/EETUtils.h"

#include "inhouse/Exception.h"
#include "inhouse/uZStrUtils.h"
#include "inhouse/uZUtils.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/hostfs.h"
#include "platform/localeformats.h"
#include "request/FileRead.h"
#include "request/ResultFile.h"

#include <QCoreApplication>
#include <QLocale>
#include <QStringList>

namespace {

const QString CRLF = QStringLiteral("\r\n");

// Why a certificate file larger than the bound is not read.
QString TooLarge()
{
    return QStringLiteral("soubor je větší než %1 KiB").arg(kMaxCertificateFile / 1024);
}

// Pattern with its one "%s" replaced by Value, whatever characters Value holds.
QString fill(const char *pattern, const QString &value)
{
    return QString::fromUtf8(pattern).replace(QLatin1String("%s"), value);
}

// How many continuation bytes follow a UTF-8 lead byte; -1 for a byte that leads nothing.
int continuationBytes(uchar lead)
{
    if (lead < 0x80)
        return 0;
    if (lead >= 0xC2 && lead <= 0xDF)
        return 1;
    if ((lead & 0xF0) == 0xE0)
        return 2;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 3;
    return -1;
}

// The longest prefix of Bytes that is well-formed UTF-8, decoded. Overlong forms, surrogates,
// code points above U+10FFFF and a sequence cut off at the end all end it.
QString utf8Prefix(const QByteArray &bytes)
{
    static constexpr char32_t minimum[] = {0, 0x80, 0x800, 0x10000};
    qsizetype i = 0;
    while (i < bytes.size()) {
        const auto lead = uchar(bytes[i]);
        const int extra = continuationBytes(lead);
        if (extra < 0 || i + extra >= bytes.size())
            break;
        char32_t code = extra == 0 ? lead : lead & (0x3F >> extra);
        bool ok = true;
        for (int k = 1; k <= extra && ok; ++k) {
            const auto c = uchar(bytes[i + k]);
            ok = (c & 0xC0) == 0x80;
            code = (code << 6) | (c & 0x3F);
        }
        if (!ok || code < minimum[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            break;
        i += extra + 1;
    }
    return QString::fromUtf8(bytes.left(i));
}

// The ID string's name part: the common name with every character cut to its low byte, read
// back as UTF-8 up to the first byte sequence that is not well-formed.
QString namePart(const QString &commonName)
{
    QByteArray bytes;
    bytes.reserve(commonName.size());
    for (QChar c : commonName)
        bytes.append(char(c.unicode() & 0xFF));
    return utf8Prefix(bytes);
}

// The serial's bytes; an empty serial counts as one zero byte.
QByteArray serialBytes(const TElX509Certificate *certificate)
{
    const QByteArray serial = certificate->SerialNumber();
    return serial.isEmpty() ? QByteArray(1, '\0') : serial;
}

QString subjectName(const TElX509Certificate *c)
{
    const QString cn = c->SubjectCommonName();
    return cn.isEmpty() ? c->SubjectOrganization() : cn;
}

QString issuerName(const TElX509Certificate *c)
{
    const QString cn = c->IssuerCommonName();
    return cn.isEmpty() ? c->IssuerOrganization() : cn;
}

QString shortDate(const QDateTime &when)
{
    return platform::localeformats::shortDate(when.date(), QLocale());
}

// An ID string as a line of a result file carries it and the next request brings it back: its
// line breaks blanks, its other control characters gone, its characters those of the ANSI code
// page. A name part may hold control characters ("č" gives CR), so an ID string that CERT wrote
// is found again only when every candidate's ID is compared in this form.
QString writtenForm(const QString &id)
{
    const int codePage = platform::codepage::ansiCodePage();
    return platform::codepage::toUnicode(platform::codepage::fromUnicode(OneLine(id), codePage), codePage);
}

// The text of the ID string before its last "#", trimmed and in upper case.
QString idNamePart(const QString &id)
{
    const qsizetype hash = id.lastIndexOf(QLatin1Char('#'));
    return SUpper(STrim(hash < 0 ? id : id.left(hash)));
}

} // namespace

QString CertificateSerialNumberToString(const QByteArray &Serial)
{
    return QString::fromLatin1(Serial.toHex().toUpper());
}

QString GetCertificateIDString(const TElX509Certificate *Certificate)
{
    if (Certificate == nullptr || Certificate->IsEmpty())
        return {};
    return namePart(Certificate->SubjectCommonName()) + QLatin1Char('#') +
           CertificateSerialNumberToString(serialBytes(Certificate));
}

bool IsEqualCertificateIdString(const QString &A, const QString &B)
{
    return SUpper(STrim(A)) == SUpper(STrim(B));
}

const TElX509Certificate *FindCertificate(const QString &IdString, const TElWinCertStorage &Storage,
                                          bool OnlyValid, bool OnlyForSign, const QString &Issuer,
                                          bool &OnlyInvalidFound)
{
    OnlyInvalidFound = false;
    const bool bareName = !IdString.contains(QLatin1Char('#'));
    const QString wanted = writtenForm(IdString);
    const QString wantedName = SUpper(STrim(wanted));
    const QString issuer = Issuer.toLower();
    for (int i = 0; i < Storage.Count(); ++i) {
        const TElX509Certificate *c = Storage.Certificates(i);
        const QString id = writtenForm(GetCertificateIDString(c));
        if (IsEqualCertificateIdString(id, wanted))
            return SEmpty(Issuer) || c->IssuerCommonName().toLower() == issuer ? c : nullptr;
        if (!bareName || idNamePart(id) != wantedName)
            continue;
        if (!SEmpty(Issuer) && c->IssuerOrganization().toLower() != issuer)
            continue;
        if (!OnlyValid)
            return c;
        OnlyInvalidFound = true;
        if ((OnlyForSign && !c->CanSign()) || !CertificateIsNowValid(c))
            continue;
        OnlyInvalidFound = false;
        return c;
    }
    return nullptr;
}

bool CertificateIsNowValid(const TElX509Certificate *Certificate)
{
    if (Certificate == nullptr || Certificate->IsEmpty())
        return false;
    // The bounds are UTC, so they are compared with the UTC clock.
    const QDateTime now = platform::clock::now().toUTC();
    return Certificate->ValidFrom() <= now && now <= Certificate->ValidTo();
}

QString CertificateToListBoxString(const TElX509Certificate *Certificate)
{
    if (Certificate == nullptr || Certificate->IsEmpty())
        return {};
    return subjectName(Certificate) + QStringLiteral("  platný ") + shortDate(Certificate->ValidFrom()) +
           QStringLiteral(" - ") + shortDate(Certificate->ValidTo()) + QStringLiteral("  Vystavil: ") +
           issuerName(Certificate);
}

QString CertificateToDetailString(const TElX509Certificate *Certificate)
{
    if (Certificate == nullptr || Certificate->IsEmpty())
        return {};
    const QByteArray serial = serialBytes(Certificate);
    return QStringLiteral("Název: ") + subjectName(Certificate) + CRLF + QStringLiteral("SN: ") +
           QString::fromLatin1(serial.toHex(' ').toUpper()) + CRLF + QStringLiteral("Platný od: ") +
           shortDate(Certificate->ValidFrom()) + CRLF + QStringLiteral("Platný do: ") +
           shortDate(Certificate->ValidTo()) + CRLF + QStringLiteral("Vystavitel: ") +
           issuerName(Certificate) + CRLF;
}

QString CertDetailFromIdString(const QString &IdString)
{
    TElWinCertStorage storage;
    storage.SystemStores = {QStringLiteral("MY")};
    storage.Open();
    bool onlyInvalid = false;
    const TElX509Certificate *found =
        FindCertificate(IdString, storage, false, false, QString(), onlyInvalid);
    if (found != nullptr)
        return SStrTran(CertificateToDetailString(found), CRLF, QStringLiteral("#CRLF#"));
    return SEmpty(IdString) ? QString() : QStringLiteral("nenalezen");
}

std::unique_ptr<TElX509Certificate> LoadPFXCertifivateFromFile(const QString &FileName,
                                                               const QString &Password, QString &ErrMessage)
{
    if (!platform::hostfs::fileExists(FileName)) {
        ErrMessage = fill("Soubor certifikátu [%s] neexistuje", FileName);
        return nullptr;
    }
    const std::optional<QByteArray> data = ReadWholeFileUpTo(FileName, kMaxCertificateFile);
    if (!data) {
        ErrMessage = fill("Certifikát [%s] nelze načíst - ", FileName) + TooLarge();
        return nullptr;
    }
    auto certificate = std::make_unique<TElX509Certificate>();
    try {
        if (certificate->LoadFromBufferPFX(*data, Password))
            return certificate;
        ErrMessage = fill("Certifikát [%s] nelze načíst, může být chybně zadané heslo", FileName);
    } catch (const Exception &e) {
        ErrMessage = fill("Certifikát [%s] nelze načíst - ", FileName) + e.Message();
    }
    return nullptr;
}

QString FindCACertifivateFileName(bool Playground)
{
    const QString name =
        Playground ? QStringLiteral("EET_CA1_Playground-ca.crt") : QStringLiteral("EET_CA.crt");
    const QString exeDir = QCoreApplication::applicationDirPath() + QLatin1Char('/');
    for (const QString &candidate : QStringList{name, exeDir + name, exeDir + QStringLiteral("cert/") + name})
        if (platform::hostfs::fileExists(candidate))
            return candidate;
    return {};
}

std::unique_ptr<TElX509Certificate> GetCACertifivateFromFile(const QString &FileName, bool Playground,
                                                             QString &ErrMessage)
{
    const QString name = SEmpty(FileName) ? FindCACertifivateFileName(Playground) : FileName;
    if (SEmpty(name)) {
        ErrMessage = QStringLiteral("SSL soubor certifikátu nebyl nalezen");
        return nullptr;
    }
    if (!platform::hostfs::fileExists(name)) {
        ErrMessage = fill("SSL soubor certifikátu [%s] neexistuje", name);
        return nullptr;
    }
    const std::optional<QByteArray> data = ReadWholeFileUpTo(name, kMaxCertificateFile);
    if (!data) {
        ErrMessage = fill("SSL certifikát [%s] nelze načíst - ", name) + TooLarge();
        return nullptr;
    }
    auto certificate = std::make_unique<TElX509Certificate>();
    try {
        if (SUpper(ExtractFileExt(name)) == QLatin1String(".PEM")) {
            if (!certificate->LoadFromBufferPEM(*data)) {
                ErrMessage = fill("SSL certifikát [%s] nelze načíst", name);
                return nullptr;
            }
        } else {
            certificate->LoadFromBufferDER(*data);
        }
    } catch (const Exception &e) {
        ErrMessage = fill("SSL certifikát [%s] nelze načíst - ", name) + e.Message();
        return nullptr;
    }
    return certificate;
}
