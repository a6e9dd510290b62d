/*
 * Shared helpers for one sale: two parallel tables pair each request key with the sale field it
 * fills, money gets two decimals, request dates are read and printed as day.month.year, and names
 * for the XML copies are built from patterns. DefaultXMLNames fills blank copy names with defaults
 * and then runs ConvSubstitutions, which inserts folders and identifier values and puts a name
 * without folder into the request folder. NumberXMLNames runs later, when copies already exist,
 * and gives both names the same ~N suffix.
 */
#include "eet/EETSale.h"

#include "inhouse/uZStrUtils.h"
#include "inhouse/uZUtils.h"
#include "platform/clock.h"
#include "platform/hostfs.h"

#include <QCoreApplication>
#include <QLocale>
#include <QRegularExpression>

// Index i here and in EETAmountFields names the same amount. Index 0 is the total, which readSale
// requires and fillSale writes as celk_trzba. Indexes 1 to 13 must keep the order of fillSale's
// optional amounts.
const char *const EETAmountKeys[EETAmountCount] = {"CELK_TRZBA",       "ZAKL_NEPODL_DPH",
                                                   "ZAKL_DAN1",        "DAN1",
                                                   "ZAKL_DAN2",        "DAN2",
                                                   "ZAKL_DAN3",        "DAN3",
                                                   "CEST_SLUZ",        "pouzit_zboz1",
                                                   "pouzit_zboz2",     "pouzit_zboz3",
                                                   "URCENO_CERP_ZUST", "CERP_ZUST"};
// Used only in checkIdentifiers' error messages, to name the amount that failed.
const char *const EETAmountFields[EETAmountCount] = {"celk_trzba",       "zakl_nepodl_dph",
                                                     "zakl_dan1",        "dan1",
                                                     "zakl_dan2",        "dan2",
                                                     "zakl_dan3",        "dan3",
                                                     "cest_sluz",        "pouzit_zboz1",
                                                     "pouzit_zboz2",     "pouzit_zboz3",
                                                     "urceno_cerp_zuct", "cerp_zuct"};

namespace {

QString nameTime(const QDateTime &value)
{
    return QLocale::c().toString(value, QStringLiteral("yyyyMMdd-HHmmss"));
}

bool exists(const QString &name)
{
    return platform::hostfs::fileExists(name);
}

QString numbered(const QString &name, int number)
{
    const QString ext = ExtractFileExt(name);
    // The number goes before the extension: "12-x.XML" with 3 gives "12-x~3.XML".
    return name.left(name.size() - ext.size()) + u'~' + QString::number(number) + ext;
}

} // namespace

QString DoubleToCastka(double Value)
{
    const QString text = QString::number(Value, 'f', 2);
    // A small negative value such as -0.004 rounds to "-0.00" and is printed as "0.00", so zero
    // never carries a sign.
    return text == QLatin1String("-0.00") ? QStringLiteral("0.00") : text;
}

QString ConvS(const QString &S)
{
    QString result;
    for (const QChar c : S) {
        // Separators become underscores so the value stays one path segment; "A.B/C*" gives
        // "A_B_C".
        if (c == u'.' || c == u',' || c == u'\\' || c == u'/' || c == u' ')
            result += u'_';
        else if (!QStringLiteral("<>|\":*?[]").contains(c))
            result += c;
    }
    return result;
}

QDateTime EETStrToDateTime(const QString &S)
{
    static const QRegularExpression form(
        QStringLiteral("^(\\d{1,2})\\.(\\d{1,2})\\.(\\d{1,4})(?: (\\d{1,2}):(\\d{1,2})(?::(\\d{1,2}))?)?$"));
    const QRegularExpressionMatch m = form.match(S);
    if (!m.hasMatch())
        return {};
    int year = m.captured(3).toInt();
    // One- and two-digit years get the clock's century, so with the clock in the 2000s "17"
    // becomes 2017. Three- and four-digit years are taken as written.
    if (m.captured(3).size() <= 2)
        year += platform::clock::now().date().year() / 100 * 100;
    const QDate date(year, m.captured(2).toInt(), m.captured(1).toInt());
    // Missing time parts capture as empty and read as 0, so a bare date means midnight. The
    // validity checks reject values such as day 31 of month 2 or hour 25.
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    if (!date.isValid() || !time.isValid())
        return {};
    return QDateTime(date, time);
}

QString EETDateTimeToStr(const QDateTime &Value)
{
    const QLocale c = QLocale::c();
    const QString date = c.toString(Value.date(), QStringLiteral("dd.MM.yyyy"));
    // Midnight prints as the date alone, and EETStrToDateTime reads that back as the same
    // midnight.
    if (Value.time() == QTime(0, 0))
        return date;
    return date + u' ' + c.toString(Value.time(), QStringLiteral("hh:mm:ss"));
}

QString EETAppFolder()
{
    return NormalDir(QCoreApplication::applicationDirPath());
}

QString ConvSubstitutions(const QString &S, const TEETNameValues &V)
{
    // Folder values are inserted upper-cased. The identifiers and both dates go through ConvS so
    // they cannot add separators, and the dates take nameTime's yyyyMMdd-HHmmss form.
    QString r = ConvSubstitutionPath(S, QStringLiteral("{APP}"), SUpper(V.App));
    r = ConvSubstitutionPath(r, QStringLiteral("{PATH}"), SUpper(V.Path));
    const std::pair<const char *, QString> values[] = {{"{DIC_POPL}", V.DicPopl},
                                                       {"{ID_PROVOZ}", V.IdProvoz},
                                                       {"{ID_POKL}", V.IdPokl},
                                                       {"{PORAD_CIS}", V.PoradCis},
                                                       {"{DAT_TRZBY}", nameTime(V.DatTrzby)},
                                                       {"{DAT_ODESL}", nameTime(V.DatOdesl)}};
    for (const auto &[token, value] : values)
        r.replace(QString::fromLatin1(token), ConvS(value));
    // A pattern that names only a file lands in V.Path, the request file's folder.
    if (ExtractFilePath(r).isEmpty())
        r = NormalDir(V.Path) + r;
    return r;
}

void NumberXMLNames(QString &First, QString &Second, bool CheckSecond)
{
    int number = 0;
    // Counting starts at 0, so the first numbered name is ~0. In one-file mode only First is
    // tested.
    while (exists(numbered(First, number)) || (CheckSecond && exists(numbered(Second, number))))
        ++number;
    First = numbered(First, number);
    Second = numbered(Second, number);
}

void DefaultXMLNames(TEETSendingRequest &R, const QString &FilePath)
{
    const QString folder = QStringLiteral("{APP}\\EETXML\\{DIC_POPL}\\{ID_PROVOZ}\\{ID_POKL}\\");
    // Only blank names get defaults. One-file mode puts a .TXT directly in the folder built from
    // the three identifiers; otherwise requests go to POZADAVEK and answers to ODPOVED below it.
    if (SEmpty(R.SouborXmlZadost))
        R.SouborXmlZadost =
            folder + (R.JedenSoubor ? QStringLiteral("{PORAD_CIS}-{DAT_TRZBY}.TXT")
                                    : QStringLiteral("POZADAVEK\\{PORAD_CIS}-{DAT_TRZBY}.XML"));
    if (SEmpty(R.SouborXmlOdpoved))
        R.SouborXmlOdpoved = folder + QStringLiteral("ODPOVED\\{PORAD_CIS}-{DAT_TRZBY}.XML");
    // Both names are resolved even in one-file mode, where only the request name is used.
    const TEETNameValues values{EETAppFolder(), FilePath,   R.DicPopl,  R.IdProvoz,
                                R.IdPokl,       R.PoradCis, R.DatTrzby, R.DatOdesl};
    R.SouborXmlZadost = ConvSubstitutions(R.SouborXmlZadost, values);
    R.SouborXmlOdpoved = ConvSubstitutions(R.SouborXmlOdpoved, values);
}
