/*
 * Prepares and sends one sale to the EET service. NewTrzba starts a sale with a fresh message id
 * and the current time; the Validate functions and ConvertAmount check user input against PCRE2
 * patterns and the amount limit. The signing (PFX) and CA certificates are loaded from a file or
 * the system store "My" and shared through an optional certificate cache. OdeslaniTrzby clears the
 * previous results, computes PKP and BKP, and unless offline builds the signed message through
 * SignRequest, sends it through TEETRIO and returns the parsed answer; warnings and errors collect
 * in four message texts.
 */
#include "eet/EETTrzba.h"

#include "eet/EETCertificateCache.h"
#include "eet/EETRIO.h"
#include "eet/EETSignedRequest.h"
#include "eet/EETUtils.h"
#include "inhouse/Exception.h"
#include "inhouse/uZStrUtils.h"
#include "inhouse/uZUtils.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/hostfs.h"
#include "platform/owned.h"

#include <QCryptographicHash>
#include <QLocale>
#include <QUuid>

// Must come before pcre2.h so the pcre2_* names map to the 16-bit library, matching the UTF-16
// code units that QString::utf16() hands over.
#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <cmath>
#include <memory>

namespace {

// Matching is caseless (see ValidateParameter), so "cz12345678" passes like "CZ12345678";
// "CZ1234567" fails with only seven digits.
const QString VATMask = QStringLiteral("^CZ[0-9]{8,10}$");
// One to six digits without a leading zero: "1" to "999999" pass, "0" and "0123" fail.
const QString IdProvozovnyMask = QStringLiteral("^[1-9][0-9]{0,5}$");
const QString IdPoklMask = QStringLiteral("^[0-9a-zA-Z\\.,:;/#\\-_ ]{1,20}$");
const QString PoradCisMask = QStringLiteral("^[0-9a-zA-Z\\.,:;/#\\-_ ]{1,25}$");
// Up to eight integer digits without a leading zero and up to two decimals: "12345678.90" and
// "-0.5" pass, "012" and "1.234" fail.
const QString AmountMask = QStringLiteral("^((0|-?[1-9]\\d{0,7})(\\.[0-9]{1,2})?|-0(\\.[0-9]{1,2})?)$");
// The largest value eight integer digits and two decimals can write.
constexpr double AmountLimit = 99999999.99;

using Pattern = platform::Owned<pcre2_code, pcre2_code_free>;
using MatchData = platform::Owned<pcre2_match_data, pcre2_match_data_free>;

QString fill(const char *pattern, const QString &value)
{
    // Every "%s" in pattern is replaced, not only the first.
    return QString::fromUtf8(pattern).replace(QLatin1String("%s"), value);
}

// A number in the general format with up to 15 significant digits and the user's decimal
// separator; an exponent only for very large or very small numbers ("1E20").
QString formatGeneral(double value)
{
    // For 1e20, QString::number gives "1e+20"; the exponent is reparsed as 20, giving "1E20", and
    // "1e-07" becomes "1E-7".
    QString text = QString::number(value, 'g', 15);
    const qsizetype e = text.indexOf(QLatin1Char('e'));
    if (e >= 0)
        text = text.left(e) + QLatin1Char('E') + QString::number(text.mid(e + 1).toInt());
    // With a comma locale 99999999.99 is shown as "99999999,99".
    return text.replace(QLatin1Char('.'), QLocale().decimalPoint());
}

QString rangeMessage(double value)
{
    return QStringLiteral("u hodnoty %1 je překročena povolená mez od %2 do %3")
        .arg(formatGeneral(value), formatGeneral(-AmountLimit), formatGeneral(AmountLimit));
}

// The text as a number with "." as decimal separator; nullopt when it is none.
std::optional<double> toNumber(const QString &text)
{
    bool ok = false;
    // The C locale accepts only "." as separator; infinities and NaN are turned away as no number.
    const double value = QLocale::c().toDouble(text, &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value == 0 ? 0.0 : value; // no negative zero
}

// Copies the cached certificate of the key into Target; false without a cache or entry.
bool copyFromCache(const TEETCertificatesCache *cache, TCertificateCache kind, const QString &key,
                   TElX509Certificate &target)
{
    // Without a cache or entry, target is left as it was.
    const TElX509Certificate *cached = cache != nullptr ? cache->FindCertificate(kind, key) : nullptr;
    if (cached != nullptr)
        target.Assign(*cached);
    return cached != nullptr;
}

void storeInCache(TEETCertificatesCache *cache, TCertificateCache kind, const QString &key,
                  const TElX509Certificate &certificate)
{
    if (cache != nullptr)
        cache->AddCertificate(kind, key, &certificate);
}

} // namespace

QString FormatBKP(const QString &Value)
{
    QString result;
    // One dash per full group of eight at most, so the reserve is never exceeded.
    result.reserve(Value.size() + Value.size() / 8);
    for (qsizetype i = 0; i < Value.size(); ++i) {
        result.append(Value[i]);
        // No dash after the last group: "AAAAAAAABBBBBBBB" becomes "AAAAAAAA-BBBBBBBB", and 40 hex
        // digits become 44 characters.
        if ((i + 1) % 8 == 0 && i + 1 < Value.size())
            result.append(QLatin1Char('-'));
    }
    return result;
}

// Both certificate objects exist from construction on; loading copies into them with Assign.
TEETTrzba::TEETTrzba(QObject *AOwner)
    : QObject(AOwner), PFXCertificate(std::make_unique<TElX509Certificate>()),
      CACertificate(std::make_unique<TElX509Certificate>())
{}

TEETTrzba::~TEETTrzba() = default;

void TEETTrzba::SetNeprodukcni(bool Value)
{
    FNeprodukcni = Value;
    // Any URL set before is replaced by the endpoint of the chosen mode.
    URL = Value ? EETPlaygroundURL() : EETProductionURL();
}

void TEETTrzba::Initialize()
{
    // Once a URL was found, later calls return at once without checking it again.
    if (IsInitialized)
        return;
    if (URL.isEmpty())
        throw Exception(QStringLiteral("URL EET není vyplněna !!!"));
    IsInitialized = true;
}

std::unique_ptr<Trzba> TEETTrzba::NewTrzba() const
{
    auto sale = std::make_unique<Trzba>();
    sale->Hlavicka = std::make_unique<TrzbaHlavickaType>();
    // Lowercase and without braces.
    sale->Hlavicka->uuid_zpravy = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
    sale->Hlavicka->dat_odesl.SetAsDateTime(platform::clock::now());
    sale->Hlavicka->prvni_zaslani = true;
    sale->Hlavicka->overeni.Set(false);
    sale->Data = std::make_unique<TrzbaDataType>();
    TrzbaDataType &d = *sale->Data;
    // Each of the thirteen optional amounts starts specified with an empty decimal text;
    // dic_poverujiciho stays unspecified.
    for (TOptional<CastkaType> *amount :
         {&d.cerp_zuct, &d.cest_sluz, &d.dan1, &d.dan2, &d.dan3, &d.pouzit_zboz1, &d.pouzit_zboz2,
          &d.pouzit_zboz3, &d.urceno_cerp_zuct, &d.zakl_dan1, &d.zakl_dan2, &d.zakl_dan3, &d.zakl_nepodl_dph})
        amount->Set(CastkaType());
    return sale;
}

bool TEETTrzba::ValidateParameter(const QString &StrParam, const QString &mask) const
{
    int error = 0;
    PCRE2_SIZE offset = 0;
    // The mask is compiled on each call; a mask that does not compile makes every value fail.
    const Pattern code(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(mask.utf16()), PCRE2_SIZE(mask.size()),
                                     PCRE2_UTF | PCRE2_CASELESS, &error, &offset, nullptr));
    if (!code)
        return false;
    const MatchData match(pcre2_match_data_create_from_pattern(code.get(), nullptr));
    // A text that is not valid UTF-16 (a lone surrogate) fails the match.
    return pcre2_match(code.get(), reinterpret_cast<PCRE2_SPTR>(StrParam.utf16()),
                       PCRE2_SIZE(StrParam.size()), 0, 0, match.get(), nullptr) >= 0;
}

bool TEETTrzba::Validate(const QString &s, const QString &mask, QString &ErrMessage) const
{
    // A value SEmpty calls empty is reported as not given before its characters are checked.
    if (SEmpty(s)) {
        ErrMessage = QStringLiteral("údaj není zadaný");
        return false;
    }
    if (ValidateParameter(s, mask))
        return true;
    ErrMessage = fill("hodnota %s obsahuje nepovolené znaky", s);
    return false;
}

bool TEETTrzba::ValidateVAT(const QString &s, QString &ErrMessage) const
{
    return Validate(s, VATMask, ErrMessage);
}

bool TEETTrzba::ValidateIdProvozovny(const QString &s, QString &ErrMessage) const
{
    return Validate(s, IdProvozovnyMask, ErrMessage);
}

bool TEETTrzba::ValidateIdPokl(const QString &s, QString &ErrMessage) const
{
    return Validate(s, IdPoklMask, ErrMessage);
}

bool TEETTrzba::ValidatePoradCis(const QString &s, QString &ErrMessage) const
{
    return Validate(s, PoradCisMask, ErrMessage);
}

bool TEETTrzba::ConvertAmount(const QString &s, long double &Value, QString &ErrMessage) const
{
    // Zero is stored first, so an empty amount is accepted as zero and any failure that found no
    // number also leaves zero.
    Value = 0;
    if (SEmpty(s))
        return true;
    // The two SStrTran calls are given "," to "." and " " to nothing, before both the number
    // conversion and the mask check.
    const QString text =
        SStrTran(SStrTran(s, QStringLiteral(","), QStringLiteral(".")), QStringLiteral(" "), QString());
    const std::optional<double> number = toNumber(text);
    // The number is stored even when the checks below fail.
    if (number)
        Value = *number;
    if (ValidateParameter(text, AmountMask)) {
        if (!number) {
            ErrMessage = fill("hodnotu %s nelze převést na částku", text);
            return false;
        }
        if (Between(*number, -AmountLimit, AmountLimit))
            return true;
        ErrMessage = rangeMessage(*number);
        return false;
    }
    // A text that fails the mask gets the general message, but if it still reads as a number out
    // of range the range message wins: "123456789" fails the mask and exceeds 99999999.99, so the
    // range message is given.
    ErrMessage = fill(
        "hodnota %s obsahuje nepovolené znaky, chybný počet desetinných míst nebo povolený rozsah a podobně",
        text);
    if (number && !Between(*number, -AmountLimit, AmountLimit))
        ErrMessage = rangeMessage(*number);
    return false;
}

void TEETTrzba::AddMessage(const QString &Text, TEETMessageKind Kind)
{
    if (SEmpty(Text))
        return;
    // Kind indexes this array, so TEETMessageKind must keep these four kinds as 0 to 3 in this
    // order.
    QString *lists[] = {&CommunicatorWarning, &CommunicatorError, &EETWarning, &EETError};
    QString &list = *lists[Kind];
    // Messages are joined by "#CRLF#", with none before the first.
    if (!SEmpty(list))
        list += QStringLiteral("#CRLF#");
    list += Text;
}

bool TEETTrzba::LoadPFXCertifivateFromFile(const QString &filename, const QString &password,
                                           QString &ErrMessage)
{
    // A cache hit returns without reading the file, so the password is not used then.
    if (copyFromCache(CertificatesCache, ccaPfxFile, filename, *PFXCertificate))
        return true;
    const std::unique_ptr<TElX509Certificate> loaded =
        ::LoadPFXCertifivateFromFile(filename, password, ErrMessage);
    if (!loaded)
        return false;
    PFXCertificate->Assign(*loaded);
    storeInCache(CertificatesCache, ccaPfxFile, filename, *PFXCertificate);
    return true;
}

bool TEETTrzba::LoadPFXCertifivateFromWinStore(const QString &name, QString &ErrMessage)
{
    // Store certificates share the cache kind of PFX files and are keyed by their name.
    if (copyFromCache(CertificatesCache, ccaPfxFile, name, *PFXCertificate))
        return true;
    TElWinCertStorage storage;
    storage.SystemStores = {QStringLiteral("My")};
    storage.Open();
    bool onlyInvalidFound = false;
    const TElX509Certificate *found = FindCertificate(name, storage, true, true, QString(), onlyInvalidFound);
    if (found == nullptr) {
        ErrMessage = fill("Platný certifikát [%s] nebyl nalezen", name) +
                     (onlyInvalidFound ? QStringLiteral(" (nalezen pouze neplatný)") : QString());
        return false;
    }
    PFXCertificate->Assign(*found);
    storeInCache(CertificatesCache, ccaPfxFile, name, *PFXCertificate);
    return true;
}

bool TEETTrzba::LoadCACertifivateFromFile(const QString &filename, QString &ErrMessage)
{
    // The cache kind and the default file name follow the mode set through SetNeprodukcni.
    const TCertificateCache kind = FNeprodukcni ? ccaTestovaci : ccaCAProdukcni;
    const QString name = SEmpty(filename) ? FindCACertifivateFileName(FNeprodukcni) : filename;
    if (SEmpty(name) || !platform::hostfs::fileExists(name)) {
        if (!SEmpty(name))
            ErrMessage = fill("Soubor certifikátu CA [%s] neexistuje", name);
        else if (FNeprodukcni)
            ErrMessage = QStringLiteral("Certifikát CA neprodukční EET_CA1_Playground-ca.crt nebyl nalezen");
        else
            ErrMessage = QStringLiteral("Certifikát CA produkční EET_CA.crt nebyl nalezen");
        return false;
    }
    // The cache is asked only after the file is found, so a cached entry is used only while its
    // file still exists.
    if (copyFromCache(CertificatesCache, kind, name, *CACertificate))
        return true;
    const std::unique_ptr<TElX509Certificate> loaded =
        GetCACertifivateFromFile(name, FNeprodukcni, ErrMessage);
    if (!loaded)
        return false;
    CACertificate->Assign(*loaded);
    storeInCache(CertificatesCache, kind, name, *CACertificate);
    return true;
}

std::unique_ptr<Odpoved> TEETTrzba::OdeslaniTrzby(Trzba &parameters, bool OffLine)
{
    // Results of the previous sending are cleared, so each call reports only its own messages and
    // codes.
    FValidResponse = true;
    HTTPSCertificateForEET = false;
    for (QString *text : {&CommunicatorWarning, &CommunicatorError, &EETWarning, &EETError, &PKP, &BKP, &FIK})
        text->clear();
    FSendTimeMiliSec = 0;
    // The destructor writes the duration on every exit: the offline return, a normal return, or an
    // exception.
    struct Elapsed // the sending's duration, also when it raises
    {
        qint64 start;
        int &result;
        ~Elapsed() { result = int(platform::clock::steadyMs() - start); }
    } elapsed{platform::clock::steadyMs(), FSendTimeMiliSec};

    TEETRIO rio(FReceiveTimeout);
    // An expired CA certificate only adds a warning; it is still passed to TEETRIO.
    if (!OffLine && !CACertificate->IsEmpty()) {
        if (!CertificateIsNowValid(CACertificate.get()))
            AddCommunicatorWarning(QStringLiteral("CA Certifikát ") + CACertificate->SubjectCommonName() +
                                   QStringLiteral(" není platný (má prošlou platnost)"));
        rio.AddCACertificate(*CACertificate);
    }
    // By this point CA warnings may already have been added.
    if (!parameters.Hlavicka || !parameters.Data)
        throw Exception(QStringLiteral("Tržba nemá hlavičku nebo data"));
    // Normalised before PKP data and body text are built, so both carry the same date-time text.
    parameters.Hlavicka->dat_odesl.NormalizeText();
    parameters.Data->dat_trzby.NormalizeText();
    if (!parameters.KontrolniKody)
        parameters.KontrolniKody = std::make_unique<TrzbaKontrolniKodyType>();
    TrzbaKontrolniKodyType &codes = *parameters.KontrolniKody;
    if (!codes.pkp)
        codes.pkp = std::make_unique<PkpElementType>();
    if (!codes.bkp)
        codes.bkp = std::make_unique<BkpElementType>();
    // Cleared because the body takes the codes from the members PKP and BKP, which
    // ComputeControlCodes fills next.
    codes.pkp->Value.clear();
    codes.bkp->Value.clear();
    ComputeControlCodes(parameters);
    // Offline sending still leaves PKP, BKP and FPKPData filled, but returns no answer.
    if (OffLine)
        return nullptr;
    const TEETRIOResult sent = rio.OdeslaniTrzby(URL, SignRequest(parameters));
    // The certificate flag and warning are recorded before RaiseFailure, so they are set whatever
    // RaiseFailure does.
    HTTPSCertificateForEET = sent.CertificateForService;
    AddCommunicatorWarning(sent.CertificateWarning);
    sent.RaiseFailure();
    StoreResponse(sent.Response);
    std::unique_ptr<Odpoved> answer = sent.Answer();
    if (!HTTPSCertificateForEET)
        AddCommunicatorWarning(QStringLiteral("certifikát SSL komunikace nebyl vystaven pro ") +
                               EETServiceDomain(URL));
    return answer;
}

void TEETTrzba::ComputeControlCodes(const Trzba &parameters)
{
    const TrzbaDataType &d = *parameters.Data;
    // Six fields joined by "|", for example "CZ12345678|11|P1|0001|" followed by the dat_trzby
    // text, "|" and "100.00"; id_provoz is written in decimal.
    FPKPData = QStringList{d.dic_popl,  QString::number(d.id_provoz), d.id_pokl,
                           d.porad_cis, d.dat_trzby.NativeToXS(),     d.celk_trzba.DecimalString}
                   .join(QLatin1Char('|'));
    // The PKP data is converted to the ANSI code page before signing; PKP is the Base64 of the
    // signature bytes, and BKP is the SHA-1 of those same bytes in grouped uppercase hex.
    const QByteArray signature = SignRsaSha256(platform::codepage::toAnsi(FPKPData), *PFXCertificate);
    PKP = QString::fromLatin1(signature.toBase64());
    BKP = FormatBKP(QString::fromLatin1(Sha1Hex(signature)));
}

QByteArray TEETTrzba::ReplaceAndCheck(const QByteArray &Text, const QByteArray &Placeholder, bool Quiet,
                                      const QByteArray &Value)
{
    QByteArray result = Text;
    result.replace(Placeholder, Value);
    // A placeholder that is missing leaves the text unchanged and, unless Quiet, is reported as a
    // communicator error.
    if (!Quiet && result == Text)
        AddCommunicatorError(QStringLiteral("Nelze nahradit řetězec ") + QString::fromLatin1(Placeholder));
    return result;
}

QByteArray TEETTrzba::SignRequest(const Trzba &parameters)
{
    // The body is cut from "<soap:Body" through "</soap:Body>", the exact bytes that are pasted in
    // and digested.
    const QByteArray body =
        Vystrihni(SignedBodyText(parameters, PKP, BKP), QByteArray("<") + SoapPrefix + ":Body",
                  QByteArray("</") + SoapPrefix + ":Body>");
    QByteArray message = SignedMessageTemplate();
    message = ReplaceAndCheck(message, "${wsse:BinarySecurityToken}", false, CertToBase64(*PFXCertificate));
    message = ReplaceAndCheck(message, "${soap:Body}", false, body);
    // The digest goes in before SignedInfo is cut out, because the signature covers the digest
    // value.
    message = ReplaceAndCheck(message, "${ds:DigestValue}", false, Sha256Base64(body));
    // SignedInfo is cut from the filled message and signed as those bytes, with nothing
    // canonicalised.
    const QByteArray info = Vystrihni(message, "<ds:SignedInfo", "</ds:SignedInfo>");
    message = ReplaceAndCheck(message, "${ds:SignatureValue}", false,
                              SignRsaSha256(info, *PFXCertificate).toBase64());
    XMLRequest = QString::fromLatin1(message);
    return message;
}

void TEETTrzba::StoreResponse(const QByteArray &Response)
{
    // The response bytes are read in the ANSI code page.
    XMLResponse = platform::codepage::fromAnsi(Response);
    FValidResponse = true;
}

QByteArray TEETTrzba::Sha1Hex(const QByteArray &Data)
{
    // Twenty hash bytes become 40 uppercase hex digits.
    return QCryptographicHash::hash(Data, QCryptographicHash::Sha1).toHex().toUpper();
}

QByteArray TEETTrzba::Sha256Base64(const QByteArray &Data)
{
    return QCryptographicHash::hash(Data, QCryptographicHash::Sha256).toBase64();
}

QByteArray TEETTrzba::SignRsaSha256(const QByteArray &Data, const TElX509Certificate &Certificate)
{
    return Certificate.SignRsaSha256(Data);
}
