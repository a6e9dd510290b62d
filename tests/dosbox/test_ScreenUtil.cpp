// Window sizes: parsing dosbox.cfg's text, printing for the size list, comparing.
#include "dosbox/ScreenUtil.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

TEST(TResolution, ParsesWidthXHeightOrNothing)
{
    // A size parses only as number, lower-case x, number, each number with optional leading blanks
    // and a sign; anything else, or a number beyond 32 bits, gives 0 by 0 with neither mark set.
    const struct
    {
        const char *text;
        int width;
        int height;
    } cases[] = {
        {"1024x768", 1024, 768},
        {"800x600", 800, 600},
        {"+640x+400", 640, 400},
        {" 1024x 768", 1024, 768}, // blanks before a number are allowed
        {"-5x10", -5, 10},
        {"1024X768", 0, 0}, // only a lower-case x separates
        {"1024 x768", 0, 0},
        {"1024x768 ", 0, 0},
        {"1024x", 0, 0},
        {"x768", 0, 0},
        {"1024x768x2", 0, 0},
        {"0x10x20", 0, 0},
        {"original", 0, 0},
        {"abc", 0, 0},
        {"", 0, 0},
        {"1024x99999999999", 0, 0}, // beyond 32 bits: the whole size is refused
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const TResolution r(QString::fromUtf8(c.text));
        EXPECT_EQ(r.Width, c.width);
        EXPECT_EQ(r.Height, c.height);
        EXPECT_FALSE(r.Preffered);
        EXPECT_FALSE(r.Custom);
    }
}

TEST(TResolution, PrintsWithTheMarksOfTheSizeList)
{
    // Custom is set by hand since the constructor takes only the preferred flag.
    TResolution custom(640, 400, false);
    custom.Custom = true;
    TResolution customPreferred(1000, 625, true);
    customPreferred.Custom = true;
    const struct
    {
        TResolution size;
        const char *listed;
        const char *sizeOnly;
    } cases[] = {
        {TResolution(QStringLiteral("800x600")), "800x600", "800x600"},
        {TResolution(1024, 768, false), "1024x768", "1024x768"},
        {TResolution(1280, 800, true), "1280x800 (optimální poměr)", "1280x800"},
        {custom, "uživatelský 640x400", "640x400"},
        {customPreferred, "uživatelský 1000x625", "1000x625"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.listed);
        // The listed form puts "uživatelský " before a custom size and " (optimální poměr)" after
        // a preferred one, a custom size taking no suffix even when preferred; the size-only form
        // is just width x height.
        EXPECT_EQ(c.size.ToString(false), QString::fromUtf8(c.listed));
        EXPECT_EQ(c.size.ToString(true), QString::fromUtf8(c.sizeOnly));
    }
}

TEST(TResolution, EqualComparesTheSizeOnly)
{
    // Equal looks at width and height only, so the preferred and custom marks never decide it; a
    // null size is never equal.
    const TResolution listed(1600, 1000, true);
    TResolution custom(1600, 1000, false);
    custom.Custom = true;
    const TResolution wider(1610, 1000, true);
    const TResolution taller(1600, 1010, true);
    EXPECT_TRUE(listed.Equal(&custom));
    EXPECT_TRUE(custom.Equal(&listed));
    EXPECT_FALSE(listed.Equal(&wider));
    EXPECT_FALSE(listed.Equal(&taller));
    EXPECT_FALSE(listed.Equal(nullptr));
}

} // namespace

TEST(FillResolutions, OffersTheSizesInOrderWithThePreferredAndTheCustomLast)
{
    const std::vector<TResolution> list = FillResolutions();
    // 26 sizes from 1920x1200 down, one custom 640x400 last; the preferred ones are the 1.6:1
    // sizes from 1600x1000 to 640x400.
    ASSERT_EQ(list.size(), 26u);
    QStringList printed;
    for (const TResolution &r : list)
        printed << r.ToString(false);
    EXPECT_EQ(printed.first(), QStringLiteral("1920x1200"));
    EXPECT_EQ(printed[4], QStringLiteral("1600x1000 (optimální poměr)"));
    EXPECT_EQ(printed[17], QStringLiteral("1093x614"));
    EXPECT_EQ(printed.last(), QStringLiteral("uživatelský 640x400"));
    QStringList preferred;
    for (const TResolution &r : list)
        if (r.Preffered)
            preferred << r.ToString(true);
    EXPECT_EQ(preferred,
              QStringList({QStringLiteral("1600x1000"), QStringLiteral("1440x900"),
                           QStringLiteral("1280x800"), QStringLiteral("1120x700"), QStringLiteral("1024x640"),
                           QStringLiteral("800x500"), QStringLiteral("640x400")}));
    EXPECT_EQ(std::count_if(list.begin(), list.end(), [](const TResolution &r) { return r.Custom; }), 1);
}

TEST(GetOptimalFormResolution, TakesThePreferredSizeNearTheLargestThatFits)
{
    const struct
    {
        QSize workArea;
        int frameHeight;
        QString expected;
    } cases[] = {
        // 1040 - 26 = 1014: 1010 high, 1622.4 -> 1620 wide; 1600 by 1000 lies within 100 and 80
        {{1920, 1040}, 26, QStringLiteral("1600x1000 (optimální poměr)")},
        {{1366, 728}, 26, QStringLiteral("1120x700 (optimální poměr)")}, // 700 high, 1120 wide
        // 1366 wide is too narrow for 1920: narrowed in tens to 1360 by 850
        {{1366, 1200}, 0, QStringLiteral("1280x800 (optimální poměr)")},
        {{1000, 1000}, 0, QStringLiteral("uživatelský 1000x625")}, // no preferred size close enough
        {{1920, 500}, 20, QStringLiteral("uživatelský 770x480")},  // 480 high, 768 -> 770 wide
        {{800, 540}, 40, QStringLiteral("800x500 (optimální poměr)")},
        {{810, 470}, 0, QStringLiteral("uživatelský 750x470")}, // 752 wide to tens: 750
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.expected.toStdString());
        // The screen is fixed at 1920x1200; the work area and frame height vary, and the frame is
        // taken off the work area's height before fitting.
        const TScreenArea area{QSize(1920, 1200), c.workArea, c.frameHeight};
        EXPECT_EQ(GetOptimalFormResolution(area).ToString(false), c.expected);
    }
    // With the frame counted the height is 1040 - 26 = 1014; without it the work area's 1040
    // stays.
    EXPECT_EQ(GetWorkAreaHeight(TScreenArea{QSize(1920, 1080), QSize(1920, 1040), 26}, true), 1014);
    EXPECT_EQ(GetWorkAreaHeight(TScreenArea{QSize(1920, 1080), QSize(1920, 1040), 26}, false), 1040);
}

TEST(SixteenTenthsHeight, RoundsToTensWithHalvesToTheEvenNeighbour)
{
    // The height is width times 10/16, rounded to tens: 1290 gives 806.25, which rounds to 810.
    EXPECT_EQ(SixteenTenthsHeight(1290), 810); // 806.25
    EXPECT_EQ(SixteenTenthsHeight(1270), 790); // 793.75
    EXPECT_EQ(SixteenTenthsHeight(200), 120);  // 125: the half goes to the even 12 tens
    EXPECT_EQ(SixteenTenthsHeight(360), 220);  // 225: the half goes to the even 22 tens
    EXPECT_EQ(RoundHalfEven(2.5), 2);
    EXPECT_EQ(RoundHalfEven(3.5), 4);
    // Halves go to the even neighbour on both sides of zero: -2.5 gives -2, not -3.
    EXPECT_EQ(RoundHalfEven(-2.5), -2);
}
