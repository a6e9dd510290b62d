// Top-level windows through Xlib and the EWMH / ICCCM / Motif conventions that window managers
// follow. One connection, opened on first use; it is opened again when DISPLAY changes (a test
// that starts its own X server) and is never allowed to end the process when the server goes.
#include "platform/gui/windows.h"

#include "platform/eventloop.h"

#include <QByteArray>
#include <QDeadlineTimer>

#include <cerrno>
#include <cstring>
#include <vector>

#include <sys/socket.h>

#include <unistd.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace platform::windows {

namespace {

constexpr int kPollMs = 10;
constexpr int kMoveTimeoutMs = 1000;
constexpr long kSourcePager = 2; // EWMH source indication: a pager, which focus-stealing rules let pass
constexpr long kIconicState = 3; // ICCCM WM_STATE

// _MOTIF_WM_HINTS: flags, functions, decorations, input mode, status.
constexpr unsigned long kMwmHintsFunctions = 1UL << 0;
constexpr unsigned long kMwmFuncAll = 1UL << 0;
constexpr unsigned long kMwmFuncClose = 1UL << 5;
constexpr unsigned long kMwmFuncEach = 0x3EUL; // resize, move, minimize, maximize, close
constexpr int kMwmHintsLength = 5;

struct Connection
{
    Display *dpy = nullptr;
    QByteArray name;
    bool broken = false;
};

Connection &connection()
{
    static Connection c;
    return c;
}

// Called instead of exit() when the server goes away: the connection is only marked broken.
void onConnectionLost(Display *, void *)
{
    connection().broken = true;
}

int ignoreIoError(Display *)
{
    return 0;
}

// True when the server has closed the connection (it ended, or was restarted under the same name).
bool serverGone(Display *dpy)
{
    char byte = 0;
    const ssize_t n = ::recv(XConnectionNumber(dpy), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
}

Display *display()
{
    Connection &c = connection();
    const QByteArray name = qgetenv("DISPLAY");
    if (c.dpy != nullptr && (c.broken || name != c.name || serverGone(c.dpy))) {
        XCloseDisplay(c.dpy);
        c.dpy = nullptr;
    }
    if (c.dpy == nullptr && !name.isEmpty()) {
        XSetIOErrorHandler(ignoreIoError);
        c.dpy = XOpenDisplay(nullptr);
        c.name = name;
        c.broken = false;
        if (c.dpy != nullptr)
            XSetIOErrorExitHandler(c.dpy, onConnectionLost, nullptr);
    }
    return c.dpy;
}

// Collects X errors (a window that vanished, a bad id) instead of the default handler's exit.
int trappedErrors = 0;
int countError(Display *, XErrorEvent *)
{
    ++trappedErrors;
    return 0;
}

class ErrorTrap
{
public:
    explicit ErrorTrap(Display *dpy) : dpy_(dpy), previous_(XSetErrorHandler(countError))
    {
        trappedErrors = 0;
    }
    ~ErrorTrap()
    {
        XSync(dpy_, False);
        XSetErrorHandler(previous_);
    }
    ErrorTrap(const ErrorTrap &) = delete;
    ErrorTrap &operator=(const ErrorTrap &) = delete;

private:
    Display *dpy_;
    XErrorHandler previous_;
};

Atom atom(Display *dpy, const char *name)
{
    return XInternAtom(dpy, name, False);
}

Window root(Display *dpy)
{
    return XDefaultRootWindow(dpy);
}

// One property as Xlib hands it over; the data is freed with the object.
struct Property
{
    Property(Display *dpy, Window w, const char *name)
    {
        ErrorTrap trap(dpy);
        unsigned long after = 0;
        if (XGetWindowProperty(dpy, w, atom(dpy, name), 0, 4096, False, AnyPropertyType, &type, &format,
                               &count, &after, &data) != Success)
            data = nullptr;
    }
    ~Property()
    {
        if (data != nullptr)
            XFree(data);
    }
    Property(const Property &) = delete;
    Property &operator=(const Property &) = delete;

    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned char *data = nullptr;
};

// A property of 32-bit items (CARDINAL, WINDOW, ATOM): Xlib hands them over as longs.
std::vector<unsigned long> longProperty(Display *dpy, Window w, const char *name)
{
    std::vector<unsigned long> values;
    if (w == 0)
        return values;
    const Property p(dpy, w, name);
    if (p.data != nullptr && p.format == 32 && p.count > 0) {
        values.resize(p.count);
        std::memcpy(values.data(), p.data, p.count * sizeof(unsigned long));
    }
    return values;
}

// A text property: UTF8_STRING as UTF-8, STRING as Latin-1, anything else taken as UTF-8.
bool textProperty(Display *dpy, Window w, const char *name, QString *text)
{
    const Property p(dpy, w, name);
    if (p.data == nullptr || p.format != 8)
        return false;
    const auto *chars = reinterpret_cast<const char *>(p.data);
    const auto size = static_cast<qsizetype>(p.count);
    *text = p.type == XA_STRING ? QString::fromLatin1(chars, size) : QString::fromUtf8(chars, size);
    return true;
}

bool hasItem(const std::vector<unsigned long> &values, unsigned long item)
{
    for (unsigned long v : values)
        if (v == item)
            return true;
    return false;
}

bool wmSupports(Display *dpy, const char *name)
{
    return hasItem(longProperty(dpy, root(dpy), "_NET_SUPPORTED"), atom(dpy, name));
}

void sendToRoot(Display *dpy, Window w, const char *message, const long (&data)[5])
{
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = atom(dpy, message);
    e.xclient.format = 32;
    for (int i = 0; i < 5; ++i)
        e.xclient.data.l[i] = data[i];
    ErrorTrap trap(dpy);
    XSendEvent(dpy, root(dpy), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
}

template <typename Done> bool waitUntil(int timeoutMs, Done done)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        eventloop::wait(kPollMs);
    }
    return true;
}

// The set of functions that the Motif hints allow, as explicit bits.
unsigned long mwmFunctions(const std::vector<unsigned long> &hints)
{
    if (hints.size() < 2 || (hints[0] & kMwmHintsFunctions) == 0)
        return kMwmFuncEach;
    // With the "all" bit set, the listed functions are the ones taken away.
    if ((hints[1] & kMwmFuncAll) != 0)
        return kMwmFuncEach & ~hints[1];
    return hints[1] & kMwmFuncEach;
}

// An override-redirect window: the window manager neither frames nor activates it. False for a
// window that is gone or no window at all.
bool leftAloneByWindowManager(Display *dpy, WindowId w)
{
    ErrorTrap trap(dpy);
    XWindowAttributes attributes{};
    return XGetWindowAttributes(dpy, w, &attributes) != 0 && attributes.override_redirect;
}

} // namespace

bool hasDisplay()
{
    return display() != nullptr;
}

WindowId activeWindow()
{
    Display *dpy = display();
    if (dpy == nullptr)
        return 0;
    const auto active = longProperty(dpy, root(dpy), "_NET_ACTIVE_WINDOW");
    if (!active.empty())
        return active.front();
    // No EWMH window manager: the window with the input focus.
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(dpy, &focus, &revert);
    return focus == PointerRoot ? 0 : focus;
}

bool isMinimized(WindowId w)
{
    Display *dpy = display();
    if (dpy == nullptr || w == 0)
        return false;
    if (hasItem(longProperty(dpy, w, "_NET_WM_STATE"), atom(dpy, "_NET_WM_STATE_HIDDEN")))
        return true;
    const auto state = longProperty(dpy, w, "WM_STATE");
    return !state.empty() && state.front() == kIconicState;
}

void restore(WindowId w)
{
    Display *dpy = display();
    if (dpy == nullptr || w == 0)
        return;
    {
        ErrorTrap trap(dpy);
        XMapRaised(dpy, w); // an iconic window returns to the normal state when it is mapped
    }
    waitUntil(kMoveTimeoutMs, [w] { return !isMinimized(w); });
}

bool activate(WindowId w, int timeoutMs)
{
    Display *dpy = display();
    if (dpy == nullptr || w == 0)
        return false;
    if (activeWindow() == w)
        return true;
    if (leftAloneByWindowManager(dpy, w)) {
        // It takes the input focus directly.
        ErrorTrap trap(dpy);
        XRaiseWindow(dpy, w);
        XSetInputFocus(dpy, w, RevertToParent, CurrentTime);
        XSync(dpy, False);
        return true;
    }
    if (wmSupports(dpy, "_NET_ACTIVE_WINDOW")) {
        const long current = static_cast<long>(activeWindow());
        sendToRoot(dpy, w, "_NET_ACTIVE_WINDOW", {kSourcePager, CurrentTime, current, 0, 0});
    } else {
        ErrorTrap trap(dpy);
        XRaiseWindow(dpy, w);
        XSetInputFocus(dpy, w, RevertToParent, CurrentTime);
    }
    return waitUntil(timeoutMs, [w] { return activeWindow() == w; });
}

QString title(WindowId w)
{
    Display *dpy = display();
    QString text;
    if (dpy == nullptr || w == 0)
        return text;
    if (!textProperty(dpy, w, "_NET_WM_NAME", &text))
        textProperty(dpy, w, "WM_NAME", &text);
    return text;
}

qint64 windowPid(WindowId w)
{
    Display *dpy = display();
    if (dpy == nullptr || w == 0)
        return 0;
    const auto pid = longProperty(dpy, w, "_NET_WM_PID");
    return pid.empty() ? 0 : static_cast<qint64>(pid.front());
}

// In the order the window manager took the windows on (oldest first), else the root's children.
QList<WindowId> topLevelWindows()
{
    QList<WindowId> list;
    Display *dpy = display();
    if (dpy == nullptr)
        return list;
    const auto clients = longProperty(dpy, root(dpy), "_NET_CLIENT_LIST");
    if (!clients.empty()) {
        for (unsigned long w : clients)
            list.append(w);
        return list;
    }
    Window rootReturn = 0;
    Window parent = 0;
    Window *children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(dpy, root(dpy), &rootReturn, &parent, &children, &count) != 0) {
        for (unsigned int i = 0; i < count; ++i)
            list.append(children[i]);
    }
    if (children != nullptr)
        XFree(children);
    return list;
}

QList<WindowId> windowsOfProcess(qint64 pid)
{
    QList<WindowId> list;
    if (pid <= 0)
        return list;
    for (WindowId w : topLevelWindows())
        if (windowPid(w) == pid)
            list.append(w);
    return list;
}

QRect frameGeometry(WindowId w)
{
    Display *dpy = display();
    if (dpy == nullptr || w == 0)
        return {};
    ErrorTrap trap(dpy);
    XWindowAttributes attributes{};
    Window child = 0;
    int x = 0;
    int y = 0;
    if (XGetWindowAttributes(dpy, w, &attributes) == 0 ||
        XTranslateCoordinates(dpy, w, root(dpy), 0, 0, &x, &y, &child) == 0)
        return {};
    // Left, right, top, bottom of the decorations the window manager puts around the window.
    auto extents = longProperty(dpy, w, "_NET_FRAME_EXTENTS");
    extents.resize(4, 0);
    const int left = static_cast<int>(extents[0]);
    const int top = static_cast<int>(extents[2]);
    return {x - left, y - top, attributes.width + left + static_cast<int>(extents[1]),
            attributes.height + top + static_cast<int>(extents[3])};
}

QMargins frameExtents(WindowId w)
{
    Display *dpy = display();
    if (dpy == nullptr || w == 0 || !wmSupports(dpy, "_NET_FRAME_EXTENTS"))
        return {};
    std::vector<unsigned long> extents;
    waitUntil(kMoveTimeoutMs, [w, &extents] {
        Display *now = display();
        if (now == nullptr)
            return true;
        extents = longProperty(now, w, "_NET_FRAME_EXTENTS");
        return extents.size() >= 4;
    });
    extents.resize(4, 0);
    // The property's order: left, right, top, bottom.
    return {static_cast<int>(extents[0]), static_cast<int>(extents[2]), static_cast<int>(extents[1]),
            static_cast<int>(extents[3])};
}

void move(WindowId w, int x, int y)
{
    Display *dpy = display();
    if (dpy == nullptr || w == 0)
        return;
    if (wmSupports(dpy, "_NET_MOVERESIZE_WINDOW")) {
        // North-west gravity: x, y is where the outer corner of the frame goes.
        constexpr long flags = 1 | (1 << 8) | (1 << 9) | (kSourcePager << 12);
        sendToRoot(dpy, w, "_NET_MOVERESIZE_WINDOW", {flags, x, y, 0, 0});
    } else {
        ErrorTrap trap(dpy);
        XMoveWindow(dpy, w, x, y);
    }
    waitUntil(kMoveTimeoutMs, [w, x, y] { return frameGeometry(w).topLeft() == QPoint(x, y); });
}

QRect workArea()
{
    Display *dpy = display();
    if (dpy == nullptr)
        return {};
    const auto area = longProperty(dpy, root(dpy), "_NET_WORKAREA");
    const auto desktop = longProperty(dpy, root(dpy), "_NET_CURRENT_DESKTOP");
    const std::size_t at = desktop.empty() ? 0 : desktop.front() * 4;
    if (area.size() >= at + 4)
        return {static_cast<int>(area[at]), static_cast<int>(area[at + 1]), static_cast<int>(area[at + 2]),
                static_cast<int>(area[at + 3])};
    const int screen = XDefaultScreen(dpy);
    return {0, 0, XDisplayWidth(dpy, screen), XDisplayHeight(dpy, screen)};
}

QMargins newWindowFrameExtents(int timeoutMs)
{
    Display *dpy = display();
    if (dpy == nullptr || !wmSupports(dpy, "_NET_REQUEST_FRAME_EXTENTS"))
        return {};
    // The probe window: created here, destroyed on every way out.
    struct Probe
    {
        Display *dpy;
        Window w;
        ~Probe()
        {
            ErrorTrap trap(dpy);
            XDestroyWindow(dpy, w);
        }
    } probe{dpy, XCreateSimpleWindow(dpy, root(dpy), 0, 0, 1, 1, 0, 0, 0)};
    if (probe.w == 0)
        return {};
    sendToRoot(dpy, probe.w, "_NET_REQUEST_FRAME_EXTENTS", {0, 0, 0, 0, 0});
    XFlush(dpy);
    std::vector<unsigned long> extents;
    waitUntil(timeoutMs, [&] {
        extents = longProperty(dpy, probe.w, "_NET_FRAME_EXTENTS");
        return extents.size() >= 4;
    });
    if (extents.size() < 4)
        return {};
    return {static_cast<int>(extents[0]), static_cast<int>(extents[2]), static_cast<int>(extents[1]),
            static_cast<int>(extents[3])};
}

void removeCloseButton(WindowId w)
{
    Display *dpy = display();
    if (dpy == nullptr || w == 0)
        return;
    auto hints = longProperty(dpy, w, "_MOTIF_WM_HINTS");
    hints.resize(kMwmHintsLength, 0);
    // The remaining functions are listed one by one: not every window manager reads the
    // "all but" form.
    hints[1] = mwmFunctions(hints) & ~kMwmFuncClose;
    hints[0] |= kMwmHintsFunctions;
    std::vector<long> data(hints.begin(), hints.end());
    const Atom motif = atom(dpy, "_MOTIF_WM_HINTS");
    ErrorTrap trap(dpy);
    XChangeProperty(dpy, w, motif, motif, 32, PropModeReplace, reinterpret_cast<unsigned char *>(data.data()),
                    kMwmHintsLength);
}

bool hasCloseButton(WindowId w)
{
    Display *dpy = display();
    if (dpy == nullptr || w == 0)
        return false;
    if ((mwmFunctions(longProperty(dpy, w, "_MOTIF_WM_HINTS")) & kMwmFuncClose) == 0)
        return false;
    // A window manager that lists the allowed actions has the last word.
    const auto actions = longProperty(dpy, w, "_NET_WM_ALLOWED_ACTIONS");
    return actions.empty() || hasItem(actions, atom(dpy, "_NET_WM_ACTION_CLOSE"));
}

WindowId consoleWindow()
{
    if (!isatty(STDIN_FILENO) && !isatty(STDOUT_FILENO) && !isatty(STDERR_FILENO))
        return 0;
    bool ok = false;
    const WindowId named = qEnvironmentVariable("WINDOWID").trimmed().toULong(&ok);
    if (!ok || named == 0)
        return 0;
    return topLevelWindows().contains(named) ? named : 0;
}

} // namespace platform::windows
