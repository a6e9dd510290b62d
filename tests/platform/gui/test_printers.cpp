// The printer list against a real CUPS scheduler of the test's own, with queues made by lpadmin.
#include "platform/gui/printers.h"
#include "support/cupsscheduler.h"
#include "support/skip.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

TEST(Printers, ListsTheSchedulersQueuesAndInstancesInCupsOrder)
{
    if (!QFile::exists(QString::fromLatin1(kCupsd)))
        TESSVAR_SKIP_FOR_MISSING("cupsd is not installed");
    CupsScheduler cups;
    ASSERT_TRUE(cups.waitUntilRunning());
    // Names whose byte order differs from CUPS's order, and an instance of the user's.
    ASSERT_TRUE(cups.addQueue(QStringLiteral("Zeta")));
    ASSERT_TRUE(cups.addQueue(QStringLiteral("alpha")));
    ASSERT_TRUE(cups.addInstance(QStringLiteral("alpha/koncept")));
    qputenv("CUPS_SERVER", cups.socket().toUtf8());
    qputenv("HOME", cups.home().toUtf8());

    const QStringList names = platform::printers::printerNames();

    EXPECT_EQ(names, (QStringList{QStringLiteral("alpha"), QStringLiteral("alpha/koncept"),
                                  QStringLiteral("Zeta")}));
    const auto [code, listed] = cups.run(QStringLiteral("lpstat"), {QStringLiteral("-e")});
    ASSERT_EQ(code, 0);
    EXPECT_EQ(names.join(QLatin1Char('\n')) + QLatin1Char('\n'), QString::fromUtf8(listed));
}

} // namespace
