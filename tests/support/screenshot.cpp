#include "support/screenshot.h"

#include <QString>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <memory>

QImage ScreenShot(const QRect &Area)
{
    const std::unique_ptr<Display, decltype(&XCloseDisplay)> dpy(XOpenDisplay(nullptr), &XCloseDisplay);
    if (!dpy)
        return {};
    XImage *shot = XGetImage(dpy.get(), XDefaultRootWindow(dpy.get()), Area.x(), Area.y(),
                             unsigned(Area.width()), unsigned(Area.height()), AllPlanes, ZPixmap);
    if (shot == nullptr)
        return {};
    QImage image(Area.size(), QImage::Format_RGB32);
    for (int y = 0; y < Area.height(); ++y)
        for (int x = 0; x < Area.width(); ++x)
            image.setPixel(x, y, QRgb(XGetPixel(shot, x, y)) | 0xFF000000u);
    XDestroyImage(shot);
    return image;
}

void SaveScreenShot(const QString &Name)
{
    const QString folder = qEnvironmentVariable("TESSVAR_TEST_SHOTS");
    if (folder.isEmpty())
        return;
    const std::unique_ptr<Display, decltype(&XCloseDisplay)> dpy(XOpenDisplay(nullptr), &XCloseDisplay);
    if (!dpy)
        return;
    const QRect screen(0, 0, XDisplayWidth(dpy.get(), 0), XDisplayHeight(dpy.get(), 0));
    ScreenShot(screen).save(folder + QLatin1Char('/') + Name + QStringLiteral(".png"));
}
