/*
 * Turns colour texts into TColor values and TColor values into QColors. StringToColor looks a text
 * up in a table of names before it tries to read a number, and ColorToQColor sends desktop colours
 * through SystemQColor to a palette role and splits any other value into its red, green and blue
 * bytes. Both functions share the name table and the SystemColor marker in the top byte.
 */
#include "inhouse/controls/uZColors.h"

#include <array>

namespace {

struct NamedColor
{
    const char *name;
    std::uint32_t value;
};

// The top-byte marker of a desktop colour; the low byte holds the desktop colour's index, which
// ColorToQColor hands to SystemQColor.
constexpr std::uint32_t SystemColor = 0x80000000U;

// Names compare without regard to case.
constexpr std::array<NamedColor, 52> ColorNames{{
    {"clBlack", 0x000000},
    {"clMaroon", 0x000080},
    {"clGreen", 0x008000},
    {"clOlive", 0x008080},
    {"clNavy", 0x800000},
    {"clPurple", 0x800080},
    {"clTeal", 0x808000},
    {"clGray", 0x808080},
    {"clSilver", 0xC0C0C0},
    {"clRed", 0x0000FF},
    {"clLime", 0x00FF00},
    {"clYellow", 0x00FFFF},
    {"clBlue", 0xFF0000},
    {"clFuchsia", 0xFF00FF},
    {"clAqua", 0xFFFF00},
    {"clWhite", 0xFFFFFF},
    {"clMoneyGreen", 0xC0DCC0},
    {"clSkyBlue", 0xF0CAA6},
    {"clCream", 0xF0FBFF},
    {"clMedGray", 0xA4A0A0},
    {"clNone", 0x1FFFFFFF},
    {"clDefault", 0x20000000},
    {"clScrollBar", SystemColor + 0},
    {"clBackground", SystemColor + 1},
    {"clActiveCaption", SystemColor + 2},
    {"clInactiveCaption", SystemColor + 3},
    {"clMenu", SystemColor + 4},
    {"clWindow", SystemColor + 5},
    {"clWindowFrame", SystemColor + 6},
    {"clMenuText", SystemColor + 7},
    {"clWindowText", SystemColor + 8},
    {"clCaptionText", SystemColor + 9},
    {"clActiveBorder", SystemColor + 10},
    {"clInactiveBorder", SystemColor + 11},
    {"clAppWorkSpace", SystemColor + 12},
    {"clHighlight", SystemColor + 13},
    {"clHighlightText", SystemColor + 14},
    {"clBtnFace", SystemColor + 15},
    {"clBtnShadow", SystemColor + 16},
    {"clGrayText", SystemColor + 17},
    {"clBtnText", SystemColor + 18},
    {"clInactiveCaptionText", SystemColor + 19},
    {"clBtnHighlight", SystemColor + 20},
    {"cl3DDkShadow", SystemColor + 21},
    {"cl3DLight", SystemColor + 22},
    {"clInfoText", SystemColor + 23},
    {"clInfoBk", SystemColor + 24},
    {"clHotLight", SystemColor + 26},
    {"clGradientActiveCaption", SystemColor + 27},
    {"clGradientInactiveCaption", SystemColor + 28},
    {"clMenuHighlight", SystemColor + 29},
    {"clMenuBar", SystemColor + 30},
}};

// The palette colour that stands for desktop colour n.
QColor SystemQColor(std::uint32_t Index, const QPalette &Palette)
{
    // Several desktop colours share one palette role, and any index without a case of its own,
    // including 25 and anything above 30, falls to the button colour. Every role is read from the
    // Active group, except grey text, which uses the Disabled text colour.
    switch (Index) {
    case 5:  // window
    case 4:  // menu
    case 30: // menu bar
        return Palette.color(QPalette::Active, QPalette::Base);
    case 8: // window text
    case 7: // menu text
    case 9: // caption text
        return Palette.color(QPalette::Active, QPalette::Text);
    case 13: // highlight
    case 29: // menu highlight
    case 2:  // active caption
    case 27:
        return Palette.color(QPalette::Active, QPalette::Highlight);
    case 14: // highlight text
        return Palette.color(QPalette::Active, QPalette::HighlightedText);
    case 17: // grey text
    case 19: // inactive caption text
        return Palette.color(QPalette::Disabled, QPalette::Text);
    case 18: // button text
        return Palette.color(QPalette::Active, QPalette::ButtonText);
    case 16: // button shadow
        return Palette.color(QPalette::Active, QPalette::Mid);
    case 20: // button highlight
        return Palette.color(QPalette::Active, QPalette::Light);
    case 21: // 3D dark shadow
    case 6:  // window frame
        return Palette.color(QPalette::Active, QPalette::Shadow);
    case 22: // 3D light
        return Palette.color(QPalette::Active, QPalette::Midlight);
    case 23: // info text
        return Palette.color(QPalette::Active, QPalette::ToolTipText);
    case 24: // info background
        return Palette.color(QPalette::Active, QPalette::ToolTipBase);
    case 26: // hot light
        return Palette.color(QPalette::Active, QPalette::Link);
    case 12: // application work space
    case 1:  // desktop background
        return Palette.color(QPalette::Active, QPalette::Dark);
    default: // button face, borders, scroll bar, inactive caption
        return Palette.color(QPalette::Active, QPalette::Button);
    }
}

} // namespace

bool StringToColor(const QString &Text, TColor &Color)
{
    // The search is linear and the first name that matches wins, so names are checked before any
    // number; a text such as "clRed" never reaches the number parsing.
    for (const NamedColor &named : ColorNames) {
        if (Text.compare(QLatin1StringView(named.name), Qt::CaseInsensitive) == 0) {
            Color = static_cast<TColor>(named.value);
            return true;
        }
    }
    // A "$" or "0x" prefix reads the rest as unsigned hexadecimal, so "$80000005" keeps its top
    // bit. Anything else is read as a signed decimal and then reinterpreted, so "-1" gives
    // 0xFFFFFFFF.
    bool ok = false;
    std::uint32_t value = 0;
    if (Text.startsWith(QLatin1Char('$')))
        value = Text.mid(1).toUInt(&ok, 16);
    else if (Text.startsWith(QLatin1StringView("0x"), Qt::CaseInsensitive))
        value = Text.mid(2).toUInt(&ok, 16);
    else
        value = static_cast<std::uint32_t>(Text.toInt(&ok, 10));
    // An empty text, or a bare "$" or "0x", fails to parse and returns false with Color untouched.
    if (!ok)
        return false;
    Color = static_cast<TColor>(value);
    return true;
}

QColor ColorToQColor(TColor Color, const QPalette &Palette)
{
    const auto value = static_cast<std::uint32_t>(Color);
    // clNone and clDefault are tested before the byte split, because their top bytes are not the
    // desktop marker and would otherwise be read as plain RGB.
    if (Color == clNone)
        return QColor(Qt::transparent);
    if (Color == clDefault)
        return Palette.color(QPalette::Active, QPalette::Text);
    // Only the low byte is used as the index, so 0x80000105 gives the same colour as 0x80000005.
    if ((value & 0xFF000000U) == SystemColor)
        return SystemQColor(value & 0xFFU, Palette);
    // The red channel is the low byte: 0x00336699 gives red 0x99, green 0x66 and blue 0x33. Any
    // top byte other than the desktop marker is ignored.
    return QColor(static_cast<int>(value & 0xFFU), static_cast<int>((value >> 8) & 0xFFU),
                  static_cast<int>((value >> 16) & 0xFFU));
}
