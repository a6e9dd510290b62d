/*
 * Stores request lines as one text plus start and length spans, built from a decoded text or from
 * a list, and finds KEY=VALUE lines by key without regard to case. GetParametr tries the key
 * first, then a whole line at Index, then the default, and then substitutes {APPDIR} and trims.
 */
#include "request/TessvarUtils.h"

#include "inhouse/uZStrUtils.h"
#include "inhouse/uZUtils.h"

TStringList::TStringList(const QStringList &lines)
{
    // The characters are summed first so that text_ is allocated once.
    qsizetype size = 0;
    for (const QString &line : lines)
        size += line.size();
    text_.reserve(size);
    spans_.reserve(static_cast<std::size_t>(lines.size()));
    for (const QString &line : lines)
        Add(line);
}

TStringList TStringList::FromText(QString Text)
{
    TStringList list;
    const QChar *const data = Text.constData();
    const qsizetype n = Text.size();
    const auto lineEnd = [](QChar c) { return c == QLatin1Char('\r') || c == QLatin1Char('\n'); };
    // Counted first, so that the spans take their room once.
    std::size_t lines = 0;
    for (qsizetype i = 0; i < n; ++i) {
        // An LF right after a CR closes the same line and is not counted: "a\r\nb\n" counts 2
        // ends. The extra reserved span is for a last line without an end.
        if (lineEnd(data[i]) && !(data[i] == QLatin1Char('\n') && i > 0 && data[i - 1] == QLatin1Char('\r')))
            ++lines;
    }
    list.spans_.reserve(lines + 1);
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        if (!lineEnd(data[i]))
            continue;
        list.spans_.push_back({start, i - start});
        if (data[i] == QLatin1Char('\r') && i + 1 < n && data[i + 1] == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    // Trace "a\n\nb": the spans are {0,1}, {2,0} and {3,1}, so the blank middle line is kept. An
    // empty text gives no lines.
    if (start < n)
        list.spans_.push_back({start, n - start});
    list.text_ = std::move(Text);
    return list;
}

QStringList TStringList::Lines() const
{
    QStringList lines;
    lines.reserve(Count());
    for (int i = 0; i < Count(); ++i)
        lines.append(Line(i).toString());
    return lines;
}

void TStringList::Add(QStringView line)
{
    spans_.push_back({text_.size(), line.size()});
    text_.append(line);
}

void TStringList::Clear()
{
    text_.clear();
    spans_.clear();
}

int TStringList::IndexOfName(const QString &Name) const
{
    for (int i = 0; i < Count(); ++i) {
        const QStringView line = Line(i);
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Lines without '=' are skipped; a line "=x" has an empty key.
        if (eq >= 0 && line.left(eq).compare(Name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QString TStringList::NameOf(QStringView line)
{
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    return eq < 0 ? QString() : line.left(eq).toString();
}

QString TStringList::ValueOf(QStringView line)
{
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    // Only the first '=' splits: "A=b=c" gives the value "b=c".
    return eq < 0 ? QString() : line.mid(eq + 1).toString();
}

QString TStringList::Values(const QString &Name) const
{
    const int i = IndexOfName(Name);
    return i < 0 ? QString() : ValueOf(Line(i));
}

QString GetParametr(const TStringList &List, const QString &Name, int Index, const QString &Default)
{
    QString result = Default;
    const int line = List.IndexOfName(Name);
    if (line >= 0)
        result = TStringList::ValueOf(List.Line(line));
    else if (SEmpty(result) && Index > 0 && List.Count() >= Index + 1)
        result = List[Index];
    const QString dir = NormalDir(List.AppDir());
    // The "{APPDIR}/" form goes first, so the slash written after the token is replaced with it
    // instead of following dir. A Default passes through this substitution and the trimming as
    // well.
    result = SStrTran(result, QStringLiteral("{APPDIR}/"), dir);
    result = SStrTran(result, QStringLiteral("{APPDIR}"), dir);
    return STrim(result);
}

QString Param(const TStringList &List, const char *Key, int Index)
{
    return GetParametr(List, QLatin1String(Key), Index);
}

bool Flag(const TStringList &List, const char *Key)
{
    // Any value that is not blank after trimming sets the flag, so "0" or "NE" count as set.
    return !Param(List, Key).isEmpty();
}

bool IsBooleanStrTrue(const QString &S, bool Default)
{
    if (SEmpty(S))
        return Default;
    const QString u = SUpper(S);
    // Anything other than these four, such as "NE" or "0", is false.
    return u == QStringLiteral("ANO") || u == QStringLiteral("A") || u == QStringLiteral("1") ||
           u == QStringLiteral("TRUE");
}
