#pragma once
// The window helpers of the in-house utilities; they need the display, so they live beside the
// controls rather than with the file and path helpers.

// Restores a minimised window and makes it the active one; true when it is active afterwards.
bool ForceForegroundWindow(unsigned long Wnd);
