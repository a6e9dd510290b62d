#pragma once
// Colour values as the forms and tagged texts write them: a 32-bit number 0x00BBGGRR (blue in
// the high byte), or 0x80000000 + n for the desktop's colour n (window, button face, ...), which
// takes the matching role of a Qt palette. StringToColor reads "$00C1FFFF", "0x...", a decimal
// number, or a name: the sixteen basic colours (clBlack .. clWhite), clMoneyGreen, clSkyBlue,
// clCream, clMedGray, clNone, clDefault and the desktop colours (clWindow, clBtnFace, ...).
#include <QColor>
#include <QPalette>
#include <QString>

#include <cstdint>

using TColor = std::int32_t;

inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clSilver = 0xC0C0C0;
inline constexpr TColor clYellow = 0x00FFFF;
inline constexpr TColor clNone = 0x1FFFFFFF;
inline constexpr TColor clDefault = 0x20000000;
inline constexpr TColor clWindow = static_cast<TColor>(0x80000005U);
inline constexpr TColor clWindowText = static_cast<TColor>(0x80000008U);
inline constexpr TColor clHighlight = static_cast<TColor>(0x8000000DU);
inline constexpr TColor clHighlightText = static_cast<TColor>(0x8000000EU);
inline constexpr TColor clBtnFace = static_cast<TColor>(0x8000000FU);

// The colour a text names; false (Color unchanged) when it names none.
[[nodiscard]] bool StringToColor(const QString &Text, TColor &Color);
// The colour to paint with: desktop colours from Palette; clNone is transparent, clDefault the
// palette's text colour.
[[nodiscard]] QColor ColorToQColor(TColor Color, const QPalette &Palette);
