// The tag label: tagged captions painted and measured by the tag painter.
#include "inhouse/controls/ZLabel.h"
#include "inhouse/controls/uZTagPainter.h"

#include <QFontMetrics>
#include <QImage>

#include "support/printto.h"

#include <gtest/gtest.h>

namespace {

// A fixed family and a pixel size keep the expected widths, worked out here with QFontMetrics,
// equal to what the label measures, since a pixel size does not change with the screen's DPI.
QFont TestFont()
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(16);
    return font;
}

// Counts pixels of one kind. With Red set, it counts strongly red pixels (red above 150, green and
// blue below 80). Otherwise it counts dark pixels (lightness below 100), which is ordinary black
// text. The paint test calls it both ways to show that the styled run and the plain run each left
// ink.
int Ink(const QImage &Image, bool Red)
{
    int n = 0;
    for (int y = 0; y < Image.height(); ++y) {
        for (int x = 0; x < Image.width(); ++x) {
            const QColor c = Image.pixelColor(x, y);
            n += (Red ? c.red() > 150 && c.green() < 80 && c.blue() < 80 : c.lightness() < 100) ? 1 : 0;
        }
    }
    return n;
}

TEST(ZLabel, TaggedCaptionIsMeasuredByThePainter)
{
    TZLabel label;
    label.setFont(TestFont());
    label.SetCaption(QStringLiteral("a <b>tučně</b> b"));
    QFont bold = TestFont();
    bold.setBold(true);
    const QFontMetrics plain(TestFont());
    // The expected width is the sum of three runs measured one by one, the middle one in bold. The
    // label must therefore measure tag by tag, not the raw string with its tags, and not the whole
    // string in one font.
    EXPECT_EQ(label.width(), plain.horizontalAdvance(QStringLiteral("a ")) +
                                 QFontMetrics(bold).horizontalAdvance(QStringLiteral("tučně")) +
                                 plain.horizontalAdvance(QStringLiteral(" b")));
    EXPECT_EQ(label.height(), plain.height());
    EXPECT_EQ(label.sizeHint(), label.size());
    // Bold is wider than the same text plain.
    TZLabel untagged;
    untagged.setFont(TestFont());
    untagged.SetCaption(QStringLiteral("a tučně b"));
    // Comparing with the plain width of the same words without tags shows that the bold run added
    // width.
    EXPECT_GT(label.width(), plain.horizontalAdvance(QStringLiteral("a tučně b")));
    EXPECT_EQ(untagged.text(), QStringLiteral("a tučně b"));
}

TEST(ZLabel, TaggedCaptionIsPaintedWithItsStyles)
{
    TZLabel label;
    label.setFont(TestFont());
    // "MMMM" gives a wide run of ink, so each run leaves well over the 20 pixels that Ink must
    // count.
    label.SetCaption(QStringLiteral("<c:red>MMMM</c> MMMM"));
    const QImage image = label.grab().toImage();
    EXPECT_GT(Ink(image, true), 20);
    EXPECT_GT(Ink(image, false), 20);
}

TEST(ZLabel, UntaggedCaptionIsPlainTextNotRichText)
{
    TZLabel label;
    label.SetCaption(QStringLiteral("x </b> y"));
    EXPECT_EQ(label.text(), QStringLiteral("x </b> y"));
    EXPECT_EQ(label.textFormat(), Qt::PlainText);
    // With no tags the label keeps QLabel's own size hint, unchanged by the painter.
    EXPECT_EQ(label.size(), label.QLabel::sizeHint());
}

TEST(ZLabel, RightAlignedLabelKeepsItsRightEdge)
{
    TZLabel label;
    label.setFont(TestFont());
    label.setAlignment(Qt::AlignRight);
    label.SetCaption(QStringLiteral("<b>ab</b>"));
    // The move comes after the first caption, so the recorded right edge is 200 plus the short
    // width. The longer caption must then grow leftwards, which pulls x below 200.
    label.move(200, 10);
    const int right = label.x() + label.width();
    label.SetCaption(QStringLiteral("<b>abcdefgh</b>"));
    EXPECT_EQ(label.x() + label.width(), right);
    EXPECT_LT(label.x(), 200);
}

TEST(ZLabel, WithoutAutoSizeTheSizeStays)
{
    TZLabel label;
    label.SetAutoSize(false);
    label.resize(10, 10);
    label.SetCaption(QStringLiteral("<i>a long caption</i>"));
    EXPECT_EQ(label.size(), QSize(10, 10));
}

TEST(ZLabel, FontChangeResizes)
{
    TZLabel label;
    label.setFont(TestFont());
    label.SetCaption(QStringLiteral("<u>under</u>"));
    const int before = label.width();
    QFont bigger = TestFont();
    bigger.setPixelSize(32);
    label.setFont(bigger);
    EXPECT_GT(label.width(), before);
}

TEST(ZLabel, WordWrapWrapsATaggedCaption)
{
    TZLabel label;
    label.setFont(TestFont());
    label.setWordWrap(true);
    // This width fits only "jedna dva", so the six words need at least three lines. The height of
    // 10 is replaced by the height of the wrapped text.
    label.resize(QFontMetrics(TestFont()).horizontalAdvance(QStringLiteral("jedna dva")), 10);
    label.SetCaption(QStringLiteral("<b>jedna</b> dva tři čtyři pět šest"));
    EXPECT_GE(label.height(), 3 * QFontMetrics(TestFont()).height());
}

} // namespace
