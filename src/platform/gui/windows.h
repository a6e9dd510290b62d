#pragma once
// Top-level windows on X11 (EWMH): find them by process, activate, restore, move, and take away
// the close button. A window id is an X11 window (0 = none). Without an X display every
// function is a no-op that reports failure. Main thread only: one Xlib connection to DISPLAY,
// opened on first use and opened anew when DISPLAY changes or the server went away.
// activate, restore and move wait (bounded) for the window manager, with the event loop running.
#include <QMargins>
#include <QRect>
#include <QString>

#include <QList>

namespace platform::windows {

using WindowId = unsigned long;

[[nodiscard]] bool hasDisplay();
[[nodiscard]] WindowId activeWindow();      // _NET_ACTIVE_WINDOW
[[nodiscard]] bool isMinimized(WindowId w); // _NET_WM_STATE_HIDDEN / IconicState
void restore(WindowId w);                   // un-minimise and map
// _NET_ACTIVE_WINDOW request; true when active. A window the window manager does not manage
// (override-redirect) gets the input focus directly.
bool activate(WindowId w, int timeoutMs = 1000);
[[nodiscard]] QString title(WindowId w);         // _NET_WM_NAME, else WM_NAME
[[nodiscard]] qint64 windowPid(WindowId w);      // _NET_WM_PID, 0 when unknown
[[nodiscard]] QList<WindowId> topLevelWindows(); // managed clients, oldest first
[[nodiscard]] QList<WindowId> windowsOfProcess(qint64 pid);
[[nodiscard]] QRect frameGeometry(WindowId w);
// The widths of the decorations the window manager puts around the window (_NET_FRAME_EXTENTS:
// the frame's sides and the caption on top). Waits (bounded) until a window manager that sets
// them has done so for a window just shown; none without such a window manager.
[[nodiscard]] QMargins frameExtents(WindowId w);
void move(WindowId w, int x, int y);
[[nodiscard]] QRect workArea(); // _NET_WORKAREA, else the screen
// The decorations (left, right, top, bottom) that the window manager puts around a normal
// top-level window, asked for a window of our own that is never shown
// (_NET_REQUEST_FRAME_EXTENTS) and waited for up to timeoutMs, with the event loop running.
// Zero margins without a display, or when the window manager does not answer the request.
[[nodiscard]] QMargins newWindowFrameExtents(int timeoutMs = 1000);
// _MOTIF_WM_HINTS with every function but close (the system menu's close item).
void removeCloseButton(WindowId w);
[[nodiscard]] bool hasCloseButton(WindowId w);
// The terminal window this process runs in: the top-level window that WINDOWID names, when one
// of the standard streams is a terminal; 0 otherwise.
[[nodiscard]] WindowId consoleWindow();

} // namespace platform::windows
