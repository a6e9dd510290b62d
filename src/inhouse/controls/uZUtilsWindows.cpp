#include "inhouse/controls/uZUtilsWindows.h"

#include "platform/gui/windows.h"

bool ForceForegroundWindow(unsigned long Wnd)
{
    namespace windows = platform::windows;
    if (Wnd == 0)
        return false;
    if (windows::isMinimized(Wnd))
        windows::restore(Wnd);
    if (windows::activeWindow() == Wnd)
        return true;
    return windows::activate(Wnd);
}
