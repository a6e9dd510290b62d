#include "dosbox/ScreenUtil.h"

#include <optional>

namespace {

// A whole text as a 32-bit integer: leading blanks, an optional sign and decimal digits, nothing
// after them.
std::optional<int> TryStrToInt(const QString &s)
{
    qsizetype i = 0;
    while (i < s.size() && s[i] == QLatin1Char(' '))
        ++i;
    const QString rest = s.mid(i);
    if (rest.isEmpty() || rest.front().isSpace() || rest.back().isSpace())
        return std::nullopt;
    bool ok = false;
    const int value = rest.toInt(&ok, 10);
    return ok ? std::optional<int>(value) : std::nullopt;
}

} // namespace

TResolution::TResolution(int AWidth, int AHeight, bool APreffered)
    : Width(AWidth), Height(AHeight), Preffered(APreffered)
{}

TResolution::TResolution(const QString &s)
{
    const qsizetype x = s.indexOf(QLatin1Char('x'));
    if (x < 0)
        return;
    const std::optional<int> w = TryStrToInt(s.left(x));
    const std::optional<int> h = TryStrToInt(s.mid(x + 1));
    if (w && h) {
        Width = *w;
        Height = *h;
    }
}

QString TResolution::ToString(bool sizeOnly) const
{
    const QString size = QString::number(Width) + QLatin1Char('x') + QString::number(Height);
    if (sizeOnly)
        return size;
    if (Custom)
        return QStringLiteral("uživatelský ") + size;
    if (Preffered)
        return size + QStringLiteral(" (optimální poměr)");
    return size;
}

bool TResolution::Equal(const TResolution *t) const
{
    return t && t->Width == Width && t->Height == Height;
}
