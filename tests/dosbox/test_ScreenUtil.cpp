// Window sizes: parsing dosbox.cfg's text, printing for the size list, comparing.
#include "dosbox/ScreenUtil.h"

#include <gtest/gtest.h>

namespace {

TEST(TResolution, ParsesWidthXHeightOrNothing)
{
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
        EXPECT_EQ(c.size.ToString(false), QString::fromUtf8(c.listed));
        EXPECT_EQ(c.size.ToString(true), QString::fromUtf8(c.sizeOnly));
    }
}

TEST(TResolution, EqualComparesTheSizeOnly)
{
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
