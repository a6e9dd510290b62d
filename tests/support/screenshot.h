#pragma once
// What the X server on DISPLAY shows, for tests that look at the screen as a user does.
#include <QImage>
#include <QRect>

// The pixels of an area of the screen; a null image when the display cannot be read.
[[nodiscard]] QImage ScreenShot(const QRect &Area);
// Saves the whole screen as Name.png in the folder that TESSVAR_TEST_SHOTS names, when it names
// one: pictures for a person to look at, not for the test.
void SaveScreenShot(const QString &Name);
