// The repeating speed button: clicks while the mouse button is held; the kept caption.
#include "inhouse/controls/ZSpeedButton.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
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

// The first repeat comes InitPause after the press, the next ones RepeatInterval apart: never
// sooner, and not later than a small margin (a button that repeats too slowly fails). A loaded
// machine may delay a single run, so the bounds need to hold in one of three runs; the repeats
// stay on the interval's grid, so a late one does not shift the next ones (the button must not
// restart its timer at each repeat).
TEST(ZSpeedButton, HeldButtonRepeatsAfterThePauseThenAtTheInterval)
{
    const struct
    {
        quint16 pause;
        quint16 interval;
    } cases[] = {{500, 100}, {300, 150}};
    constexpr int kRepeats = 10;
    constexpr qint64 kEarly = 5; // timer granularity
    constexpr qint64 kLate = 40;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pause);
        QString runs;
        bool inBounds = false;
        for (int run = 0; run < 3 && !inBounds; ++run) {
            Held held;
            held.button.SetAllowTimer(true);
            if (c.pause != 500) {
                held.button.SetInitPause(c.pause);
                held.button.SetRepeatInterval(c.interval);
            }
            held.press();
            ASSERT_TRUE(held.waitForClicks(kRepeats + 1));
            ASSERT_EQ(held.clicks, kRepeats + 1); // all while held
            held.release();
            EXPECT_EQ(held.clicks, kRepeats + 2); // and the ordinary click on release
            const qint64 first = held.at[0];
            const qint64 span = held.at[kRepeats] - first; // kRepeats intervals
            for (qsizetype i = 1; i <= kRepeats; ++i)      // never sooner than its place on the grid
                EXPECT_GE(held.at[i] - first, i * c.interval - kEarly) << i;
            EXPECT_GE(first, c.pause - kEarly);
            inBounds = first <= c.pause + kLate && span <= kRepeats * c.interval + kLate;
            runs += QStringLiteral(" first %1 ms, %2 intervals in %3 ms;").arg(first).arg(kRepeats).arg(span);
        }
        EXPECT_TRUE(inBounds) << runs.toStdString();
    }
    Held held;
    held.button.SetAllowTimer(true);
    held.press();
    ASSERT_TRUE(held.waitForClicks(1));
    held.release();
    const int clicks = held.clicks;
    QTest::qWait(800);
    EXPECT_EQ(held.clicks, clicks); // nothing repeats after the release
}

// Neither Tab nor a click gives the button the keyboard focus: it stays where it was.
TEST(ZSpeedButton, TakesNoFocus)
{
    QWidget window;
    auto *edit = new QLineEdit(&window);
    auto *button = new TZSpeedButton(&window);
    auto *after = new QLineEdit(&window);
    button->setGeometry(0, 30, 30, 30);
    after->move(0, 70);
    window.show();
    QApplication::setActiveWindow(&window);
    edit->setFocus(Qt::OtherFocusReason);
    int clicks = 0;
    QObject::connect(button, &QToolButton::clicked, [&] { ++clicks; });
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(15, 15));
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(QApplication::focusWidget(), edit);
    QTest::keyClick(edit, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), after);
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
