// Settings chosen in the dialog over DOSBox's own default dosbox.cfg, then real DOSBox started
// from that file on a private X server (with Mesa's GLX for OpenGL): a scaling output opens the
// chosen window size, surface keeps DOSBox's own size.
#include "../DosBoxTesting.h"
#include "SizeFormTesting.h"
#include "dosbox/DosBox.h"
#include "dosbox/gui/frmSetSizeForm.h"
#include "platform/eventloop.h"
#include "support/testdir.h"

#include <QDeadlineTimer>

#include <gtest/gtest.h>

#include <X11/Xlib.h>

namespace {

namespace windows = platform::windows;

// The size of a window without the window manager's frame; empty when it cannot be had.
QSize ClientSize(windows::WindowId w)
{
    Display *dpy = XOpenDisplay(nullptr);
    if (dpy == nullptr)
        return {};
    XWindowAttributes attributes{};
    const bool ok = XGetWindowAttributes(dpy, w, &attributes) != 0;
    XCloseDisplay(dpy);
    return ok ? QSize(attributes.width, attributes.height) : QSize();
}

class SizeFormDosBox : public DosBoxX11Test
{
protected:
    void TearDown() override
    {
        StopDosBox(dosBox_, 2000);
        DosBoxX11Test::TearDown();
    }

    TestDir home_;
    TDosBox dosBox_;
};

TEST_F(SizeFormDosBox, DosBoxOpensTheChosenSizeWithAScalingOutput)
{
    if (IsSkipped())
        return;
    qputenv("HOME", home_.path().toLocal8Bit()); // DOSBox keeps its own files there
    const QByteArray defaults = DosBoxWrittenSettings(home_.path());
    ASSERT_TRUE(defaults.contains("\n[autoexec]\n"));
    // The screen as the X server and its window manager give it.
    const QMargins frame = windows::newWindowFrameExtents();
    const TScreenArea area{QSize(1920, 1080), windows::workArea().size(), frame.top() + frame.bottom()};
    ASSERT_GT(area.FrameHeight, 0) << "openbox frames windows";

    const struct
    {
        const char *output;
        const char *size; // nullptr: the recommended one, which the dialog shows for "original"
        QSize expected;
    } cases[] = {
        {"opengl", nullptr, QSize(1600, 1000)},
        {"openglnb", "1024x640 (optimální poměr)", QSize(1024, 640)},
        {"overlay", "800x500 (optimální poměr)", QSize(800, 500)},
        {"surface", "1280x800 (optimální poměr)", QSize(640, 400)}, // surface does not scale
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.output);
        dosBox_.DosBoxCfgPath =
            home_.write(QString::fromLatin1(c.output) + QStringLiteral("/dosbox.cfg"), defaults);
        {
            TformSizeForm form(nullptr, area);
            form.Prepare(dosBox_.DosBoxCfgPath);
            EXPECT_EQ(form.cbFormResolutions->currentText(), QStringLiteral("1600x1000 (optimální poměr)"));
            form.show();
            Choose(form.cbVideoMode, QString::fromLatin1(c.output));
            if (c.size)
                Choose(form.cbFormResolutions, QString::fromUtf8(c.size));
            form.btnOKClick();
            ASSERT_EQ(form.result(), QDialog::Accepted);
        }
        RunWithDisableCloseButton(
            dosBox_, QStringLiteral("dosbox -conf \"") + dosBox_.DosBoxCfgPath + QLatin1Char('"'), [] {});
        const windows::WindowId w = dosBox_.DosBoxWindow;
        ASSERT_NE(w, 0u);
        QSize size;
        const QDeadlineTimer deadline(30000);
        while ((size = ClientSize(w)) != c.expected && !deadline.hasExpired())
            platform::eventloop::wait(50);
        EXPECT_EQ(size, c.expected);
        StopDosBox(dosBox_, 2000);
    }
}

} // namespace
