/*
 * Parses and formats window resolutions and picks the preset that suits the primary screen's work
 * area. TResolution reads "WIDTHxHEIGHT" text, FillResolutions lists fixed sizes with a Custom
 * entry last, and GetOptimalFormResolution sizes that Custom entry to the largest 16:10 area that
 * fits the work area without the frame height. It then returns a Preffered preset slightly smaller
 * than that area when one exists, else the Custom entry.
 */
#include "dosbox/ScreenUtil.h"

#include "platform/gui/windows.h"

#include <QGuiApplication>
#include <QScreen>

#include <cmath>
#include <optional>

namespace {

// A whole text as a 32-bit integer: leading blanks, an optional sign and decimal digits, nothing
// after them.
std::optional<int> TryStrToInt(const QString &s)
{
    qsizetype i = 0;
    // Only spaces are skipped at the front; any other leading whitespace, or any trailing
    // whitespace, rejects the text, which toInt alone would accept.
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
    // Splits at the first lowercase 'x': "1280x800" gives 1280 by 800, while "1280X800" leaves
    // Width and Height unchanged.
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
    // A null pointer gives false, and Preffered and Custom are not compared.
    return t && t->Width == Width && t->Height == Height;
}

std::vector<TResolution> FillResolutions()
{
    std::vector<TResolution> list = {
        {1920, 1200, false}, {1920, 1080, false}, {1680, 1050, false}, {1600, 1200, false},
        {1600, 1000, true},  {1600, 900, false},  {1440, 900, true},   {1366, 768, false},
        {1360, 768, false},  {1280, 1024, false}, {1280, 960, false},  {1280, 800, true},
        {1280, 768, false},  {1280, 720, false},  {1152, 864, false},  {1152, 720, false},
        {1120, 700, true},   {1093, 614, false},  {1024, 768, false},  {1024, 640, true},
        {1024, 600, false},  {800, 600, false},   {800, 500, true},    {640, 480, false},
        {640, 400, true},
    };
    TResolution custom(640, 400, false);
    custom.Custom = true;
    // The Custom entry must stay last, because GetOptimalFormResolution overwrites list.back()
    // with the computed size.
    list.push_back(custom);
    return list;
}

TScreenArea CurrentScreenArea()
{
    TScreenArea area;
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        area.Screen = screen->geometry().size();
        area.WorkArea = screen->availableGeometry().size();
    }
    const QMargins frame = platform::windows::newWindowFrameExtents();
    area.FrameHeight = frame.top() + frame.bottom();
    return area;
}

int GetWorkAreawidth(const TScreenArea &Area)
{
    return Area.WorkArea.width();
}

int GetWorkAreaHeight(const TScreenArea &Area, bool WithoutCaption)
{
    return Area.WorkArea.height() - (WithoutCaption ? Area.FrameHeight : 0);
}

int RoundHalfEven(double Value)
{
    // In the default rounding mode std::nearbyint rounds halves to even: 62.5 gives 62 and 63.5
    // gives 64.
    return static_cast<int>(std::nearbyint(Value));
}

int SixteenTenthsHeight(int Width)
{
    // Example: a width of 1366 gives 85.375, rounded to 85, so the height is 850.
    return RoundHalfEven(Width * 10.0 / 16.0 / 10.0) * 10;
}

TResolution GetOptimalFormResolution(const TScreenArea &Area)
{
    std::vector<TResolution> list = FillResolutions();
    const int W = GetWorkAreawidth(Area);
    const int H = GetWorkAreaHeight(Area, true);
    int Height = H / 10 * 10;
    // Example: a work area of 1920x1040 with a frame height of 30 gives H 1010, Height 1010 and
    // Width round(161.6)*10 = 1620, which fits, so the loop does not run.
    int Width = RoundHalfEven(H * 16.0 / 10.0 / 10.0) * 10;
    // While the width does not fit it drops by 10, and the height follows at 10/16 of it, rounded
    // to a whole number but not to tens.
    while (Width > W) {
        Width -= 10;
        Height = RoundHalfEven(Width * 10.0 / 16.0);
    }
    TResolution &custom = list.back();
    custom.Width = Width;
    custom.Height = Height;
    // The first match in list order wins, and the Preffered presets come from largest to smallest.
    // In the example above 1600x1000 lies within 100 of 1620 and within 80 of 1010, so it is
    // returned.
    for (const TResolution &r : list)
        if (r.Preffered && !r.Custom && Width - 100 <= r.Width && r.Width <= Width &&
            Height - 80 <= r.Height && r.Height <= Height)
            return r;
    return custom;
}
