/*
 * Runs against a live X11 session. With another window active, ForceForegroundWindow must make the
 * first window the active one and must restore a minimised window before activating it. It must
 * return false for window id 0.
 */
#include "inhouse/controls/uZUtilsWindows.h"
#include "platform/gui/windows.h"
#include "support/x11session.h"

#include <gtest/gtest.h>

namespace {

QString S(const char *Text)
{
    return QString::fromUtf8(Text);
}

} // namespace

class ForegroundTest : public X11Test
{
};

TEST_F(ForegroundTest, BringsABackgroundOrMinimisedWindowToTheFront)
{
    TestWindow back(S("back"));
    TestWindow front(S("front"));
    ASSERT_TRUE(platform::windows::activate(front.id()));

    EXPECT_TRUE(ForceForegroundWindow(back.id()));
    EXPECT_EQ(platform::windows::activeWindow(), back.id());

    ASSERT_TRUE(front.minimize());
    EXPECT_TRUE(ForceForegroundWindow(front.id()));
    EXPECT_FALSE(platform::windows::isMinimized(front.id()));
    EXPECT_EQ(platform::windows::activeWindow(), front.id());

    EXPECT_FALSE(ForceForegroundWindow(0));
}
