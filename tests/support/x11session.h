#pragma once
// X11 for tests: a private X server (Xvfb, one 1920x1080x24 screen, no TCP) with an EWMH window
// manager (openbox), and plain top-level test windows created with Xlib in the test process.
//
//   class DosBoxWindowTest : public X11Test {};   // SetUp starts the session or skips the test
//   TEST_F(DosBoxWindowTest, Moves)
//   {
//       TestWindow w(QStringLiteral("Zavex"));     // managed by openbox when the constructor returns
//       ASSERT_NE(w.id(), 0u);
//       ...
//   }
//
// While a session runs, DISPLAY names its server (for this process and the programs it starts);
// stop() or the destructor ends openbox and Xvfb and puts the old DISPLAY back. Sessions pick a
// free display number themselves, so tests may run in parallel.
#include "support/helperprogram.h"

#include <QPoint>
#include <QSize>
#include <QString>

#include <gtest/gtest.h>

class X11Session
{
public:
    X11Session() = default;
    ~X11Session();
    X11Session(const X11Session &) = delete;
    X11Session &operator=(const X11Session &) = delete;

    // True when Xvfb and openbox are installed.
    [[nodiscard]] static bool available();
    // Starts Xvfb, sets DISPLAY, starts openbox and waits until it manages the screen.
    // False (and error() says why) when either does not come up; nothing is left running then.
    [[nodiscard]] bool start();
    void stop();
    [[nodiscard]] QString display() const { return display_; } // ":N" while running
    [[nodiscard]] QString error() const { return error_; }

private:
    bool startServer();
    bool startWindowManager();

    HelperProgram server_;
    HelperProgram windowManager_;
    QString display_;
    QString error_;
    QByteArray previousDisplay_;
    bool hadDisplay_ = false;
};

// The real pointer and keyboard of the session (xdotool, through XTEST), for windows that the
// program under test shows.
namespace xdo {
// The first window whose title matches the regular expression, once it exists; empty after 30 s.
[[nodiscard]] QString findWindow(const QString &titlePattern);
// Clicks the left button at Point of the window's client area; false when xdotool failed.
[[nodiscard]] bool click(const QString &window, QPoint point);
// Presses these keys ("Down", "Return") one after another in whatever window has the focus.
[[nodiscard]] bool keys(const QStringList &names);
} // namespace xdo

// Base fixture of X11 tests: a fresh session per test, skipped when Xvfb or openbox is missing.
class X11Test : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override { session_.stop(); }

    X11Session session_;
};

// A top-level window on the session's display, owned by its own X connection: WM_NAME and
// _NET_WM_NAME carry the title, _NET_WM_PID the given process id (0: this process), WM_CLASS
// "tessvar-test". The constructor maps it and waits until the window manager manages it and lists
// it among its clients; the destructor destroys it. Nothing else happens to it unless asked.
class TestWindow
{
public:
    explicit TestWindow(const QString &title, qint64 pid = 0, QSize size = QSize(320, 200));
    ~TestWindow();
    TestWindow(const TestWindow &) = delete;
    TestWindow &operator=(const TestWindow &) = delete;

    [[nodiscard]] unsigned long id() const { return window_; } // 0 when it could not be created
    // Asks the window manager to minimise the window; true once it is iconic.
    bool minimize();

private:
    void *display_ = nullptr; // Display*, kept out of this header with the Xlib macros
    unsigned long window_ = 0;
};
