/*
 * Checks that the locale formatting helpers give fixed texts for one date and time: short dates
 * keep all four year digits in Czech, German, US and Slovak forms, and long times show hours,
 * minutes and seconds with no zone.
 */
#include "platform/localeformats.h"

#include <gtest/gtest.h>

namespace {

namespace lf = platform::localeformats;

TEST(LocaleFormats, TheShortDateHasAFourDigitYear)
{
    const QDate date(2024, 1, 5);
    const struct
    {
        const char *locale;
        const char *text;
    } cases[] = {
        {"cs_CZ", "05.01.2024"},
        {"de_DE", "05.01.2024"},
        {"en_US", "1/5/2024"},
        {"sk_SK", "5. 1. 2024"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(lf::shortDate(date, QLocale(QString::fromLatin1(c.locale))), QString::fromUtf8(c.text))
            << c.locale;
}

TEST(LocaleFormats, TheLongTimeLeavesOutTheZone)
{
    EXPECT_EQ(lf::longTime(QTime(8, 5, 9), QLocale(QStringLiteral("cs_CZ"))), QStringLiteral("8:05:09"));
    // In en_US, 20:05:09 comes out in twelve-hour form with PM and no leading zero on the hour.
    EXPECT_EQ(lf::longTime(QTime(20, 5, 9), QLocale(QStringLiteral("en_US"))), QStringLiteral("8:05:09 PM"));
}

} // namespace
