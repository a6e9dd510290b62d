/*
 * Runs the EET request command. It reads the key list into a TEETSendingRequest, checks the values
 * and loads the certificates, sends only if no communicator error was recorded, then writes the
 * result file if a result name is known. readRequest runs its steps in a fixed order. The steps
 * add problems to the TEETTrzba's messages instead of stopping, so one run collects every
 * validation message. Param brings the defaults in and gets the final RESULT code back.
 */
#include "eet/EETSendToEET.h"

#include "eet/EETSendResult.h"
#include "eet/EETTrzba.h"
#include "inhouse/Exception.h"
#include "inhouse/uZStrUtils.h"
#include "inhouse/uZUtils.h"
#include "platform/clock.h"

#include <QRegularExpression>

namespace {

QString fill(const char *pattern, const QString &value)
{
    // Unlike the sending's fill, this one puts the same value in every "%s".
    return QString::fromUtf8(pattern).replace(QLatin1String("%s"), value);
}

QString key(const TStringList &List, const char *Name, const QString &Default = QString())
{
    return GetParametr(List, QLatin1String(Name), 0, Default);
}

bool flag(const TStringList &List, const char *Name, bool Default)
{
    return IsBooleanStrTrue(key(List, Name), Default);
}

// "{PATH}" and "{APP}" replaced; with Complete, a name without folder goes into FilePath.
QString resolvePath(const QString &Name, const TEETSendingParameter &Param, bool Complete)
{
    QString result = ConvSubstitutionPath(Name, QStringLiteral("{PATH}"), Param.FilePath);
    result = ConvSubstitutionPath(result, QStringLiteral("{APP}"), EETAppFolder());
    // Complete is false for certificates, so a bare certificate name stays as given instead of
    // moving into the request folder.
    if (Complete && ExtractFilePath(result).isEmpty())
        result = NormalDir(Param.FilePath) + result;
    return result;
}

void readDates(const TStringList &List, TEETSendingRequest &R, TEETTrzba &EET)
{
    // The sending time defaults to now. A given DAT_ODESL replaces it only if it parses; a bad one
    // is just a warning, and the current time is kept.
    R.DatOdesl = platform::clock::now();
    const QString datOdesl = key(List, "DAT_ODESL");
    if (!SEmpty(datOdesl)) {
        const QDateTime value = EETStrToDateTime(datOdesl);
        if (value.isValid())
            R.DatOdesl = value;
        else
            EET.AddCommunicatorWarning(fill("Dat_odesl [%s] nelze převést na datetime", datOdesl));
    }
}

void readSale(const TStringList &List, const TEETSendingParameter &Param, TEETSendingRequest &R,
              TEETTrzba &EET)
{
    R.PrvniZaslani = flag(List, "PRVNI_ZASLANI", true);
    R.DicPopl = SUpper(key(List, "DIC_POPL"));
    R.DicPoverujiciho = SUpper(key(List, "DIC_POVERUJICIHO"));
    // Premises and register ids fall back to the caller's defaults.
    R.IdProvoz = key(List, "ID_PROVOZ", Param.IDprovozovny);
    R.IdPokl = key(List, "ID_POKL", Param.IDPokladny);
    R.PoradCis = key(List, "PORAD_CIS");
    R.DatTrzbyText = key(List, "DAT_TRZBY");
    // A missing or unreadable sale date is an error that blocks sending. The raw text is kept for
    // the DAT_TRZBY line of the result file.
    if (SEmpty(R.DatTrzbyText)) {
        EET.AddCommunicatorError(QStringLiteral("Dat_trzby není zadané"));
    } else {
        R.DatTrzby = EETStrToDateTime(R.DatTrzbyText);
        if (!R.DatTrzby.isValid())
            EET.AddCommunicatorError(fill("Dat_trzby [%s] nelze převést na datetime", R.DatTrzbyText));
    }
    for (int i = 0; i < EETAmountCount; ++i)
        R.Amounts[i] = key(List, EETAmountKeys[i]);
    // Only the total is required here; all amounts are converted in checkIdentifiers.
    if (SEmpty(R.Amounts[0]))
        EET.AddCommunicatorError(QStringLiteral("s_celk_trzba - není zadané"));
    const QString rezim = key(List, "REZIM");
    // REZIM is compared case-sensitively and must be 0, 1, BEZNY or ZJEDNODUSENY. An empty value
    // matches none of them and is an error.
    R.Zjednoduseny = rezim == QLatin1String("1") || rezim == QLatin1String("ZJEDNODUSENY");
    if (!R.Zjednoduseny && rezim != QLatin1String("0") && rezim != QLatin1String("BEZNY"))
        EET.AddCommunicatorError(fill("Režim [%s] není správně zadaný - povolené hodnoty jsou 0, 1, BEZNY, "
                                      "ZJEDNODUSENY",
                                      rezim));
}

void readOptions(const TStringList &List, const TEETSendingParameter &Param, TEETSendingRequest &R)
{
    R.Overeni = flag(List, "OVERENI", false);
    R.SouborVysledek = key(List, "SOUBORVYSLEDEK");
    R.IntIdPlatby = {key(List, "INTIDPLATBY"), key(List, "INTIDPLATBY2"), key(List, "INTIDPLATBY3")};
    R.CertSoubor = key(List, "CERTIFIKATSOUBOR", Param.CertFileName);
    R.CertHeslo = key(List, "CERTIFIKATHESLO", Param.CertFileNamePwd);
    R.CertWinStore = key(List, "CERTIFIKATWINSTORE", Param.CertId);
    R.CACert = key(List, "CACERTIFIKAT");
    R.SouborXmlZadost = key(List, "SOUBORXMLZADOST");
    R.SouborXmlOdpoved = key(List, "SOUBORXMLODPOVED");
    // Both copy flags default to the caller's SaveXML; one-file copies and overwriting stay off
    // unless asked for.
    R.UlozitZadost = flag(List, "ULOZITXMLZADOST", Param.SaveXML);
    R.UlozitOdpoved = flag(List, "ULOZITXMLODPOVED", Param.SaveXML);
    R.JedenSoubor = flag(List, "ULOZITXMLDOJEDNOHOSOUBORU", false);
    R.Prepsat = flag(List, "PREPSATEXISTXML", false);
    R.Offline = flag(List, "OFFLINE", false);
    R.Neprodukcni = flag(List, "NEPRODUKCNI", Param.neprodukcni);
    R.Timeout = key(List, "TIMEOUT");
}

int timeoutSeconds(const TEETSendingRequest &R, const TEETSendingParameter &Param, TEETTrzba &EET)
{
    // The caller's ReceiveTimeout counts only when above 0. A blank TIMEOUT returns it without the
    // 1-60 range check.
    int seconds = Param.ReceiveTimeout > 0 ? Param.ReceiveTimeout : 5;
    if (SEmpty(R.Timeout))
        return seconds;
    bool whole = false;
    seconds = R.Timeout.toInt(&whole);
    // A non-integer keeps its leading digits, with a warning: "12s" gives 12 and "abc" gives 0. At
    // most nine digits are read, so the int cannot overflow.
    if (!whole) {
        EET.AddCommunicatorWarning(fill("Timeout [%s] nelze převést na číslo", R.Timeout));
        const QRegularExpressionMatch digits = QRegularExpression(QStringLiteral("^\\d+")).match(R.Timeout);
        seconds = digits.hasMatch() ? digits.captured().left(9).toInt() : 0;
    }
    // Out-of-range values fall back to 5, not to the caller's default: both "90" and "0" become 5.
    if (seconds < 1 || seconds > 60) {
        EET.AddCommunicatorWarning(fill("Timeout [%s] je mimo povolené hodnoty 1-60 sec", R.Timeout));
        seconds = 5;
    }
    return seconds;
}

void checkIdentifiers(TEETSendingRequest &R, TEETTrzba &EET)
{
    // The validator is a pointer to a TEETTrzba member, so one lambda serves every identifier
    // check; each prefix holds a "%s" for the checked value.
    const auto check = [&EET](bool (TEETTrzba::*validator)(const QString &, QString &) const,
                              const char *prefix, const QString &value) {
        QString message;
        if (!(EET.*validator)(value, message))
            EET.AddCommunicatorError(fill(prefix, value) + message);
    };
    check(&TEETTrzba::ValidateVAT, "dic_popl [%s]- ", R.DicPopl);
    // DIC_POVERUJICIHO is optional and checked only when given.
    if (!SEmpty(R.DicPoverujiciho))
        check(&TEETTrzba::ValidateVAT, "dic_poverujiciho [%s] - ", R.DicPoverujiciho);
    check(&TEETTrzba::ValidateIdProvozovny, "id_provoz [%s]- ", R.IdProvoz);
    check(&TEETTrzba::ValidateIdPokl, "id_pokl [%s]- ", R.IdPokl);
    check(&TEETTrzba::ValidatePoradCis, "porad_cis [%s]- ", R.PoradCis);
    for (int i = 0; i < EETAmountCount; ++i) {
        // An empty total was already reported by readSale; skipping it here avoids a second error.
        if (i == 0 && SEmpty(R.Amounts[0]))
            continue;
        QString message;
        long double value = 0;
        if (!EET.ConvertAmount(R.Amounts[i], value, message))
            EET.AddCommunicatorError(QString::fromLatin1(EETAmountFields[i]) + QStringLiteral(" - ") +
                                     message);
        // The value is stored even after a failed conversion, but the error recorded above then
        // stops the sending.
        R.AmountValues[i] = double(value);
    }
}

void loadCertificates(const TEETSendingRequest &R, TEETTrzba &EET)
{
    // With neither a file nor a store name, both the missing and the unloadable message are
    // recorded.
    if (SEmpty(R.CertSoubor) && SEmpty(R.CertWinStore)) {
        EET.AddCommunicatorError(QStringLiteral("není zadaný PFX podpisový certifikát poplatníka"));
        EET.AddCommunicatorError(QStringLiteral("Nelze načíst PFX podpisový certifikát poplatníka"));
    } else {
        QString message;
        if (!SEmpty(R.CertSoubor) && !EET.LoadPFXCertifivateFromFile(R.CertSoubor, R.CertHeslo, message))
            EET.AddCommunicatorError(message);
        // The store is tried only while the file gave no certificate, so a certificate loaded from
        // the file wins over CERTIFIKATWINSTORE.
        if (!SEmpty(R.CertWinStore) && EET.PFXCertificate->IsEmpty() &&
            !EET.LoadPFXCertifivateFromWinStore(R.CertWinStore, message))
            EET.AddCommunicatorError(message);
        if (EET.PFXCertificate->IsEmpty())
            EET.AddCommunicatorError(QStringLiteral("Nelze načíst PFX podpisový certifikát poplatníka"));
    }
    QString message;
    // A CA certificate failure is only a warning and does not block sending.
    if (!EET.LoadCACertifivateFromFile(R.CACert, message))
        EET.AddCommunicatorWarning(message);
}

// Steps before the sending: every key read and checked, the certificates loaded.
void readRequest(const TStringList &List, TEETSendingParameter &Param, TEETSendingRequest &R, TEETTrzba &EET)
{
    readDates(List, R, EET);
    readSale(List, Param, R, EET);
    readOptions(List, Param, R);
    // The result name is completed only when given, so an empty one stays empty and SendToEET can
    // report it.
    R.SouborVysledek = resolvePath(R.SouborVysledek, Param, !SEmpty(R.SouborVysledek));
    R.CertSoubor = resolvePath(R.CertSoubor, Param, false);
    R.CACert = resolvePath(R.CACert, Param, false);
    R.TimeoutSec = timeoutSeconds(R, Param, EET);
    checkIdentifiers(R, EET);
    EET.SetNeprodukcni(R.Neprodukcni);
    // Offline signing is only allowed in the simplified mode. Otherwise the flag is dropped with a
    // warning and the sale goes online.
    if (R.Offline && !R.Zjednoduseny) {
        EET.AddCommunicatorWarning(QStringLiteral("OffLine je povolenou pouze ve zjednodušeném (offline) "
                                                  "režimu.Offline bylo ignorováno."));
        R.Offline = false;
    }
    loadCertificates(R, EET);
    // Runs last because the copy names need the identifiers and both dates read above.
    DefaultXMLNames(R, Param.FilePath);
}

} // namespace

void SendToEET(const TStringList &List, TEETSendingParameter &Param, const TEETMessageBox &ShowMessage)
{
    try {
        // VALIDATEERROR stands until a sending replaces it, so any failure before SendSale is
        // reported with this code.
        Param.result = QStringLiteral("VALIDATEERROR");
        TEETTrzba EET;
        // The caller's certificate cache, possibly null, is handed to this run's TEETTrzba.
        EET.CertificatesCache = Param.CertificatesCache;
        TEETSendingRequest R;
        readRequest(List, Param, R, EET);
        // A missing result name is both recorded and shown, since no result file can carry it; the
        // recorded error also blocks sending.
        if (SEmpty(R.SouborVysledek)) {
            EET.AddCommunicatorError(QStringLiteral("Není zadán soubor pro uložení výsledku podání EET"));
            ShowMessage(QStringLiteral("Chyba ve funkci SendToEET - není zadán soubor pro uložení výsledku "
                                       "podání EET"));
        }
        TEETSendingOutcome Outcome;
        Outcome.Result = Param.result;
        // Any communicator error from reading and checking skips the sending entirely.
        if (SEmpty(EET.CommunicatorError))
            SendSale(R, EET, Outcome);
        Param.result = Outcome.Result;
        if (!SEmpty(R.SouborVysledek))
            WriteEETResultFile(R, EET, Outcome, ShowMessage);
    } catch (const std::exception &e) {
        ShowMessage(QStringLiteral("Chyba ve funkci SendToEET ") + ExceptionMessage(e));
    }
}
