#pragma once
// Drawing and measuring tagged texts (inhouse/uZTagText.h) with a QPainter and QFontMetrics.
#include "inhouse/uZTagText.h"

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QRect>
#include <QStyle>

class QPainter;

// A font with its colour and a brush, on a painter when drawing, or alone when only measuring.
class TCanvas : public TTagCanvas
{
public:
    // Measures with Font; draws on Painter when there is one. Desktop colour names resolve
    // through Palette.
    TCanvas(const QFont &AFont, const QPalette &APalette, QPainter *Painter = nullptr);

    QFont Font;
    QColor FontColor;
    QColor BrushColor;
    bool BrushClear = false; // a clear brush fills nothing
    QPalette Palette;

    void FillRect(const QRect &Rect);

    int TextWidth(const QString &Text) override;
    int LineHeight() override;
    void TextOut(int X, int Y, const QString &Text) override;
    void SetStyle(TTagFontStyle Style, bool On) override;
    void SetColorText(const QString &ColorText) override;
    void RestoreColor() override;

private:
    friend void ItemHtDrawEx(TCanvas *, const QRect &, QStyle::State, const QString &, bool, QString &, int &,
                             int &, bool, bool);
    QPainter *painter_;
    QColor restoreColor_;
};

// Walks Text on Canvas (may be null: then only PlainText is built). Rect's top-left is where
// drawing starts; its right edge (x + width) is the wrap limit when above 0. State: only
// QStyle::State_Selected is read. HideSel draws the item unselected: window background and text
// colour, and colour tags apply even to a selected item. Width: the widest right edge reached less
// Rect's left; Bottom: the top of the last line plus one line height (without a canvas, the top of
// the last line). CalcOnly measures without filling or drawing. The canvas font's style and colour
// are those of before the call afterwards.
void ItemHtDrawEx(TCanvas *Canvas, const QRect &Rect, QStyle::State State, const QString &Text, bool HideSel,
                  QString &PlainText, int &Width, int &Bottom, bool CalcOnly, bool WordWrap);
// Fills Rect with the brush and draws Text in it.
void ItemHtDraw(TCanvas *Canvas, const QRect &Rect, QStyle::State State, const QString &Text, bool HideSel,
                bool WordWrap);
// The rectangle Text covers when drawn in Rect: Rect's left and top, the measured width and, for
// a Rect at top 0, the text's height.
void ItemHtRect(TCanvas *Canvas, const QRect &Rect, QStyle::State State, const QString &Text, bool HideSel,
                bool WordWrap, QRect &TextRect);
