// While a chooser is open, the main window that the program shows for it lies wholly off the
// screen, frame included: on a private X server with openbox, no pixel of the screen's top-left
// corner changes and no frame of the program's other windows meets the screen.
#include "commandhost.h"
#include "support/screenshot.h"
#include "support/x11session.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <memory>

namespace {

using XDisplay = std::unique_ptr<Display, decltype(&XCloseDisplay)>;

// The items of a 32-bit property.
QList<unsigned long> Items(Display *Dpy, Window W, const char *Name, Atom Type)
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char *data = nullptr;
    QList<unsigned long> out;
    if (XGetWindowProperty(Dpy, W, XInternAtom(Dpy, Name, False), 0, 4096, False, Type, &type, &format,
                           &count, &after, &data) == Success &&
        data != nullptr && format == 32) {
        const auto *items = reinterpret_cast<const unsigned long *>(data);
        out = QList<unsigned long>(items, items + count);
    }
    if (data != nullptr)
        XFree(data);
    return out;
}

// The rectangle a managed window covers on the screen, its window manager's frame included.
QRect FrameOf(Display *Dpy, Window W)
{
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(Dpy, W, &attributes) == 0)
        return {};
    int x = 0;
    int y = 0;
    Window child = 0;
    XTranslateCoordinates(Dpy, W, XDefaultRootWindow(Dpy), 0, 0, &x, &y, &child);
    QRect frame(x, y, attributes.width, attributes.height);
    const QList<unsigned long> extents = Items(Dpy, W, "_NET_FRAME_EXTENTS", XA_CARDINAL);
    if (extents.size() == 4)
        frame.adjust(-int(extents[0]), -int(extents[2]), int(extents[1]), int(extents[3]));
    return frame;
}

class ChooserCorner : public X11CommandHost
{
};

TEST_F(ChooserCorner, NoPartOfTheMainWindowShowsWhileAChooserIsOpen)
{
    serve({QStringLiteral("QT_QPA_PLATFORM=xcb"), QStringLiteral("QT_QPA_PLATFORMTHEME=generic")});
    const XDisplay dpy(XOpenDisplay(nullptr), &XCloseDisplay);
    ASSERT_NE(dpy, nullptr);
    const Window root = XDefaultRootWindow(dpy.get());
    const QRect corner(0, 0, 64, 64);
    const QImage before = ScreenShot(corner);
    ASSERT_FALSE(before.isNull());

    t_.put(QStringLiteral("DIR.PAR"), "COMMAND=GETDIR\r\nDIR=" + t_.work().toUtf8() +
                                          "\r\nRESULT=" + req(QStringLiteral("VYSL.TXT")).toUtf8() + "\r\n");
    const QString chooser = xdo::findWindow(QStringLiteral("^Vyberte složku$"));
    ASSERT_FALSE(chooser.isEmpty()) << "the chooser shows";

    const QRect screen(0, 0, XDisplayWidth(dpy.get(), 0), XDisplayHeight(dpy.get(), 0));
    // The program's windows that its window manager frames, and those it shows on its own.
    QList<unsigned long> windows = Items(dpy.get(), root, "_NET_CLIENT_LIST", XA_WINDOW);
    Window rootBack = 0;
    Window parent = 0;
    Window *children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(dpy.get(), root, &rootBack, &parent, &children, &count) != 0 && children != nullptr) {
        for (unsigned int i = 0; i < count; ++i) {
            XWindowAttributes attributes{};
            if (XGetWindowAttributes(dpy.get(), children[i], &attributes) != 0 &&
                attributes.override_redirect && attributes.map_state == IsViewable)
                windows << children[i];
        }
        XFree(children);
    }
    int others = 0;
    for (const unsigned long w : windows) {
        const QList<unsigned long> pid = Items(dpy.get(), w, "_NET_WM_PID", XA_CARDINAL);
        if (w == chooser.toULong() || pid.value(0) != quint64(program_->processId()))
            continue;
        ++others;
        const QRect frame = FrameOf(dpy.get(), w);
        EXPECT_FALSE(frame.intersects(screen)) << "a window of the program covers " << frame.x() << ","
                                               << frame.y() << " " << frame.width() << "x" << frame.height();
    }
    EXPECT_GE(others, 1) << "the main window is shown while the chooser is open";
    const QImage during = ScreenShot(corner);
    EXPECT_TRUE(during == before) << "the screen's corner changed while the chooser is open";
    SaveScreenShot(QStringLiteral("chooser-open"));
    EXPECT_TRUE(TessvarProcess::waitFor([&] {
        return Items(dpy.get(), root, "_NET_ACTIVE_WINDOW", XA_WINDOW).value(0) == chooser.toULong();
    })) << "the chooser has the focus";

    // Cancelled as a user does; a window that has only just come up may not take the key yet.
    for (int attempt = 0; attempt < 15 && QFileInfo::exists(req(QStringLiteral("DIR.PAR"))); ++attempt) {
        if (HelperProgram::run(QStringLiteral("xdotool"),
                               {QStringLiteral("windowactivate"), QStringLiteral("--sync"), chooser}) != 0)
            break;
        (void)xdo::keys({QStringLiteral("Escape")});
        (void)TessvarProcess::waitFor([&] { return !QFileInfo::exists(req(QStringLiteral("DIR.PAR"))); },
                                      2000);
    }
    EXPECT_TRUE(t_.waitGone(QStringLiteral("DIR.PAR")));
}

} // namespace
