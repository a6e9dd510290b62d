// The tag walk: plain text, measuring and wrapping, on a canvas with fixed character widths.
#include "inhouse/uZTagText.h"

#include <QStringList>

#include "support/printto.h"

#include <gtest/gtest.h>

namespace {

QString S(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// Every character is 10 wide (12 in bold); a line is 20 high (24 in bold). Records what is drawn
// and what the tags switch.
class GridCanvas : public TTagCanvas
{
public:
    QStringList log;
    bool bold = false;

    // Widths and heights follow the bold flag that SetStyle sets, so the expected numbers show
    // which font was active when each piece was measured.
    int TextWidth(const QString &Text) override { return static_cast<int>(Text.size()) * (bold ? 12 : 10); }
    int LineHeight() override { return bold ? 24 : 20; }
    void TextOut(int X, int Y, const QString &Text) override
    {
        log << QStringLiteral("%1,%2:%3").arg(X).arg(Y).arg(Text);
    }
    // The log prints the style's numeric value; Bold appears as style0 in the expected logs.
    void SetStyle(TTagFontStyle Style, bool On) override
    {
        if (Style == TTagFontStyle::Bold)
            bold = On;
        log << QStringLiteral("style%1%2").arg(static_cast<int>(Style)).arg(On ? '+' : '-');
    }
    void SetColorText(const QString &ColorText) override { log << QStringLiteral("color:") + ColorText; }
    void RestoreColor() override { log << QStringLiteral("color/"); }
};

struct PlainCase
{
    const char *text;
    const char *plain;
};

// Only b, i, u and c tags in either case, their closing forms and CR LF pairs are removed. Unknown
// tags like <br>, a lone '<' and a lone CR or LF stay as text. A <c: tag without '>' swallows the
// rest of the text.
TEST(TagText, PlainTextDropsTagsAndLineBreaksOnly)
{
    const PlainCase cases[] = {
        {"<b>Bold</b> and <c:red>red</c>", "Bold and red"},
        {"a<br>b", "a<br>b"},
        {"x < y", "x < y"},
        {"<x>y</x>", "<x>y</x>"},
        {"line1\r\nline2", "line1line2"},
        {"cr\ronly lf\nonly", "cr\ronly lf\nonly"},
        {"<C:clBlue>x", "x"},
        {"<c:$FF0000>x", "x"},
        {"<B>up</B><I>i</I><U>u</U></C>", "upiu"},
        {"<c:nosuchcolour>x</c>", "x"},
        {"<c:>x", "x"},
        {"<c:red and the rest", ""},
        {"a<", "a<"},
        {"<b", "<b"},
        {"\r\n", ""},
        {"Příliš <i>žluťoučký</i>", "Příliš žluťoučký"},
    };
    for (const PlainCase &c : cases)
        EXPECT_EQ(ItemHtPlain(S(c.text)), S(c.plain)) << c.text;
}

// A '<' followed by b, i or u in either case counts even with no closing '>', as "<Bogus" shows.
// 'c' counts only with the colon, and closing tags alone do not count.
TEST(TagText, QuickTestForTags)
{
    const std::pair<const char *, bool> cases[] = {
        {"plain text", false}, {"<b>x", true}, {"a<Bc", true},    {"<Bogus", true},   {"</b>", false},
        {"<i", true},          {"<u>", true},  {"<c:red>", true}, {"<c red>", false}, {"x < y", false},
    };
    for (const auto &[text, tagged] : cases)
        EXPECT_EQ(ContHtmlSyntax(S(text)), tagged) << text;
}

// right is the area's right edge, and 0 turns wrapping off even with wordWrap; width is the widest
// line and bottom the y below the last line.
struct WalkCase
{
    const char *name;
    const char *text;
    int right;
    bool wordWrap;
    const char *log; // drawn pieces and switches, joined by " | "
    int width;
    int bottom;
};

class TagWalk : public ::testing::TestWithParam<WalkCase>
{
};

TEST_P(TagWalk, DrawsAndMeasures)
{
    const WalkCase &c = GetParam();
    GridCanvas canvas;
    // The fourth argument true lets colour tags act, and the fifth false draws as well as
    // measures; the two tests after the cases flip them.
    const TTagWalkResult r =
        WalkTaggedText(&canvas, TTagArea{0, 0, c.right}, S(c.text), true, false, c.wordWrap);
    EXPECT_EQ(canvas.log.join(QStringLiteral(" | ")), S(c.log));
    EXPECT_EQ(r.Width, c.width);
    EXPECT_EQ(r.Bottom, c.bottom);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TagWalk,
    ::testing::Values(
        WalkCase{"one line", "abc", -1, false, "0,0:abc", 30, 20},
        WalkCase{"bold piece measured bold", "<b>ab</b>cd", -1, false, "style0+ | 0,0:ab | style0- | 24,0:cd",
                 44, 20},
        WalkCase{"CR LF starts a line", "line1\r\nline2", -1, false, "0,0:line1 | 0,20:line2", 50, 40},
        WalkCase{"line height of the font at the time", "<b>a\r\nb", -1, false, "style0+ | 0,0:a | 0,24:b",
                 12, 48},
        WalkCase{"wraps at the last blank that fits", "aaa bbb ccc ddd", 100, true,
                 "0,0:aaa bbb | 0,20:ccc ddd", 70, 40},
        WalkCase{"no wrapping without WordWrap", "aaa bbb ccc ddd", 100, false, "0,0:aaa bbb ccc ddd", 150,
                 20},
        WalkCase{"no wrapping without a right edge", "aaa bbb ccc ddd", 0, true, "0,0:aaa bbb ccc ddd", 150,
                 20},
        WalkCase{"a word wider than the line overflows", "abcdefghijklmn xy", 100, true,
                 "0,0:abcdefghijklmn | 0,20:xy", 140, 40},
        WalkCase{"a long word alone stays whole", "abcdefghijklmn", 100, true, "0,0:abcdefghijklmn", 140, 20},
        WalkCase{"after a blank the next piece moves whole", "aaaa <b>bbbbbbbb", 100, true,
                 "0,0:aaaa  | style0+ | 0,24:bbbbbbbb", 96, 48},
        WalkCase{"blanks at the end of the rest are dropped", "aaa bbbbbbbbb   ", 100, true,
                 "0,0:aaa | 0,20:bbbbbbbbb", 90, 40},
        WalkCase{"colour tags", "<c:red>r</c>k<c:>z", -1, false,
                 "color:red | 0,0:r | color/ | 10,0:k | 20,0:z", 30, 20},
        WalkCase{"an unclosed colour tag takes the rest", "a<c:blue x", -1, false, "0,0:a | color:blue x", 10,
                 20},
        WalkCase{"unknown tags are text", "<br>x", -1, false, "0,0:<br>x", 50, 20}));

// With the fourth argument false, <c:red> leaves no trace in the log while bold still switches,
// and the end still gives one restore call.
TEST(TagText, SelectedItemSkipsColourTagsOnly)
{
    GridCanvas canvas;
    (void)WalkTaggedText(&canvas, TTagArea{}, S("<c:red><b>x</b></c>"), false, false, false);
    EXPECT_EQ(canvas.log.join(QStringLiteral(" | ")), S("style0+ | 0,0:x | style0- | color/"));
}

// Measuring makes no canvas calls at all yet still uses the canvas widths: "ab" is 20 wide, and
// two lines of 20 below top 7 give bottom 47. PlainText drops tags and line breaks.
TEST(TagText, MeasuringDrawsNothingAndStartsAtTheArea)
{
    GridCanvas canvas;
    const TTagWalkResult r = WalkTaggedText(&canvas, TTagArea{5, 7, -1}, S("ab\r\nc"), true, true, false);
    EXPECT_TRUE(canvas.log.isEmpty());
    EXPECT_EQ(r.Width, 20);
    EXPECT_EQ(r.Bottom, 7 + 40);
    EXPECT_EQ(r.PlainText, S("abc"));
}

// With no canvas, lines have no width or height: width stays 0 and every line, the last included,
// starts at the area top, 3. PlainText is still built.
TEST(TagText, WithoutCanvasBottomIsTheLastLinesTop)
{
    const TTagWalkResult r = WalkTaggedText(nullptr, TTagArea{0, 3, 10}, S("aa\r\nbb"), true, false, true);
    EXPECT_EQ(r.PlainText, S("aabb"));
    EXPECT_EQ(r.Width, 0);
    EXPECT_EQ(r.Bottom, 3);
}

} // namespace
