/*
 * Tests the platform::windows functions against a live X session with a window manager, which the
 * X11Test fixture provides, and against no display at all. Peer opens a second X connection, so a
 * test can act as another client and write or read window properties, and it syncs after each
 * write so the server holds the change before the code under test looks. eventually polls a
 * condition while spinning the Qt event loop, for changes the window manager makes in its own
 * time.
 */
#include "platform/gui/windows.h"

#include "support/x11session.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <unistd.h>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace win = platform::windows;

namespace {

// A second, independent X connection through which a test plays another client or reads what
// the window manager published.
class Peer
{
public:
    Peer() : dpy_(XOpenDisplay(nullptr)) {}
    ~Peer()
    {
        // XOpenDisplay returns null when no display can be reached, so closing is skipped in that
        // case.
        if (dpy_ != nullptr)
            XCloseDisplay(dpy_);
    }
    Peer(const Peer &) = delete;
    Peer &operator=(const Peer &) = delete;

    Atom atom(const char *name) const { return XInternAtom(dpy_, name, False); }

    // Xlib passes format-32 property data as an array of C long, even where long is 64 bits wide,
    // so the values are taken as longs rather than 32-bit integers.
    void setLongs(unsigned long w, const char *name, Atom type, std::vector<long> values) const
    {
        XChangeProperty(dpy_, w, atom(name), type, 32, PropModeReplace,
                        reinterpret_cast<unsigned char *>(values.data()), static_cast<int>(values.size()));
        // The sync makes the server apply the change before the call returns, so the code under
        // test, which uses its own connection, sees it.
        XSync(dpy_, False);
    }

    std::vector<long> longs(unsigned long w, const char *name) const
    {
        std::vector<long> values;
        Atom type = 0;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char *data = nullptr;
        // Asks for at most 64 units of 32 bits. Any other format, a missing property or a failed
        // request leaves the result empty, which the close-button test reads as "no hints".
        if (XGetWindowProperty(dpy_, w, atom(name), 0, 64, False, AnyPropertyType, &type, &format, &count,
                               &after, &data) == Success &&
            data != nullptr && format == 32) {
            const auto *items = reinterpret_cast<const long *>(data);
            values.assign(items, items + count);
        }
        // Xlib allocates the returned buffer even when the format is rejected above, so it is
        // freed on every path that set it.
        if (data != nullptr)
            XFree(data);
        return values;
    }

    void deleteProperty(unsigned long w, const char *name) const
    {
        XDeleteProperty(dpy_, w, atom(name));
        XSync(dpy_, False);
    }

    // Writes WM_NAME as type STRING with 8-bit bytes, the legacy name that the title test uses as
    // a fallback.
    void setLatin1Name(unsigned long w, const QByteArray &latin1) const
    {
        XChangeProperty(dpy_, w, XA_WM_NAME, XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char *>(latin1.constData()),
                        static_cast<int>(latin1.size()));
        XSync(dpy_, False);
    }

private:
    Display *dpy_;
};

// Gives the window manager time to react, with the event loop running; false on time-out.
template <typename Done> bool eventually(Done done)
{
    // The deadline is 5 s in all, and each round waits 10 ms in a nested event loop, so queued Qt
    // work and X events keep flowing while the condition is checked again.
    const QDeadlineTimer deadline(5000);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

class WindowsTest : public X11Test
{
};

} // namespace

TEST(Windows, WithoutDisplayEveryCallReportsFailure)
{
    // DISPLAY is put back only if it was set before, so a session started without it stays that
    // way; the EXPECTs do not return early, so the restore always runs.
    const QByteArray saved = qgetenv("DISPLAY");
    const bool had = qEnvironmentVariableIsSet("DISPLAY");
    qunsetenv("DISPLAY");
    EXPECT_FALSE(win::hasDisplay());
    EXPECT_EQ(win::activeWindow(), 0u);
    EXPECT_FALSE(win::activate(42, 50));
    EXPECT_FALSE(win::isMinimized(42));
    EXPECT_TRUE(win::title(42).isEmpty());
    EXPECT_EQ(win::windowPid(42), 0);
    EXPECT_TRUE(win::topLevelWindows().isEmpty());
    EXPECT_TRUE(win::windowsOfProcess(::getpid()).isEmpty());
    EXPECT_TRUE(win::frameGeometry(42).isNull());
    EXPECT_TRUE(win::frameExtents(42).isNull());
    EXPECT_TRUE(win::workArea().isNull());
    EXPECT_TRUE(win::newWindowFrameExtents(50).isNull());
    EXPECT_FALSE(win::hasCloseButton(42));
    // These calls have no result; the test only checks that they do not crash without a display.
    win::move(42, 1, 1);
    win::restore(42);
    win::removeCloseButton(42);
    if (had)
        qputenv("DISPLAY", saved);
}

TEST_F(WindowsTest, FindsTheWindowsOfAProcessWithTheirTitles)
{
    const QString caption = QStringLiteral("Zavex – účetnictví");
    TestWindow mine(caption);
    // The second argument is published as the window's pid, as the windowPid check below confirms,
    // so a window can be attributed to a process other than this one.
    TestWindow other(QStringLiteral("other"), 999999);
    ASSERT_NE(mine.id(), 0u);
    ASSERT_NE(other.id(), 0u);

    EXPECT_EQ(win::windowsOfProcess(::getpid()), QList<win::WindowId>{mine.id()});
    EXPECT_EQ(win::windowsOfProcess(999999), QList<win::WindowId>{other.id()});
    // Pid 0 matches none of the windows, although both exist.
    EXPECT_TRUE(win::windowsOfProcess(0).isEmpty());
    EXPECT_EQ(win::windowPid(other.id()), 999999);
    EXPECT_EQ(win::title(mine.id()), caption);
}

TEST_F(WindowsTest, TitleFallsBackToALatin1WindowName)
{
    TestWindow w(QStringLiteral("ignored"));
    Peer peer;
    // Once _NET_WM_NAME is removed, title must decode the Latin-1 bytes of WM_NAME instead of
    // returning an empty string.
    peer.deleteProperty(w.id(), "_NET_WM_NAME");
    peer.setLatin1Name(w.id(), QByteArray("Zavex \xC9tude"));
    EXPECT_EQ(win::title(w.id()), QStringLiteral("Zavex Étude"));
}

TEST_F(WindowsTest, ActivatesAWindowInTheBackground)
{
    TestWindow back(QStringLiteral("back"));
    TestWindow front(QStringLiteral("front"));
    // The front window is made active first, so the second activate must raise a window that is
    // really behind another one.
    ASSERT_TRUE(win::activate(front.id()));
    ASSERT_EQ(win::activeWindow(), front.id());

    EXPECT_TRUE(win::activate(back.id()));
    EXPECT_EQ(win::activeWindow(), back.id());
}

TEST_F(WindowsTest, RestoresAMinimisedWindow)
{
    TestWindow w(QStringLiteral("minimised"));
    ASSERT_TRUE(w.minimize());
    ASSERT_TRUE(win::isMinimized(w.id()));

    win::restore(w.id());
    EXPECT_FALSE(win::isMinimized(w.id()));
    EXPECT_TRUE(win::activate(w.id()));
}

TEST_F(WindowsTest, MovesTheOuterFrameToThePosition)
{
    TestWindow w(QStringLiteral("moved"), 0, QSize(400, 300));
    // The points include the screen origin and a position far from the first, so a move that is
    // ignored or offset by the decoration shows up.
    for (const QPoint to : {QPoint(448, 136), QPoint(0, 0), QPoint(1000, 20)}) {
        win::move(w.id(), to.x(), to.y());
        const QRect frame = win::frameGeometry(w.id());
        EXPECT_EQ(frame.topLeft(), to);
        EXPECT_GE(frame.width(), 400);
        EXPECT_GT(frame.height(), 300) << "openbox puts a title bar on top";
    }
}

TEST_F(WindowsTest, FrameExtentsAreTheDecorationsAroundTheWindow)
{
    TestWindow w(QStringLiteral("framed"), 0, QSize(400, 300));
    const QMargins extents = win::frameExtents(w.id());
    EXPECT_GT(extents.top(), extents.bottom()) << "openbox puts a title bar on top";
    const QRect frame = win::frameGeometry(w.id());
    // The frame is the client size grown by the margins: with margins of left 1, top 20, right 1
    // and bottom 1, a 400×300 client gives a 402×321 frame.
    EXPECT_EQ(frame.size(), QSize(400, 300).grownBy(extents));
}

TEST_F(WindowsTest, FrameExtentsAreThoseOfAShownWindow)
{
    // Measured before any test window exists, yet it must equal the decoration that a window shown
    // later actually gets.
    const QMargins extents = win::newWindowFrameExtents();
    EXPECT_GT(extents.top(), 0) << "openbox puts a title bar on top";
    TestWindow w(QStringLiteral("framed"), 0, QSize(400, 300));
    const QRect frame = win::frameGeometry(w.id());
    EXPECT_EQ(frame.width() - 400, extents.left() + extents.right());
    EXPECT_EQ(frame.height() - 300, extents.top() + extents.bottom());
}

TEST_F(WindowsTest, WorkAreaLeavesOutReservedScreenEdges)
{
    // The whole screen of the test session before any window reserves space.
    EXPECT_EQ(win::workArea(), QRect(0, 0, 1920, 1080));
    TestWindow panel(QStringLiteral("panel"), 0, QSize(1920, 40));
    Peer peer;
    // _NET_WM_STRUT holds left, right, top and bottom, so 40 pixels are reserved at the bottom,
    // and the expected height is 1080 − 40 = 1040.
    peer.setLongs(panel.id(), "_NET_WM_STRUT", XA_CARDINAL, {0, 0, 0, 40});
    // The window manager recomputes the work area after it sees the property, so the check polls
    // instead of reading at once.
    EXPECT_TRUE(eventually([] { return win::workArea() == QRect(0, 0, 1920, 1040); }))
        << "work area " << win::workArea().height();
}

// _MOTIF_WM_HINTS: flags, functions, decorations, input mode, status.
TEST_F(WindowsTest, RemovesOnlyTheCloseFunction)
{
    struct Case
    {
        const char *name;
        std::vector<long> before; // empty: the window has no hints
        bool closeBefore;
        std::vector<long> after;
    };
    // Expected results by case: a window with no hints ends up like one that lists all functions;
    // when close was already absent, the result is unchanged from that too; and when the first
    // field was 2 it becomes 3, with the decorations field kept as it was.
    const Case cases[] = {
        {"no hints", {}, true, {1, 0x1E, 0, 0, 0}},
        {"all functions", {1, 1, 0, 0, 0}, true, {1, 0x1E, 0, 0, 0}},
        {"all but resize", {1, 1 | 2, 0, 0, 0}, true, {1, 0x1C, 0, 0, 0}},
        {"all but close", {1, 1 | 32, 0, 0, 0}, false, {1, 0x1E, 0, 0, 0}},
        {"move and close listed", {1, 4 | 32, 0, 0, 0}, true, {1, 4, 0, 0, 0}},
        {"decorations only", {2, 0, 8, 0, 0}, true, {3, 0x1E, 8, 0, 0}},
    };
    Peer peer;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestWindow w(QString::fromLatin1(c.name));
        const Atom motif = peer.atom("_MOTIF_WM_HINTS");
        // An empty "before" writes nothing, so the window has no _MOTIF_WM_HINTS property at all.
        if (!c.before.empty())
            peer.setLongs(w.id(), "_MOTIF_WM_HINTS", motif, c.before);
        EXPECT_EQ(win::hasCloseButton(w.id()), c.closeBefore);

        win::removeCloseButton(w.id());
        EXPECT_EQ(peer.longs(w.id(), "_MOTIF_WM_HINTS"), c.after);
        // Calling removeCloseButton must leave the window without a close button in every case.
        EXPECT_FALSE(win::hasCloseButton(w.id()));
    }
}

TEST_F(WindowsTest, KeepsWorkingWhenTheServerIsReplaced)
{
    {
        // The inner scope destroys this window before the server stops.
        TestWindow first(QStringLiteral("first"));
        ASSERT_EQ(win::title(first.id()), QStringLiteral("first"));
    }
    // session_ belongs to the X11Test fixture. Restarting it replaces the X server, so every later
    // call must work through a new connection rather than the stale one.
    session_.stop();
    ASSERT_TRUE(session_.start()) << session_.error().toStdString();
    TestWindow second(QStringLiteral("second"));
    EXPECT_EQ(win::title(second.id()), QStringLiteral("second"));
    // Only the window made on the new server is listed.
    EXPECT_EQ(win::windowsOfProcess(::getpid()), QList<win::WindowId>{second.id()});
}
