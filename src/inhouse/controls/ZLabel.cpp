/*
 * Picks a drawing path per caption: a caption with tag syntax is painted and measured by the tag
 * painter's ItemHtDraw and ItemHtRect, any other by QLabel itself. Caption, AutoSize and font
 * changes all end in AdjustBounds, which always asks layouts to re-query the size hints and, with
 * AutoSize, also resizes the label itself.
 */
#include "inhouse/controls/ZLabel.h"

#include "inhouse/controls/ZStdCtrl.h"
#include "inhouse/controls/uZTagPainter.h"

#include <QEvent>
#include <QPainter>

TZLabel::TZLabel(QWidget *AOwner) : QLabel(AOwner)
{
    // Untagged captions are never interpreted by QLabel as rich text.
    setTextFormat(Qt::PlainText);
    setStyle(ZControlStyle());
}

bool TZLabel::Tagged() const
{
    return ContHtmlSyntax(text());
}

void TZLabel::SetCaption(const QString &Value)
{
    QLabel::setText(Value);
    update();
    AdjustBounds();
}

void TZLabel::SetAutoSize(bool Value)
{
    if (FAutoSize == Value)
        return;
    FAutoSize = Value;
    AdjustBounds();
}

QSize TZLabel::TaggedSize() const
{
    TCanvas canvas(font(), palette());
    QRect measured;
    ItemHtRect(&canvas, contentsRect(), QStyle::State_None, text(), false, wordWrap(), measured);
    // Measured inside contentsRect, so the size includes the rectangle's offset: right and bottom
    // edges, not the bare text extent.
    return {measured.x() + measured.width(), measured.y() + measured.height()};
}

QSize TZLabel::sizeHint() const
{
    if (!Tagged())
        return QLabel::sizeHint();
    const QMargins m = contentsMargins();
    TCanvas canvas(font(), palette());
    QRect measured;
    // A zero width when not wrapping lets the painter lay the caption out on one line; when
    // wrapping the current content width is the limit.
    ItemHtRect(&canvas, QRect(0, 0, wordWrap() ? contentsRect().width() : 0, 0), QStyle::State_None, text(),
               false, wordWrap(), measured);
    return measured.size() + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize TZLabel::minimumSizeHint() const
{
    return Tagged() ? sizeHint() : QLabel::minimumSizeHint();
}

void TZLabel::AdjustBounds()
{
    updateGeometry();
    if (!FAutoSize)
        return;
    const QSize size = Tagged() ? TaggedSize() : QLabel::sizeHint();
    int left = x();
    // Right-aligned labels move left by the growth: x 100, width 80 and a new width of 50 give a
    // left edge of 130, keeping the right edge at 180.
    if (alignment().testFlag(Qt::AlignRight))
        left += width() - size.width();
    setGeometry(left, y(), size.width(), size.height());
}

void TZLabel::paintEvent(QPaintEvent *Event)
{
    if (!Tagged()) {
        QLabel::paintEvent(Event);
        return;
    }
    QPainter painter(this);
    TCanvas canvas(font(), palette(), &painter);
    canvas.FontColor = palette().color(foregroundRole());
    canvas.BrushColor = palette().color(backgroundRole());
    canvas.BrushClear = !autoFillBackground();
    ItemHtDraw(&canvas, contentsRect(), QStyle::State_None, text(), false, wordWrap());
}

void TZLabel::changeEvent(QEvent *Event)
{
    QLabel::changeEvent(Event);
    // A new font changes the measured caption size.
    if (Event->type() == QEvent::FontChange)
        AdjustBounds();
}
