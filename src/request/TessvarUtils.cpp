#include "request/TessvarUtils.h"

#include "inhouse/uZStrUtils.h"
#include "inhouse/uZUtils.h"

QString AppDir;

int TStringList::IndexOfName(const QString &Name) const
{
    for (int i = 0; i < Count(); ++i) {
        const qsizetype eq = lines_[i].indexOf(QLatin1Char('='));
        if (eq >= 0 && QStringView(lines_[i]).left(eq).compare(Name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QString TStringList::NameOf(const QString &line)
{
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    return eq < 0 ? QString() : line.left(eq);
}

QString TStringList::ValueOf(const QString &line)
{
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    return eq < 0 ? QString() : line.mid(eq + 1);
}

QString TStringList::Values(const QString &Name) const
{
    const int i = IndexOfName(Name);
    return i < 0 ? QString() : ValueOf(lines_[i]);
}

QString GetParametr(const TStringList &List, const QString &Name, int Index, const QString &Default)
{
    QString result = Default;
    const int line = List.IndexOfName(Name);
    if (line >= 0)
        result = TStringList::ValueOf(List[line]);
    else if (SEmpty(result) && Index > 0 && List.Count() >= Index + 1)
        result = List[Index];
    const QString dir = NormalDir(AppDir);
    result = SStrTran(result, QStringLiteral("{APPDIR}/"), dir);
    result = SStrTran(result, QStringLiteral("{APPDIR}"), dir);
    return STrim(result);
}

bool IsBooleanStrTrue(const QString &S, bool Default)
{
    if (SEmpty(S))
        return Default;
    const QString u = SUpper(S);
    return u == QStringLiteral("ANO") || u == QStringLiteral("A") || u == QStringLiteral("1") ||
           u == QStringLiteral("TRUE");
}
