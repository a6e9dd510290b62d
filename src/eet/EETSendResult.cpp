/*
 * Sends one checked sale and turns what happened into the result file. SendSale fills a Trzba from
 * the request values and sends it, or only signs it when offline. It maps exceptions and the
 * answer to a RESULT code in the outcome, then keeps XML copies when that code allows. Messages
 * collect in the TEETTrzba's error and warning texts, which EETResultLines writes next to the
 * codes. WriteEETResultFile writes those lines and reports its own failures only through the
 * message box.
 */
#include "eet/EETSendResult.h"

#include "eet/EETRIO.h"
#include "eet/EETTrzba.h"
#include "inhouse/Exception.h"
#include "inhouse/uZStrUtils.h"
#include "inhouse/uZUtils.h"
#include "platform/codepage.h"
#include "platform/hostfs.h"
#include "request/ResultFile.h"

namespace {

const QString CRLF = QStringLiteral("\r\n");

// Pattern with each "%s" in turn replaced by the next value, whatever characters they hold.
QString fill(const char *pattern, const QStringList &values)
{
    const QString text = QString::fromUtf8(pattern);
    QString result;
    qsizetype from = 0;
    for (const QString &value : values) {
        const qsizetype at = text.indexOf(QLatin1String("%s"), from);
        if (at < 0)
            break;
        // Values go in one by one, and the result is never rescanned, so a value holding "%s"
        // stays literal: "[%s] [%s]" with "a%s" and "b" gives "[a%s] [b]". Extra values are
        // ignored and extra "%s" are kept.
        result += text.mid(from, at - from) + value;
        from = at + 2;
    }
    return result + text.mid(from);
}

QString yesNo(bool value)
{
    return value ? QStringLiteral("ANO") : QStringLiteral("NE");
}

void fillSale(const TEETSendingRequest &R, Trzba &sale)
{
    TrzbaHlavickaType &h = *sale.Hlavicka;
    h.prvni_zaslani = R.PrvniZaslani;
    h.overeni.Set(R.Overeni);
    h.dat_odesl.SetAsDateTime(R.DatOdesl);
    TrzbaDataType &d = *sale.Data;
    d.dic_popl = R.DicPopl;
    if (!SEmpty(R.DicPoverujiciho))
        d.dic_poverujiciho.Set(R.DicPoverujiciho);
    // IdProvoz goes out as a number. Its text passed ValidateIdProvozovny, because any failed
    // check records an error and SendToEET then never calls SendSale.
    d.id_provoz = R.IdProvoz.toInt();
    d.id_pokl = R.IdPokl;
    d.porad_cis = R.PoradCis;
    d.dat_trzby.SetAsDateTime(R.DatTrzby);
    d.celk_trzba.DecimalString = DoubleToCastka(R.AmountValues[0]);
    TOptional<CastkaType> *amounts[] = {&d.zakl_nepodl_dph,
                                        &d.zakl_dan1,
                                        &d.dan1,
                                        &d.zakl_dan2,
                                        &d.dan2,
                                        &d.zakl_dan3,
                                        &d.dan3,
                                        &d.cest_sluz,
                                        &d.pouzit_zboz1,
                                        &d.pouzit_zboz2,
                                        &d.pouzit_zboz3,
                                        &d.urceno_cerp_zuct,
                                        &d.cerp_zuct};
    // AmountValues[i] pairs with amounts[i - 1] because index 0 is the total. Every optional
    // amount is Set, so each is written with the value checkIdentifiers stored.
    for (int i = 1; i < EETAmountCount; ++i)
        amounts[i - 1]->Set(CastkaType{DoubleToCastka(R.AmountValues[i])});
    d.rezim = R.Zjednoduseny ? RezimType::_1 : RezimType::_0;
}

void judgeAnswer(const Odpoved &answer, const Trzba &sale, bool overeni, TEETTrzba &EET,
                 TEETSendingOutcome &O)
{
    // A confirmation counts only if the answer echoes the sent message UUID, compared without
    // regard to case. A mismatch leaves Result at ERROR and records both UUIDs.
    if (answer.Potvrzeni.Specified() && answer.Potvrzeni.Value()) {
        const QString sent = sale.Hlavicka->uuid_zpravy;
        const QString got = answer.Hlavicka ? answer.Hlavicka->uuid_zpravy.Value() : QString();
        if (sent.compare(got, Qt::CaseInsensitive) == 0) {
            O.Result = QStringLiteral("OK");
            EET.FIK = answer.Potvrzeni.Value()->fik;
        } else {
            EET.AddCommunicatorError(fill("Liší se UID požadavku [%s] a odpovědi [%s]", {sent, got}));
        }
    } else if (answer.Chyba.Specified() && answer.Chyba.Value()) {
        const OdpovedChybaType &c = *answer.Chyba.Value();
        // An error answer with the test flag and code 0, sent when Overeni was set, becomes
        // TESTOK. Other errors keep ERROR and record the code only when it is not 0.
        if (c.test && overeni && c.kod == 0)
            O.Result = QStringLiteral("TESTOK");
        else if (c.kod != 0)
            EET.AddEETError(fill("Chyba  : %s - %s", {QString::number(c.kod), c.Zprava}));
        else
            EET.AddEETError(fill("Chyba  : %s", {c.Zprava}));
    }
    // Warnings are recorded whatever the result, one line per warning with its code.
    if (answer.Varovani.Specified())
        for (const OdpovedVarovaniType &v : answer.Varovani.Value())
            EET.AddEETWarning(fill("%s - %s", {QString::number(v.kod_varov), v.Varovani}));
    // Receive and reject times come from the answer header when present; EETResultLines prints
    // each only when it is valid.
    if (answer.Hlavicka) {
        if (answer.Hlavicka->dat_odmit.Specified())
            O.DatOdmit = answer.Hlavicka->dat_odmit.Value().AsDateTime();
        if (answer.Hlavicka->dat_prij.Specified())
            O.DatPrij = answer.Hlavicka->dat_prij.Value().AsDateTime();
    }
}

bool exists(const QString &name)
{
    return platform::hostfs::fileExists(name);
}

void saveOneFile(const TEETSendingRequest &R, TEETTrzba &EET, TEETSendingOutcome &O)
{
    QString text;
    if (R.UlozitZadost && !SEmpty(EET.XMLRequest))
        text = EET.XMLRequest;
    if (R.UlozitOdpoved && !SEmpty(EET.XMLResponse)) {
        if (!text.isEmpty())
            text += CRLF + CRLF + CRLF;
        text += EET.XMLResponse;
    }
    // A line break is inserted after every '>', so the combined text breaks after each tag end.
    text.replace(u'>', QStringLiteral(">\r\n"));
    // The combined copy is saved under the request name.
    if (SaveXML(text, R.SouborXmlZadost, EET))
        O.SouborXml = R.SouborXmlZadost;
}

// R is taken by value, so the numbering below changes only local names; the outcome records the
// names actually written.
void saveCopies(TEETSendingRequest R, TEETTrzba &EET, TEETSendingOutcome &O)
{
    // Copies are kept only after OK or READTIMEOUTERROR. Offline runs and every other result keep
    // none.
    const bool ok = O.Result == QLatin1String("OK") || O.Result == QLatin1String("READTIMEOUTERROR");
    if (!ok || R.Offline || !(R.UlozitZadost || R.UlozitOdpoved))
        return;
    // Without Prepsat, one existing name numbers both names together. The answer name is tested
    // only when it is a separate file.
    if (!R.Prepsat && (exists(R.SouborXmlZadost) || (!R.JedenSoubor && exists(R.SouborXmlOdpoved))))
        NumberXMLNames(R.SouborXmlZadost, R.SouborXmlOdpoved, !R.JedenSoubor);
    if (R.JedenSoubor) {
        saveOneFile(R, EET, O);
        return;
    }
    if (R.UlozitZadost && SaveXML(EET.XMLRequest, R.SouborXmlZadost, EET))
        O.SouborXmlZadost = R.SouborXmlZadost;
    if (R.UlozitOdpoved && SaveXML(EET.XMLResponse, R.SouborXmlOdpoved, EET))
        O.SouborXmlOdpoved = R.SouborXmlOdpoved;
}

void addLine(QStringList &lines, const char *key, const QString &value)
{
    // An empty value gives no line, so unset keys are left out of the result file.
    if (!value.isEmpty())
        lines.append(QString::fromLatin1(key) + u'=' + OneLine(value));
}

} // namespace

void SendSale(const TEETSendingRequest &R, TEETTrzba &EET, TEETSendingOutcome &O)
{
    const std::unique_ptr<Trzba> sale = EET.NewTrzba();
    // TimeoutSec is in whole seconds and the setter takes milliseconds: 5 becomes 5000.
    EET.SetReceiveTimeout(R.TimeoutSec * 1000);
    EET.Initialize();
    fillSale(R, *sale);
    // ERROR is the default: a path that sets no other code leaves it. That includes an answer that
    // is neither a matching confirmation nor a TESTOK error.
    O.Result = QStringLiteral("ERROR");
    // Set before the call, so Sent stays true for an online attempt even when the sending throws.
    O.Sent = !R.Offline;
    std::unique_ptr<Odpoved> answer;
    try {
        answer = EET.OdeslaniTrzby(*sale, R.Offline);
        // Offline gives OFFLINEOK only when both PKP and BKP were produced.
        if (R.Offline && !SEmpty(EET.PKP) && !SEmpty(EET.BKP))
            O.Result = QStringLiteral("OFFLINEOK");
    } catch (const EEETReadTimeout &) {
        O.Result = QStringLiteral("READTIMEOUTERROR");
    } catch (const EEETConnectError &) {
        O.Result = QStringLiteral("CONNECTTIMEOUTERROR");
    } catch (const std::exception &e) {
        EET.AddCommunicatorError(fill("Chyba při odeslání tržby : %s", {ExceptionMessage(e)}));
    }
    // No answer is judged offline, or when none came back after an exception; the code set above
    // then stands.
    if (!R.Offline && answer)
        judgeAnswer(*answer, *sale, R.Overeni, EET, O);
    // Runs on every path; saveCopies decides from the code alone.
    saveCopies(R, EET, O);
}

bool SaveXML(const QString &Text, const QString &FileName, TEETTrzba &EET)
{
    // Empty text writes nothing and returns false without a warning, so an absent request or
    // answer just gives no copy.
    if (SEmpty(Text))
        return false;
    if (!CheckOrCreateDirectoryForFileName(FileName)) {
        EET.AddCommunicatorWarning(QStringLiteral("nelze založit adresář ") + ExtractFilePath(FileName));
        return false;
    }
    try {
        SaveStrToFile(FileName, platform::codepage::toAnsi(Text));
    } catch (const std::exception &e) {
        EET.AddCommunicatorWarning(QStringLiteral("nelze uložit XML soubor ") + FileName +
                                   QStringLiteral(" - ") + ExceptionMessage(e));
        return false;
    }
    return true;
}

QStringList EETResultLines(const TEETSendingRequest &R, const TEETTrzba &EET, const TEETSendingOutcome &O)
{
    QStringList lines;
    addLine(lines, "RESULT", O.Result);
    addLine(lines, "FIK", EET.FIK);
    addLine(lines, "PKP", EET.PKP);
    addLine(lines, "BKP", EET.BKP);
    addLine(lines, "DAT_ODMIT", O.DatOdmit.isValid() ? EETDateTimeToStr(O.DatOdmit) : QString());
    addLine(lines, "DAT_PRIJ", O.DatPrij.isValid() ? EETDateTimeToStr(O.DatPrij) : QString());
    addLine(lines, "COMMUNICATORWARNING", EET.CommunicatorWarning);
    addLine(lines, "COMMUNICATORERROR", EET.CommunicatorError);
    addLine(lines, "EETWARNING", EET.EETWarning);
    addLine(lines, "EETERROR", EET.EETError);
    // The three payment ids are echoed under these keys. value(i) gives an empty string for a
    // missing entry, which addLine then drops.
    const char *ids[] = {"INTIDPLATBY", "INTIDPLATBY2", "INTIDPLATBY3"};
    for (int i = 0; i < 3; ++i)
        addLine(lines, ids[i], R.IntIdPlatby.value(i));
    addLine(lines, "DIC_POPL", R.DicPopl);
    addLine(lines, "ID_PROVOZ", R.IdProvoz);
    addLine(lines, "ID_POKL", R.IdPokl);
    addLine(lines, "PORAD_CIS", R.PoradCis);
    addLine(lines, "DAT_TRZBY", R.DatTrzbyText);
    // Sending duration and time appear only for a confirmed online sending.
    if (O.Result == QLatin1String("OK") && O.Sent) {
        addLine(lines, "DOBAODESL", QString::number(EET.SendTimeMiliSec()));
        addLine(lines, "DAT_ODESL", EETDateTimeToStr(R.DatOdesl));
    }
    // These three lines are always written, since yesNo never returns empty text.
    addLine(lines, "OFFLINE", yesNo(R.Offline));
    addLine(lines, "NEPRODUKCNI", yesNo(R.Neprodukcni));
    addLine(lines, "OVERENI", yesNo(R.Overeni));
    // One-file mode reports the single copy; otherwise each copy has its own key.
    if (R.JedenSoubor) {
        addLine(lines, "SOUBORXML", O.SouborXml);
    } else {
        addLine(lines, "SOUBORXMLZADOST", O.SouborXmlZadost);
        addLine(lines, "SOUBORXMLODPOVED", O.SouborXmlOdpoved);
    }
    return lines;
}

void WriteEETResultFile(const TEETSendingRequest &R, const TEETTrzba &EET, const TEETSendingOutcome &O,
                        const TEETMessageBox &ShowMessage)
{
    const QString prefix = QStringLiteral("Chyba ve funkci SendToEET - ");
    // The folder step has its own try, so its failure message carries no file name, while a write
    // failure names the file.
    try {
        if (!CheckOrCreateDirectoryForFileName(R.SouborVysledek)) {
            ShowMessage(prefix + QStringLiteral("nelze založit adresář ") +
                        ExtractFilePath(R.SouborVysledek));
            return;
        }
    } catch (const std::exception &e) {
        ShowMessage(prefix + QStringLiteral("nelze uložit výsledek do souboru ") + CRLF +
                    ExceptionMessage(e));
        return;
    }
    try {
        WriteLinesFile(R.SouborVysledek, EETResultLines(R, EET, O));
    } catch (const std::exception &e) {
        ShowMessage(prefix + QStringLiteral("nelze uložit výsledek do souboru ") + R.SouborVysledek + CRLF +
                    ExceptionMessage(e));
    }
}
