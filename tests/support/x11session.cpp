#include "support/x11session.h"

#include "support/skip.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>
#include <unistd.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

constexpr int kStartTimeoutMs = 15000;
constexpr int kStopTimeoutMs = 5000;
constexpr int kPollMs = 10;
constexpr int kProbeTimeoutMs = 300;
constexpr long kNormalState = 1;
constexpr long kIconicState = 3;

Display *asDisplay(void *p)
{
    return static_cast<Display *>(p);
}

void keepRunningWithoutServer(Display *, void *) {}

// Opens a connection to the current DISPLAY that does not end the process when the server goes.
Display *openDisplay()
{
    Display *dpy = XOpenDisplay(nullptr);
    if (dpy != nullptr)
        XSetIOErrorExitHandler(dpy, keepRunningWithoutServer, nullptr);
    return dpy;
}

// The first 32-bit item of a property, or -1 when the window does not have it.
long firstItem(Display *dpy, Window w, const char *name)
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char *data = nullptr;
    long value = -1;
    if (XGetWindowProperty(dpy, w, XInternAtom(dpy, name, False), 0, 1, False, AnyPropertyType, &type,
                           &format, &count, &after, &data) == Success &&
        data != nullptr && format == 32 && count > 0)
        value = *reinterpret_cast<long *>(data);
    if (data != nullptr)
        XFree(data);
    return value;
}

template <typename Done> bool pollUntil(Done done, int timeoutMs = kStartTimeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(kPollMs);
    }
    return true;
}

// Maps a new top-level window; the window manager turns it into a managed client.
Window mapWindow(Display *dpy, const QByteArray &title, long pid, QSize size)
{
    const Window w =
        XCreateSimpleWindow(dpy, XDefaultRootWindow(dpy), 0, 0, static_cast<unsigned>(size.width()),
                            static_cast<unsigned>(size.height()), 0, 0, 0xFFFFFF);
    XStoreName(dpy, w, title.constData());
    XChangeProperty(dpy, w, XInternAtom(dpy, "_NET_WM_NAME", False), XInternAtom(dpy, "UTF8_STRING", False),
                    8, PropModeReplace, reinterpret_cast<const unsigned char *>(title.constData()),
                    static_cast<int>(title.size()));
    XChangeProperty(dpy, w, XInternAtom(dpy, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char *>(&pid), 1);
    char className[] = "tessvar-test";
    XClassHint classHint{className, className};
    XSetClassHint(dpy, w, &classHint);
    XWMHints hints{};
    hints.flags = InputHint | StateHint;
    hints.input = True;
    hints.initial_state = NormalState;
    XSetWMHints(dpy, w, &hints);
    XMapWindow(dpy, w);
    XSync(dpy, False);
    return w;
}

bool reachesState(Display *dpy, Window w, long state, int timeoutMs = kStartTimeoutMs)
{
    return pollUntil([&] { return firstItem(dpy, w, "WM_STATE") == state; }, timeoutMs);
}

// Whether the window manager lists the window among its clients (_NET_CLIENT_LIST), which it
// updates a moment after it set the window's WM_STATE.
bool listedAsClient(Display *dpy, Window w)
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char *data = nullptr;
    bool listed = false;
    if (XGetWindowProperty(dpy, XDefaultRootWindow(dpy), XInternAtom(dpy, "_NET_CLIENT_LIST", False), 0, 4096,
                           False, XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
        data != nullptr && format == 32) {
        const auto *clients = reinterpret_cast<const unsigned long *>(data);
        listed = std::find(clients, clients + count, w) != clients + count;
    }
    if (data != nullptr)
        XFree(data);
    return listed;
}

} // namespace

X11Session::~X11Session()
{
    stop();
}

bool X11Session::available()
{
    return !QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty() &&
           !QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty();
}

bool X11Session::start()
{
    stop();
    error_.clear();
    if (!startServer() || !startWindowManager()) {
        stop();
        return false;
    }
    return true;
}

// Xvfb chooses a free display number itself and writes it to the fd named by -displayfd.
bool X11Session::startServer()
{
    const bool started = server_.start(
        QStringLiteral("Xvfb"),
        {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
         QStringLiteral("1920x1080x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")},
        HelperProgram::Output::Capture, true);
    const QByteArray number = started ? server_.readLine(kStartTimeoutMs) : QByteArray();
    if (!number.endsWith('\n')) {
        error_ = QStringLiteral("Xvfb did not report a display number");
        return false;
    }
    display_ = QLatin1Char(':') + QString::fromLatin1(number.trimmed());
    hadDisplay_ = qEnvironmentVariableIsSet("DISPLAY");
    previousDisplay_ = qgetenv("DISPLAY");
    qputenv("DISPLAY", display_.toLatin1());
    return true;
}

// The window manager is ready once it has announced itself on the root window.
bool X11Session::startWindowManager()
{
    QStringList args{QStringLiteral("--sm-disable")};
    const QString config = QStringLiteral("/etc/xdg/openbox/rc.xml");
    if (QFileInfo::exists(config))
        args << QStringLiteral("--config-file") << config;
    if (!windowManager_.start(QStringLiteral("openbox"), args, HelperProgram::Output::Discard, true)) {
        error_ = QStringLiteral("cannot start openbox");
        return false;
    }
    Display *dpy = openDisplay();
    if (dpy == nullptr) {
        error_ = QStringLiteral("cannot connect to ") + display_;
        return false;
    }
    // openbox announces itself before it handles requests, and may drop a window mapped in
    // between: it is ready once it manages a probe window.
    const bool ready = pollUntil([&] {
        if (!windowManager_.isRunning() ||
            firstItem(dpy, XDefaultRootWindow(dpy), "_NET_SUPPORTING_WM_CHECK") <= 0)
            return false;
        const Window probe = mapWindow(dpy, "probe", ::getpid(), QSize(10, 10));
        const bool managed = reachesState(dpy, probe, kNormalState, kProbeTimeoutMs);
        XDestroyWindow(dpy, probe);
        XSync(dpy, False);
        return managed;
    });
    XCloseDisplay(dpy);
    if (!ready)
        error_ = QStringLiteral("openbox did not start on ") + display_;
    return ready;
}

void X11Session::stop()
{
    windowManager_.stop(kStopTimeoutMs);
    server_.stop(kStopTimeoutMs);
    if (!display_.isEmpty()) {
        if (hadDisplay_)
            qputenv("DISPLAY", previousDisplay_);
        else
            qunsetenv("DISPLAY");
        display_.clear();
    }
}

void X11Test::SetUp()
{
    if (!X11Session::available())
        TESSVAR_SKIP_FOR_MISSING("Xvfb or openbox is not installed");
    ASSERT_TRUE(session_.start()) << session_.error().toStdString();
}

TestWindow::TestWindow(const QString &title, qint64 pid, QSize size)
{
    Display *dpy = openDisplay();
    display_ = dpy;
    if (dpy == nullptr)
        return;
    window_ = mapWindow(dpy, title.toUtf8(),
                        pid != 0 ? static_cast<long>(pid) : static_cast<long>(::getpid()), size);
    if (reachesState(dpy, window_, kNormalState))
        pollUntil([&] { return listedAsClient(dpy, window_); });
}

TestWindow::~TestWindow()
{
    if (display_ != nullptr)
        XCloseDisplay(asDisplay(display_)); // destroys the window with the connection
}

bool TestWindow::minimize()
{
    Display *dpy = asDisplay(display_);
    if (dpy == nullptr || window_ == 0)
        return false;
    XIconifyWindow(dpy, window_, XDefaultScreen(dpy));
    XSync(dpy, False);
    return reachesState(dpy, window_, kIconicState);
}

namespace xdo {

QString findWindow(const QString &titlePattern)
{
    // Only a mapped window counts: one that exists but is not yet placed and shown takes no click.
    // xdotool ends with an X error when a window that it walks through goes away meanwhile (a
    // window of the program closing as the next one opens): such a search is made again.
    constexpr int kSearchTimeoutMs = 30000;
    const QDeadlineTimer deadline(kSearchTimeoutMs);
    while (!deadline.hasExpired()) {
        HelperProgram search;
        if (!search.start(QStringLiteral("xdotool"),
                          {QStringLiteral("search"), QStringLiteral("--sync"),
                           QStringLiteral("--onlyvisible"), QStringLiteral("--name"), titlePattern},
                          HelperProgram::Output::Capture, true))
            return {};
        const QByteArray found = search.readAll(int(qMax<qint64>(deadline.remainingTime(), 1)));
        if (!search.waitForEnd(kStopTimeoutMs))
            return {}; // still searching: the destructor ends it
        const QString window = QString::fromLatin1(found).split(u'\n').first();
        if (!window.isEmpty())
            return window;
    }
    return {};
}

bool click(const QString &window, QPoint point)
{
    return HelperProgram::run(QStringLiteral("xdotool"),
                              {QStringLiteral("mousemove"), QStringLiteral("--sync"),
                               QStringLiteral("--window"), window, QString::number(point.x()),
                               QString::number(point.y()), QStringLiteral("click"), QStringLiteral("1")}) ==
           0;
}

bool keys(const QStringList &names)
{
    return HelperProgram::run(QStringLiteral("xdotool"), QStringList{QStringLiteral("key")} + names) == 0;
}

} // namespace xdo
