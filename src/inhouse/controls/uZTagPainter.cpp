#include "inhouse/controls/uZTagPainter.h"

#include "inhouse/controls/uZColors.h"

#include <QFontMetrics>
#include <QPainter>

TCanvas::TCanvas(const QFont &AFont, const QPalette &APalette, QPainter *Painter)
    : Font(AFont), FontColor(APalette.color(QPalette::Active, QPalette::Text)),
      BrushColor(APalette.color(QPalette::Active, QPalette::Base)), Palette(APalette), painter_(Painter),
      restoreColor_(FontColor)
{}

void TCanvas::FillRect(const QRect &Rect)
{
    if (painter_ != nullptr && !BrushClear)
        painter_->fillRect(Rect, BrushColor);
}

int TCanvas::TextWidth(const QString &Text)
{
    const QFontMetrics metrics =
        painter_ != nullptr ? QFontMetrics(Font, painter_->device()) : QFontMetrics(Font);
    return metrics.horizontalAdvance(Text);
}

int TCanvas::LineHeight()
{
    const QFontMetrics metrics =
        painter_ != nullptr ? QFontMetrics(Font, painter_->device()) : QFontMetrics(Font);
    return metrics.size(Qt::TextSingleLine, QStringLiteral("W")).height();
}

void TCanvas::TextOut(int X, int Y, const QString &Text)
{
    if (painter_ == nullptr)
        return;
    painter_->setFont(Font);
    painter_->setPen(FontColor);
    const QFontMetrics metrics(Font, painter_->device());
    painter_->drawText(X, Y + metrics.ascent(), Text);
}

void TCanvas::SetStyle(TTagFontStyle Style, bool On)
{
    switch (Style) {
    case TTagFontStyle::Bold:
        Font.setBold(On);
        break;
    case TTagFontStyle::Italic:
        Font.setItalic(On);
        break;
    case TTagFontStyle::Underline:
        Font.setUnderline(On);
        break;
    }
}

void TCanvas::SetColorText(const QString &ColorText)
{
    // "red" and "Navy" stand for clRed and clNavy; "$..." is a number.
    QString name = ColorText;
    if (!name.startsWith(QLatin1Char('$')) && !name.startsWith(QLatin1StringView("cl"), Qt::CaseInsensitive))
        name.prepend(QLatin1StringView("cl"));
    TColor color = clBlack;
    if (StringToColor(name, color))
        FontColor = ColorToQColor(color, Palette);
}

void TCanvas::RestoreColor()
{
    FontColor = restoreColor_;
}

void ItemHtDrawEx(TCanvas *Canvas, const QRect &Rect, QStyle::State State, const QString &Text, bool HideSel,
                  QString &PlainText, int &Width, int &Bottom, bool CalcOnly, bool WordWrap)
{
    PlainText.clear();
    const TTagArea area{Rect.left(), Rect.top(), Rect.x() + Rect.width()};
    if (Canvas == nullptr) {
        const TTagWalkResult walk = WalkTaggedText(nullptr, area, Text, false, CalcOnly, WordWrap);
        PlainText = walk.PlainText;
        Width = walk.Width;
        Bottom = walk.Bottom;
        return;
    }
    const QFont savedFont = Canvas->Font;
    const QColor savedColor = Canvas->FontColor;
    const QColor savedRestore = Canvas->restoreColor_;
    if (HideSel) {
        Canvas->BrushColor = ColorToQColor(clWindow, Canvas->Palette);
        Canvas->FontColor = ColorToQColor(clWindowText, Canvas->Palette);
    }
    // "</c>" returns to the colour the item's text starts with: with HideSel, the window text
    // colour rather than a selection colour that would vanish on the window background.
    Canvas->restoreColor_ = Canvas->FontColor;
    struct Restore
    {
        TCanvas *canvas;
        const QFont &font;
        const QColor &color;
        const QColor &restore;
        ~Restore()
        {
            canvas->Font.setBold(font.bold());
            canvas->Font.setItalic(font.italic());
            canvas->Font.setUnderline(font.underline());
            canvas->FontColor = color;
            canvas->restoreColor_ = restore;
        }
    } restore{Canvas, savedFont, savedColor, savedRestore};
    if (!CalcOnly)
        Canvas->FillRect(Rect);
    const bool applyColors = HideSel || !State.testFlag(QStyle::State_Selected);
    const TTagWalkResult walk =
        WalkTaggedText(Canvas, TTagArea{Rect.left(), Rect.top(), Rect.x() + Rect.width()}, Text, applyColors,
                       CalcOnly, WordWrap);
    PlainText = walk.PlainText;
    Width = walk.Width;
    Bottom = walk.Bottom;
}

void ItemHtDraw(TCanvas *Canvas, const QRect &Rect, QStyle::State State, const QString &Text, bool HideSel,
                bool WordWrap)
{
    QString plain;
    int width = 0;
    int bottom = 0;
    ItemHtDrawEx(Canvas, Rect, State, Text, HideSel, plain, width, bottom, false, WordWrap);
}

void ItemHtRect(TCanvas *Canvas, const QRect &Rect, QStyle::State State, const QString &Text, bool HideSel,
                bool WordWrap, QRect &TextRect)
{
    QString plain;
    int width = 0;
    int bottom = 0;
    ItemHtDrawEx(Canvas, Rect, State, Text, HideSel, plain, width, bottom, true, WordWrap);
    TextRect = QRect(Rect.left(), Rect.top(), width, bottom);
}
