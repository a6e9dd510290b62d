// The repeating speed button: clicks while the mouse button is held; the kept caption.
#include "inhouse/controls/ZSpeedButton.h"

#include <QAction>
#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

namespace {

struct Held
{
    TZSpeedButton button;
    int clicks = 0;
    QList<qint64> at; // when each click came, ms after the press
    QElapsedTimer clock;

    Held()
    {
        button.resize(30, 30);
        button.show();
        QObject::connect(&button, &QToolButton::clicked, [this] {
            ++clicks;
            at << clock.elapsed();
        });
    }
    void press()
    {
        clock.start();
        QTest::mousePress(&button, Qt::LeftButton, Qt::NoModifier, QPoint(15, 15));
    }
    void release() { QTest::mouseRelease(&button, Qt::LeftButton, Qt::NoModifier, QPoint(15, 15)); }
    bool waitForClicks(int N)
    {
        return QTest::qWaitFor([&] { return clicks >= N; }, 20000);
    }
};

TEST(ZSpeedButton, Defaults)
{
    TZSpeedButton button;
    EXPECT_FALSE(button.AllowTimer());
    EXPECT_EQ(button.InitPause(), 500);
    EXPECT_EQ(button.RepeatInterval(), 100);
    EXPECT_FALSE(button.ShowCaption());
    EXPECT_TRUE(button.autoRaise());
}

TEST(ZSpeedButton, QuickClickGivesOneClick)
{
    Held held;
    held.button.SetAllowTimer(true);
    held.press();
    held.release();
    EXPECT_EQ(held.clicks, 1);
}

TEST(ZSpeedButton, HeldButtonRepeatsAfterThePauseThenAtTheInterval)
{
    Held held;
    held.button.SetAllowTimer(true);
    held.press();
    ASSERT_TRUE(held.waitForClicks(4));
    EXPECT_EQ(held.clicks, 4); // all while held
    EXPECT_GE(held.at[0], 500 - 5);
    for (qsizetype i = 1; i < held.at.size(); ++i)
        EXPECT_GE(held.at[i] - held.at[i - 1], 100 - 5) << i;
    held.release();
    EXPECT_EQ(held.clicks, 5); // and the ordinary click on release
    QTest::qWait(800);
    EXPECT_EQ(held.clicks, 5); // nothing repeats after the release
}

TEST(ZSpeedButton, WithoutAllowTimerNothingRepeats)
{
    Held held;
    held.button.SetAllowTimer(true);
    held.press();
    ASSERT_TRUE(held.waitForClicks(1));
    held.release();
    held.button.SetAllowTimer(false);
    held.clicks = 0;
    held.press();
    QTest::qWait(800);
    held.release();
    EXPECT_EQ(held.clicks, 1);
}

TEST(ZSpeedButton, ReleaseOutsideGivesNoReleaseClick)
{
    Held held;
    held.button.SetAllowTimer(true);
    held.press();
    QTest::mouseMove(&held.button, QPoint(100, 100));
    QTest::mouseRelease(&held.button, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    EXPECT_EQ(held.clicks, 0);
}

TEST(ZSpeedButton, CaptionShowsOnlyWithShowCaption)
{
    TZSpeedButton button;
    button.SetCaption(QStringLiteral("Plus"));
    EXPECT_EQ(button.text(), QString());
    button.SetShowCaption(true);
    EXPECT_EQ(button.text(), QStringLiteral("Plus"));
    button.SetShowCaption(false);
    EXPECT_EQ(button.text(), QString());
    EXPECT_EQ(button.Caption(), QStringLiteral("Plus"));
}

TEST(ZSpeedButton, ActionCaptionIsKeptNotShown)
{
    TZSpeedButton button;
    QAction action(QStringLiteral("Akce"));
    button.setDefaultAction(&action);
    EXPECT_EQ(button.text(), QString());
    EXPECT_EQ(button.Caption(), QStringLiteral("Akce"));
    action.setText(QStringLiteral("Jiná"));
    EXPECT_EQ(button.text(), QString());
    button.SetShowCaption(true);
    EXPECT_EQ(button.text(), QStringLiteral("Jiná"));
}

} // namespace
