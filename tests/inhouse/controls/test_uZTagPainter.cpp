// Tagged texts drawn with QPainter and measured with the font: checked on rendered images.
#include "inhouse/controls/uZColors.h"
#include "inhouse/controls/uZTagPainter.h"

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include "support/printto.h"

#include <gtest/gtest.h>

namespace {

QString S(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// Sized in pixels so glyph widths do not depend on the device resolution; the rendered and the
// measured checks both build their fonts from this one.
QFont TestFont()
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(16);
    return font;
}

// White base and black text keep InkOf's thresholds meaningful: every non-white pixel is ink, and
// untagged text counts as dark, never as red. Highlight matches the brush that the selection tests
// set.
QPalette TestPalette()
{
    QPalette palette;
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Text, Qt::black);
    palette.setColor(QPalette::Highlight, QColor(0, 0, 128));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    return palette;
}

// Extent and colour tally of the non-white pixels; left and right stay -1 while no such pixel has
// been found.
struct Ink
{
    int left = -1;
    int right = -1;
    int red = 0;  // pixels clearly red
    int dark = 0; // pixels clearly dark
};

// Where the drawn text's pixels are in an image painted on white.
Ink InkOf(const QImage &image)
{
    // Pixels between the two thresholds, such as the greys of anti-aliased edges, widen left and
    // right but count as neither red nor dark.
    Ink ink;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c == QColor(Qt::white))
                continue;
            // The left < 0 test catches the first hit; later rows are still compared, since a row
            // further down may reach further left.
            if (ink.left < 0 || x < ink.left)
                ink.left = x;
            ink.right = std::max(ink.right, x);
            if (c.red() > 150 && c.green() < 80 && c.blue() < 80)
                ++ink.red;
            if (c.red() < 80 && c.green() < 80 && c.blue() < 80)
                ++ink.dark;
        }
    }
    return ink;
}

// Paints Text into a fresh white 400 by 60 image through a canvas bound to a painter, so InkOf
// sees only what ItemHtDraw drew.
QImage Render(const QString &Text, QStyle::State State = QStyle::State_None, bool HideSel = false)
{
    QImage image(400, 60, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    TCanvas canvas(TestFont(), TestPalette(), &painter);
    ItemHtDraw(&canvas, QRect(0, 0, 400, 60), State, Text, HideSel, false);
    return image;
}

// Checked twice: on pixels, the bold ink spans more columns; by measurement, the rect is wider.
// The measured bold uses an upper-case tag with no closing tag, so both of those are accepted too.
TEST(TagPainter, BoldRunIsWiderAsDrawnAndAsMeasured)
{
    const Ink plain = InkOf(Render(S("WWWWWWWW")));
    const Ink bold = InkOf(Render(S("<b>WWWWWWWW</b>")));
    ASSERT_GE(plain.right, 0);
    EXPECT_GT(bold.right - bold.left, plain.right - plain.left);

    TCanvas canvas(TestFont(), TestPalette());
    QRect plainRect;
    QRect boldRect;
    ItemHtRect(&canvas, QRect(0, 0, 0, 0), QStyle::State_None, S("WWWWWWWW"), false, false, plainRect);
    ItemHtRect(&canvas, QRect(0, 0, 0, 0), QStyle::State_None, S("<B>WWWWWWWW"), false, false, boldRect);
    EXPECT_GT(boldRect.width(), plainRect.width());
}

// Pieces are measured each in its own font and simply added, plain "ab", bold "cd", plain "ef",
// with nothing between them. The rect starts at the area's corner and is one plain line high.
TEST(TagPainter, OneLineIsMeasuredAsItsPiecesInTheirStyles)
{
    TCanvas canvas(TestFont(), TestPalette());
    QRect rect;
    ItemHtRect(&canvas, QRect(0, 0, 0, 0), QStyle::State_None, S("ab<b>cd</b>ef"), false, false, rect);
    QFont bold = TestFont();
    bold.setBold(true);
    const QFontMetrics plain(TestFont());
    EXPECT_EQ(rect.topLeft(), QPoint(0, 0));
    EXPECT_EQ(rect.width(), plain.horizontalAdvance(S("ab")) + QFontMetrics(bold).horizontalAdvance(S("cd")) +
                                plain.horizontalAdvance(S("ef")));
    EXPECT_EQ(rect.height(), plain.height());
}

// Each colour spelling must leave red ink: a name, a $ hex value, and a cl name in an upper-case
// tag. $0000FF is red because the low byte holds red. An unknown name keeps the text, in black.
TEST(TagPainter, ColouredRunHasItsColour)
{
    EXPECT_EQ(InkOf(Render(S("MMMM"))).red, 0);
    EXPECT_GT(InkOf(Render(S("<c:red>MMMM</c>"))).red, 20);
    EXPECT_GT(InkOf(Render(S("<c:$0000FF>MMMM"))).red, 20);
    EXPECT_GT(InkOf(Render(S("<C:clRed>MMMM"))).red, 20);
    const Ink unknown = InkOf(Render(S("<c:nosuchcolour>MMMM</c>")));
    EXPECT_EQ(unknown.red, 0);
    EXPECT_GT(unknown.dark, 20);
    // Two of the eight letters are red and six are not, which is why dark must exceed red.
    const Ink back = InkOf(Render(S("<c:red>MM</c>MMMMMM")));
    EXPECT_GT(back.dark, back.red); // the end tag returns to black
}

TEST(TagPainter, SelectedItemKeepsSelectionColoursUnlessHideSel)
{
    // A selected item is drawn in the colour the canvas has (the selection's); colour tags are
    // skipped. With HideSel the item is drawn as unselected and its colour tags apply.
    QImage image(200, 30, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        TCanvas canvas(TestFont(), TestPalette(), &painter);
        canvas.BrushColor = QColor(0, 0, 128);
        canvas.FontColor = Qt::white;
        ItemHtDraw(&canvas, QRect(0, 0, 200, 30), QStyle::State_Selected, S("<c:red>MMMM"), false, false);
    }
    // Counts pixels strong in red and weak in green; any would mean the colour tag was applied
    // despite the selection.
    int red = 0;
    for (int x = 0; x < image.width(); ++x) {
        for (int y = 0; y < image.height(); ++y) {
            const QColor c = image.pixelColor(x, y);
            red += c.red() > 150 && c.green() < 80 ? 1 : 0;
        }
    }
    EXPECT_EQ(red, 0);
    // A corner far from the glyphs shows the brush colour, so the whole rect was filled as a
    // selected item.
    EXPECT_EQ(image.pixelColor(199, 29), QColor(0, 0, 128));
    // The same text with HideSel is drawn as unselected on white, so its red now shows.
    EXPECT_GT(InkOf(Render(S("<c:red>MMMM"), QStyle::State_Selected, true)).red, 20);
}

TEST(TagPainter, ColourEndTagOfAnUnselectedDrawnItemReturnsToTheWindowText)
{
    // A selected item drawn as unselected: after "</c>" the text is the window text colour, not
    // the selection's text colour, which would not show on the window background.
    QImage image(300, 30, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        TCanvas canvas(TestFont(), TestPalette(), &painter);
        canvas.BrushColor = QColor(0, 0, 128);
        canvas.FontColor = Qt::white;
        ItemHtDraw(&canvas, QRect(0, 0, 300, 30), QStyle::State_Selected, S("<c:red>M</c>MMMMMM"), true,
                   false);
        EXPECT_EQ(canvas.FontColor, QColor(Qt::white)); // the caller's colour afterwards
    }
    // The six letters after the end tag give the dark ink, and the single red M gives the red ink.
    const Ink ink = InkOf(image);
    EXPECT_GT(ink.dark, 20);
    EXPECT_GT(ink.red, 5);
}

// Tags change the canvas font and colour only while the text is walked. Afterwards bold and
// underline are off, the caller's italic stays, and the colour is dark green again, even with
// every tag left unclosed.
TEST(TagPainter, CanvasFontAndColourAreKeptAcrossCalls)
{
    TCanvas canvas(TestFont(), TestPalette());
    canvas.FontColor = Qt::darkGreen;
    canvas.Font.setItalic(true);
    QRect rect;
    ItemHtRect(&canvas, QRect(0, 0, 0, 0), QStyle::State_None, S("<b><i><u><c:red>x"), true, false, rect);
    EXPECT_FALSE(canvas.Font.bold());
    EXPECT_TRUE(canvas.Font.italic());
    EXPECT_FALSE(canvas.Font.underline());
    EXPECT_EQ(canvas.FontColor, QColor(Qt::darkGreen));
}

// The limit fits only the first three of the ten words, so wrapped text needs at least three
// lines; unwrapped, it is one line high whatever the limit.
TEST(TagPainter, WrapsWithinTheRightEdge)
{
    TCanvas canvas(TestFont(), TestPalette());
    const QFontMetrics metrics(TestFont());
    const QString text = S("jedna dva tři čtyři pět šest sedm osm devět deset");
    const int limit = metrics.horizontalAdvance(S("jedna dva tři"));
    QRect rect;
    ItemHtRect(&canvas, QRect(0, 0, limit, 0), QStyle::State_None, text, false, true, rect);
    EXPECT_LE(rect.width(), limit);
    EXPECT_GE(rect.height(), 3 * metrics.height());
    ItemHtRect(&canvas, QRect(0, 0, limit, 0), QStyle::State_None, text, false, false, rect);
    EXPECT_EQ(rect.height(), metrics.height());
}

// Accepted spellings are cl names in any letter case, $ followed by hex, decimal (a negative
// number is read as its 32-bit pattern), and 0x hex. A bare "red", which colour tags accept, is
// rejected here, and a failed parse leaves the output at its old value, 7.
TEST(Colors, StringToColor)
{
    const std::pair<const char *, std::uint32_t> known[] = {
        {"clRed", 0x0000FF},         {"CLNAVY", 0x800000},
        {"clMoneyGreen", 0xC0DCC0},  {"clSkyBlue", 0xF0CAA6},
        {"clCream", 0xF0FBFF},       {"clMedGray", 0xA4A0A0},
        {"clNone", 0x1FFFFFFF},      {"clDefault", 0x20000000},
        {"clWindow", 0x80000005},    {"clBtnFace", 0x8000000F},
        {"$00C1FFFF", 0x00C1FFFF},   {"255", 255},
        {"-2147483643", 0x80000005}, {"0x10", 16},
    };
    for (const auto &[text, value] : known) {
        TColor color = 0;
        EXPECT_TRUE(StringToColor(S(text), color)) << text;
        EXPECT_EQ(static_cast<std::uint32_t>(color), value) << text;
    }
    for (const char *text : {"red", "clNoSuch", "", "$", "12x"}) {
        TColor color = 7;
        EXPECT_FALSE(StringToColor(S(text), color)) << text;
        EXPECT_EQ(color, 7) << text;
    }
}

// ColorToQColor reads the low byte as red: 0x00C1FFFF gives red FF, green FF and blue C1. clWindow
// and clBtnFace resolve through the palette's Base and Button, and clNone becomes fully
// transparent.
TEST(Colors, BlueGreenRedOrderAndDesktopColours)
{
    QPalette palette;
    palette.setColor(QPalette::Base, QColor(1, 2, 3));
    palette.setColor(QPalette::Button, QColor(4, 5, 6));
    EXPECT_EQ(ColorToQColor(0x00C1FFFF, palette), QColor(0xFF, 0xFF, 0xC1));
    EXPECT_EQ(ColorToQColor(clWindow, palette), QColor(1, 2, 3));
    EXPECT_EQ(ColorToQColor(clBtnFace, palette), QColor(4, 5, 6));
    EXPECT_EQ(ColorToQColor(clNone, palette).alpha(), 0);
}

} // namespace
