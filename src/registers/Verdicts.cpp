/*
 * Turns decoded service answers into result markers: VIES checks, register reliability, the ".DIC"
 * and ".UCT" lines, and insolvency. Service text passes through OneLine, or through ViesText for a
 * VIES name and address, so it cannot break a list line. Register values are compared exactly, so
 * any value other than the known ones ends in the EXCEPTION or CHYBA marker.
 */
#include "registers/Verdicts.h"

#include "inhouse/uZStrUtils.h"
#include "platform/localeformats.h"
#include "request/ResultFile.h"

#include <QLocale>
#include <QRegularExpression>

namespace {

// A name or address of VIES as received, its line breaks included, for Zavex may split an
// address at them: each break (CR LF, CR, LF, VT, FF, NEL, U+2028, U+2029) becomes one LF, and
// the rest keeps to its line as any service text does. No CR reaches the list, whose lines end
// in CR LF, so the text cannot end its line there.
QString ViesText(const QString &Text)
{
    // CR LF is tried before the single characters, so that pair gives one break rather than two:
    // "a\r\nb" becomes "a\nb", not "a\n\nb".
    static const QRegularExpression lineBreak(
        QStringLiteral("\\r\\n|[\\r\\n\\v\\f\\x{85}\\x{2028}\\x{2029}]"));
    QStringList lines = Text.split(lineBreak);
    for (QString &line : lines)
        line = OneLine(line);
    return lines.join(QLatin1Char('\n'));
}

} // namespace

QString ViesVerdict(const checkVatResponse &Answer)
{
    // An invalid answer gives the bare INVALID marker; any name or address in it is dropped.
    if (!Answer.valid)
        return ViesInvalidVerdict();
    // An absent name or address gives an empty field, as in "#NAME:#".
    return QStringLiteral("#RESULT:VALID# #NAME:") + ViesText(Answer.name.value_or(QString())) +
           QStringLiteral("# #ADRESS:") + ViesText(Answer.address.value_or(QString())) + QStringLiteral("#");
}

QString ViesInvalidVerdict()
{
    return QStringLiteral("#RESULT:INVALID#");
}

QString ViesExceptionVerdict(const QString &Message)
{
    // Any message containing INVALID_INPUT is replaced by the fixed text; any other message is
    // kept, on one line.
    const QString text =
        Message.contains(QLatin1String("INVALID_INPUT")) ? QStringLiteral("chybný formát") : OneLine(Message);
    return QStringLiteral("#RESULT:EXCEPTION# #EXCEPTION:") + text + QStringLiteral("#");
}

QString RegisterVerdict(const QString &NespolehlivyPlatce)
{
    // The comparisons are exact and case-sensitive, so "ne" or an empty value gives the EXCEPTION
    // marker.
    if (NespolehlivyPlatce == QLatin1String("NE"))
        return QStringLiteral("#RESULT:VALID#");
    if (NespolehlivyPlatce == QLatin1String("ANO"))
        return QStringLiteral("#RESULT:NESPOLEHLIVY#");
    if (NespolehlivyPlatce == QLatin1String("NENALEZEN"))
        return QStringLiteral("#RESULT:INVALID#");
    return RegisterExceptionVerdict();
}

QString RegisterExceptionVerdict()
{
    return QStringLiteral("#RESULT:EXCEPTION#");
}

QString DicFileLine(const InformaceOPlatciType &Item)
{
    QString verdict;
    // Unlike RegisterVerdict, NE gives OK here, NENALEZEN keeps its own name and an unknown value
    // gives CHYBA.
    if (Item.nespolehlivyPlatce == QLatin1String("NE")) {
        verdict = QStringLiteral("#RESULT:OK#");
    } else if (Item.nespolehlivyPlatce == QLatin1String("ANO")) {
        verdict = QStringLiteral("#RESULT:NESPOLEHLIVY#");
        // The date goes in only when the register sent one, in the locale's short form, straight
        // after the NESPOLEHLIVY marker.
        if (Item.datumZverejneniNespolehlivosti)
            verdict += QStringLiteral("#ODEDNE:") +
                       platform::localeformats::shortDate(*Item.datumZverejneniNespolehlivosti) +
                       QStringLiteral("#");
    } else if (Item.nespolehlivyPlatce == QLatin1String("NENALEZEN")) {
        verdict = QStringLiteral("#RESULT:NENALEZEN#");
    } else {
        verdict = QStringLiteral("#RESULT:CHYBA#");
    }
    // The line is the number, one space, then the verdict.
    return OneLine(Item.dic) + QLatin1Char(' ') + verdict;
}

namespace {

QString StandardAccount(const StandardniUcetType &Account)
{
    // An absent prefix, or one SEmpty judges empty, leaves out the dash: prefix "19", number
    // "123", bank "0100" give "19-123/0100", and without a prefix "123/0100".
    const QString prefix = Account.predcisli.value_or(QString());
    return OneLine((SEmpty(prefix) ? QString() : prefix + QLatin1Char('-')) + Account.cislo +
                   QLatin1Char('/') + Account.kodBanky);
}

} // namespace

void NespPlatceToUcty(const InformaceOPlatciType &Item, QStringList &Lines)
{
    // With no account list nothing is appended; Lines is never cleared, so lines from earlier
    // items stay.
    if (!Item.zverejneneUcty)
        return;
    const QString head = OneLine(Item.dic) + QStringLiteral(" #RESULT:");
    for (const ZverejnenyUcetType &account : *Item.zverejneneUcty) {
        // An account whose publication has an end date is skipped, whatever that date is.
        if (account.datumZverejneniUkonceni)
            continue;
        // An account with both a standard and a non-standard number gives two lines.
        if (account.standardniUcet)
            Lines.append(head + StandardAccount(*account.standardniUcet) + QLatin1Char('#'));
        if (account.nestandardniUcet)
            Lines.append(head + OneLine(account.nestandardniUcet->cislo) + QLatin1Char('#'));
    }
}

QString InsolvencyVerdict(const getIsirWsCuzkDataResponse &Answer)
{
    const isirWsCuzkStatus &stav = Answer.stav;
    // An absent kodChyby counts as "WS1", so only an explicit "WS2" means not in insolvency, and
    // that wins over any error text.
    if (stav.kodChyby.value_or(QStringLiteral("WS1")) == QLatin1String("WS2"))
        return QStringLiteral("#RESULT:NENIVINSOLVENCI#");
    // A non-empty textChyby gives the EXCEPTION marker; it is checked only after the WS2 case.
    if (!SEmpty(stav.textChyby.value_or(QString())))
        return QStringLiteral("#RESULT:EXCEPTION##MESSAGE:") + OneLine(*stav.textChyby) + QStringLiteral("#");
    // An absent count is taken as zero, so it reads as not in insolvency.
    const int found = stav.pocetVysledku.value_or(0);
    if (found <= 0)
        return QStringLiteral("#RESULT:NENIVINSOLVENCI#");
    QString verdict = QStringLiteral("#RESULT:INSOLVENCE##MESSAGE:");
    // The loop runs to the smaller of the reported count and the records received, so a count of 3
    // with 2 records gives 2 entries. Each entry ends in " #CRLF#", and the final "#" closes
    // MESSAGE.
    for (qsizetype i = 0; i < std::min<qsizetype>(found, Answer.data.size()); ++i) {
        const isirWsCuzkData &item = Answer.data[i];
        verdict += OneLine(item.druhStavKonkursu.value_or(QString())) + QLatin1Char(' ') +
                   OneLine(item.nazevOrganizace.value_or(QString())) + QStringLiteral(" #CRLF#");
    }
    return verdict + QLatin1Char('#');
}
