// The progress window's stop question through the built program on a private X server with
// openbox: for a download and for a packing run, a click on the stop button opens the real
// question above the stay-on-top progress window, Esc keeps the run going and OK, chosen with the
// keyboard, stops it.
#include "commandhost.h"
#include "longruns.h"
#include "support/screenshot.h"

#include <QDeadlineTimer>
#include <QThread>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <memory>

namespace {

using XDisplay = std::unique_ptr<Display, decltype(&XCloseDisplay)>;

XDisplay OpenDisplay()
{
    return XDisplay(XOpenDisplay(nullptr), &XCloseDisplay);
}

// The windows of a property of type WINDOW (a list of the root window, or WM_TRANSIENT_FOR).
QList<Window> WindowsOf(Display *Dpy, Window W, const char *Name)
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char *data = nullptr;
    QList<Window> out;
    if (XGetWindowProperty(Dpy, W, XInternAtom(Dpy, Name, False), 0, 4096, False, XA_WINDOW, &type, &format,
                           &count, &after, &data) == Success &&
        data != nullptr && format == 32) {
        const auto *items = reinterpret_cast<const unsigned long *>(data);
        for (unsigned long i = 0; i < count; ++i)
            out.append(items[i]);
    }
    if (data != nullptr)
        XFree(data);
    return out;
}

QString TitleOf(Display *Dpy, Window W)
{
    char *name = nullptr;
    QString title;
    if (XFetchName(Dpy, W, &name) != 0 && name != nullptr)
        title = QString::fromUtf8(name);
    if (name != nullptr)
        XFree(name);
    return title;
}

// What the window manager says about the windows of the run.
struct Screen
{
    QList<Window> stacking; // managed clients, bottom to top
    Window active = 0;

    static Screen Now(Display *Dpy)
    {
        const Window root = XDefaultRootWindow(Dpy);
        const QList<Window> active = WindowsOf(Dpy, root, "_NET_ACTIVE_WINDOW");
        return {WindowsOf(Dpy, root, "_NET_CLIENT_LIST_STACKING"), active.isEmpty() ? 0 : active.first()};
    }
};

bool Viewable(Display *Dpy, Window W)
{
    XWindowAttributes attributes{};
    return XGetWindowAttributes(Dpy, W, &attributes) != 0 && attributes.map_state == IsViewable;
}

// The managed client other than Progress with Progress's title, once the window manager shows
// and focuses it; 0 when none comes within 30 s.
Window WaitForQuestion(Display *Dpy, Window Progress)
{
    const QString title = TitleOf(Dpy, Progress);
    const QDeadlineTimer deadline(30000);
    while (!deadline.hasExpired()) {
        const Screen now = Screen::Now(Dpy);
        for (Window w : now.stacking)
            if (w != Progress && TitleOf(Dpy, w) == title && Viewable(Dpy, w) && now.active == w)
                return w;
        QThread::msleep(20);
    }
    return 0;
}

bool Gone(Display *Dpy, Window W)
{
    const QDeadlineTimer deadline(30000);
    while (Screen::Now(Dpy).stacking.contains(W)) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(20);
    }
    return true;
}

class ProgressQuestion : public X11CommandHost
{
protected:
    // Clicks the stop button of the progress window W and checks the question that opens: the
    // window's own, mapped above it and focused. Its id; 0 after a failure.
    Window AskToStop(Display *Dpy, Window W)
    {
        const QString window = QString::number(W);
        // The centre of the stop button in the window's client area.
        if (!xdo::click(window, QPoint(196, 79))) {
            ADD_FAILURE() << "the click failed";
            return 0;
        }
        const Window question = WaitForQuestion(Dpy, W);
        if (question == 0) {
            ADD_FAILURE() << "no question is shown and focused";
            return 0;
        }
        EXPECT_EQ(WindowsOf(Dpy, question, "WM_TRANSIENT_FOR"), QList<Window>{W})
            << "the question belongs to the progress window";
        const QList<Window> stacking = Screen::Now(Dpy).stacking;
        EXPECT_GT(stacking.indexOf(question), stacking.indexOf(W)) << "the question stands above the window";
        SaveScreenShot(QStringLiteral("progress-question-") + TitleOf(Dpy, W).left(5));
        return question;
    }

    // Esc on the question keeps the run going; OK, reached with Tab, stops it.
    void CancelThenStop(Display *Dpy, Window W, const QString &Request)
    {
        const Window first = AskToStop(Dpy, W);
        ASSERT_NE(first, 0u);
        ASSERT_TRUE(xdo::keys({QStringLiteral("Escape")}));
        ASSERT_TRUE(Gone(Dpy, first));
        EXPECT_TRUE(QFileInfo::exists(req(Request))) << "the run goes on";
        EXPECT_TRUE(Screen::Now(Dpy).stacking.contains(W));

        const Window second = AskToStop(Dpy, W);
        ASSERT_NE(second, 0u);
        ASSERT_TRUE(xdo::keys({QStringLiteral("Tab"), QStringLiteral("space")}));
        ASSERT_TRUE(t_.waitGone(Request)) << "the run stops";
    }

    void serveOnScreen()
    {
        // The real question box: no hook answers it.
        serve({QStringLiteral("QT_QPA_PLATFORM=xcb"), QStringLiteral("TESSVAR_MSGBOX_LOG"),
               QStringLiteral("TESSVAR_MSGBOX_ANSWER"), QStringLiteral("TMPDIR=") + t_.work(),
               QStringLiteral("no_proxy=127.0.0.1"), QStringLiteral("NO_PROXY=127.0.0.1")});
    }
};

TEST_F(ProgressQuestion, StandsAboveTheDownloadsWindowAndStopsItWhenConfirmed)
{
    serveOnScreen();
    WebPeer web;
    writeFile(req(QStringLiteral("VELKY.BIN")), "old");
    t_.put(QStringLiteral("SLOW.PAR"), SlowDownloadRequest(web, QStringLiteral("VELKY.BIN")));
    const QString window = xdo::findWindow(QStringLiteral("^ZAVEX$"));
    ASSERT_FALSE(window.isEmpty()) << "the progress window shows";
    const XDisplay dpy = OpenDisplay();
    ASSERT_NE(dpy, nullptr);

    CancelThenStop(dpy.get(), window.toULong(), QStringLiteral("SLOW.PAR"));
    EXPECT_EQ(bytesOf(req(QStringLiteral("VELKY.BIN"))), QByteArray("old"));
    EXPECT_EQ(t_.lines(QStringLiteral("errors")), QStringList());
}

TEST_F(ProgressQuestion, StandsAboveTheArchiveWindowAndStopsItWhenConfirmed)
{
    serveOnScreen();
    // 16 GiB without disk blocks: far longer to pack than the questions take.
    ASSERT_NO_FATAL_FAILURE(PutLongZip(t_));
    const QString window = xdo::findWindow(QStringLiteral("^Archivace do: "));
    ASSERT_FALSE(window.isEmpty()) << "the progress window shows";
    const XDisplay dpy = OpenDisplay();
    ASSERT_NE(dpy, nullptr);

    CancelThenStop(dpy.get(), window.toULong(), QStringLiteral("ZIP.PAR"));
    EXPECT_EQ(bytesOf(req(QStringLiteral("RESULT.TXT"))), QByteArray("RESULT=ERROR\r\n"));
    EXPECT_FALSE(QFileInfo::exists(req(QStringLiteral("ZALOHA.ZIP"))));
    EXPECT_EQ(t_.lines(QStringLiteral("errors")), QStringList());
}

} // namespace
