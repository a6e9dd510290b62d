// The DOSBox settings dialog over real dosbox.cfg files: what it shows, the warning, plus and
// minus, the preview, and the file after OK (only the four keys changed) and after Cancel.
#include "../DosBoxTesting.h"
#include "SizeFormTesting.h"
#include "dosbox/gui/frmSetSizeForm.h"
#include "inhouse/controls/ZCheckBox.h"
#include "inhouse/controls/ZSpeedButton.h"
#include "platform/gui/msgbox.h"
#include "support/testdir.h"

#include <QApplication>
#include <QLabel>
#include <QPixmap>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

namespace msgbox = platform::msgbox;

// 1920 by 1080 with a 40 pixel panel and a 26 pixel frame: 1920 by 1014 usable.
const TScreenArea kFullHd{QSize(1920, 1080), QSize(1920, 1040), 26};

// Each test gets its own TestDir; Cfg writes DOSBOX/dosbox.cfg there and hands back the path that
// Prepare takes, and CfgBytes reads the same file back so a test can see whether OK or Cancel
// touched it.
class SizeForm : public ::testing::Test
{
protected:
    QString Cfg(const QByteArray &content)
    {
        return dir_.write(QStringLiteral("DOSBOX/dosbox.cfg"), content);
    }
    QByteArray CfgBytes() const { return dir_.read(QStringLiteral("DOSBOX/dosbox.cfg")); }

    TestDir dir_;
};

TEST_F(SizeForm, OffersTheSizesThatFitTheScreenAndTheFourSettings)
{
    // The three values follow kFullHd's pattern: the whole screen, the screen without the panel,
    // and the frame height. That leaves 1366 by 714 usable, so 1600x1000 cannot be offered.
    TformSizeForm form(nullptr, TScreenArea{QSize(1366, 768), QSize(1366, 740), 26});
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Zavex v režimu DOSBOX - nastavení"));
    QStringList sizes;
    for (int i = 0; i < form.cbFormResolutions->count(); ++i)
        sizes << form.cbFormResolutions->itemText(i);
    // The screen's own size heads the list, and the custom entry, shown as "uživatelský" with a
    // size, always ends it.
    EXPECT_EQ(sizes.first(), QStringLiteral("1366x768"));
    EXPECT_FALSE(sizes.contains(QStringLiteral("1600x1000 (optimální poměr)")));
    EXPECT_EQ(sizes.last(), QStringLiteral("uživatelský 640x400"));
    // The count covers the whole list, custom entry included, so a size added to or dropped from
    // the fitting ones changes it.
    EXPECT_EQ(sizes.size(), 15);
    QStringList modes;
    for (int i = 0; i < form.cbVideoMode->count(); ++i)
        modes << form.cbVideoMode->itemText(i);
    EXPECT_EQ(modes, QStringList({QStringLiteral("overlay"), QStringLiteral("surface"),
                                  QStringLiteral("opengl"), QStringLiteral("openglnb")}));
    // Eleven CPU cycle choices, with "max 90%" last at index 10.
    EXPECT_EQ(form.cbCpuCycles->count(), 11);
    EXPECT_EQ(form.cbCpuCycles->itemText(10), QStringLiteral("max 90%"));
    EXPECT_EQ(form.lblWarning->text(), QStringLiteral("Změny se projeví až při dalším startu Zavexu"));
}

// Each case reads a file in its own folder, so no case sees another's file. Anything unreadable or
// unknown falls back to 1600x1000, unchecked, overlay and auto on kFullHd. Section and key names
// match in any case, CRLF is accepted, and the last of repeated values counts. A byte-order mark
// before the first header keeps that header from being recognised, so its keys are ignored.
TEST_F(SizeForm, ShowsWhatTheFileSaysOrTheDefaults)
{
    const struct
    {
        const char *name;
        // With nullptr nothing is written, but Prepare still gets the path inside the case's
        // folder.
        const char *content; // nullptr: no file
        const char *size;
        bool fullScreen;
        const char *output;
        const char *cycles;
    } cases[] = {
        {"missing", nullptr, "1600x1000 (optimální poměr)", false, "overlay", "auto"},
        {"listed",
         "[sdl]\nfullscreen=true\nwindowresolution=1600x1000\noutput=opengl\n[cpu]\ncycles=max 10%\n",
         "1600x1000 (optimální poměr)", true, "opengl", "max 10%"},
        {"custom", "[sdl]\nwindowresolution=1000x625\n", "uživatelský 1000x625", false, "overlay", "auto"},
        {"original", "[sdl]\nwindowresolution=original\noutput=surface\n", "1600x1000 (optimální poměr)",
         false, "surface", "auto"},
        {"too narrow", "[sdl]\nwindowresolution=150x100\n", "1600x1000 (optimální poměr)", false, "overlay",
         "auto"},
        {"cases", "[SDL]\r\nFullScreen=TRUE\r\nOutput=OpenGLNB\r\n[CPU]\r\nCycles=MAX 90%\r\n",
         "1600x1000 (optimální poměr)", true, "openglnb", "max 90%"},
        {"last values count",
         "[sdl]\nwindowresolution=800x600\noutput=opengl\n[cpu]\ncycles=max\n[sdl]\nwindowresolution="
         "1024x768\n"
         "output=surface\n",
         "1024x768", false, "surface", "max"},
        {"unknown values", "[sdl]\noutput=ddraw\nfullscreen=yes\n[cpu]\ncycles=fixed 3000\n",
         "1600x1000 (optimální poměr)", false, "overlay", "auto"},
        {"marked header", "\xEF\xBB\xBF[sdl]\r\nwindowresolution=1024x768\r\n", "1600x1000 (optimální poměr)",
         false, "overlay", "auto"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // dir_.file only builds the path and creates nothing; the OK test without a file relies on
        // this too.
        const QString cfg = dir_.file(QString::fromUtf8(c.name) + QStringLiteral("/dosbox.cfg"));
        if (c.content)
            dir_.write(QString::fromUtf8(c.name) + QStringLiteral("/dosbox.cfg"), c.content);
        TformSizeForm form(nullptr, kFullHd);
        form.Prepare(cfg);
        EXPECT_EQ(form.cbFormResolutions->currentText(), QString::fromUtf8(c.size));
        EXPECT_EQ(form.chkFullScreenMode->isChecked(), c.fullScreen);
        EXPECT_EQ(form.cbVideoMode->currentText(), QString::fromUtf8(c.output));
        EXPECT_EQ(form.cbCpuCycles->currentText(), QString::fromUtf8(c.cycles));
        // Right after Prepare nothing differs from the file, so the warning must stay hidden in
        // every case.
        EXPECT_TRUE(form.lblWarning->isHidden());
    }
}

// The warning follows each of the four values: it shows while any one differs from what was read
// and hides once all match again.
TEST_F(SizeForm, WarnsWhileAValueDiffersFromTheFile)
{
    TformSizeForm form(nullptr, kFullHd);
    form.Prepare(Cfg("[sdl]\nwindowresolution=1600x1000\noutput=overlay\n"));
    // Shown so that the combo boxes can take the focus Choose gives them before it sends keys.
    form.show();
    Choose(form.cbVideoMode, QStringLiteral("opengl"));
    EXPECT_FALSE(form.lblWarning->isHidden());
    Choose(form.cbVideoMode, QStringLiteral("overlay"));
    EXPECT_TRUE(form.lblWarning->isHidden());
    // setChecked without any key event still updates the warning, so the check box's own change
    // drives it.
    form.chkFullScreenMode->setChecked(true);
    EXPECT_FALSE(form.lblWarning->isHidden());
    form.chkFullScreenMode->setChecked(false);
    EXPECT_TRUE(form.lblWarning->isHidden());
    Choose(form.cbFormResolutions, QStringLiteral("1440x900 (optimální poměr)"));
    EXPECT_FALSE(form.lblWarning->isHidden());

    // a size the list lacks: every change warns, even back to where it was
    TformSizeForm custom(nullptr, kFullHd);
    // 1000x625 is not in the list and so lives only in the custom entry. Going to "max" and back
    // to "auto" matches the file again, yet the warning stays.
    custom.Prepare(Cfg("[sdl]\nwindowresolution=1000x625\n"));
    custom.show();
    Choose(custom.cbCpuCycles, QStringLiteral("max"));
    Choose(custom.cbCpuCycles, QStringLiteral("auto"));
    EXPECT_FALSE(custom.lblWarning->isHidden());
}

// Plus and minus step the width by 10. Each expected height is the width times 10/16 to the
// nearest ten: 1290 gives 806.25, shown as 810, and 210 gives 131.25, shown as 130. The result
// goes into the custom entry, the last item, and the listed size stays in the list.
TEST_F(SizeForm, PlusAndMinusMakeACustomSixteenTenthsSizeWithinLimits)
{
    TformSizeForm form(nullptr, kFullHd);
    form.Prepare(Cfg("[sdl]\nwindowresolution=1280x800\n"));
    form.btnPlus->click();
    EXPECT_EQ(form.cbFormResolutions->currentText(), QStringLiteral("uživatelský 1290x810"));
    EXPECT_EQ(form.cbFormResolutions->currentIndex(), form.cbFormResolutions->count() - 1);
    EXPECT_FALSE(form.lblWarning->isHidden());
    EXPECT_GE(form.cbFormResolutions->findText(QStringLiteral("1280x800 (optimální poměr)")), 0);

    // Prepare is called again on the same form; each call must reset the list and the selection
    // from the new file.
    form.Prepare(Cfg("[sdl]\nwindowresolution=230x144\n"));
    ASSERT_EQ(form.cbFormResolutions->currentText(), QStringLiteral("uživatelský 230x144"));
    form.btnMinus->click();
    form.btnMinus->click();
    EXPECT_EQ(form.cbFormResolutions->currentText(), QStringLiteral("uživatelský 210x130"));
    form.btnMinus->click(); // 200 is not above 200
    EXPECT_EQ(form.cbFormResolutions->currentText(), QStringLiteral("uživatelský 210x130"));

    // plus stops at the usable screen, 1920 by 1014: 1620 by 1010 fits, 1630 by 1020 does not
    form.Prepare(Cfg("[sdl]\nwindowresolution=1610x1010\n"));
    // 1620 gives 1012.5, so 1010 high, which still fits under 1014.
    form.btnPlus->click();
    EXPECT_EQ(form.cbFormResolutions->currentText(), QStringLiteral("uživatelský 1620x1010"));
    form.btnPlus->click();
    EXPECT_EQ(form.cbFormResolutions->currentText(), QStringLiteral("uživatelský 1620x1010"));

    // refused on a listed size: the selection stays, the custom entry holds the copied size
    form.Prepare(Cfg("[sdl]\nwindowresolution=1920x1080\n"));
    // 1930 would be wider than the usable 1920, so the step is refused.
    form.btnPlus->click();
    EXPECT_EQ(form.cbFormResolutions->currentText(), QStringLiteral("1920x1080"));
    EXPECT_EQ(form.cbFormResolutions->itemText(form.cbFormResolutions->count() - 1),
              QStringLiteral("uživatelský 1920x1080"));
}

TEST_F(SizeForm, PreviewShowsTheWindowToScaleOnTheUsableScreen)
{
    TformSizeForm form(nullptr, kFullHd);
    form.Prepare(Cfg("[sdl]\nwindowresolution=960x507\n"));
    // 299 wide, 1014 / 1920 of it high; the window half as wide and high, centred
    ASSERT_EQ(form.ScreenImage->size(), QSize(299, 158));
    // The pixmap has the label's size, so pixel coordinates below are those of the preview. 158
    // comes from 299 × 1014 / 1920 ≈ 157.9.
    const QImage image = form.ScreenImage->pixmap().toImage();
    ASSERT_EQ(image.size(), QSize(299, 158));
    const int w = 150; // Round(960 * 299 / 1920) = Round(149.5): the half goes to the even 150
    // 507 is half of 1014, so the window takes half of 158.
    const int h = 79;
    const int x = 74; // Round((299 - 150) / 2) = Round(74.5)
    const int y = 40; // Round(79 / 2) = Round(39.5)
    // The window is drawn with a red outline over a blue inside. Just past its bottom-right corner
    // the screen shows white, and the preview's own corner at (0,0) is black.
    EXPECT_EQ(image.pixelColor(x, y), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(x + w - 1, y + h - 1), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(x + w, y + h), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(x + w / 2, y + h / 2), QColor(Qt::blue));
    EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::black));
    EXPECT_EQ(image.pixelColor(10, 10), QColor(Qt::white));

    // a portrait screen: the preview is limited by the panel's height and centred in it
    TformSizeForm portrait(nullptr, TScreenArea{QSize(1080, 1920), QSize(1080, 1920), 0});
    // 105 comes from 186 × 1080 / 1920 ≈ 104.6. The top of 40 and the centring are measured in
    // Panel1.
    EXPECT_EQ(portrait.ScreenImage->geometry(), QRect((portrait.Panel1->width() - 105) / 2, 40, 105, 186));
}

// Both cases run Cancel, then OK, on the same file. Only the last of duplicate keys is rewritten,
// while spacing around "=", trailing blanks, CRLF and lines in [autoexec] that merely mention a
// key stay as they were. Missing keys join the end of [sdl] before its blank line. A missing [cpu]
// is appended at the end, after a newline is added to an unterminated last line, and a byte-order
// mark is kept.
TEST_F(SizeForm, OkChangesOnlyTheFourKeysAndCancelNothing)
{
    const struct
    {
        const char *name;
        QByteArray content;
        QByteArray expected;
    } cases[] = {
        {"CRLF, duplicates, autoexec",
         "# mine\r\n[sdl]\r\nfullscreen = true\r\nwindowresolution=800x600\r\noutput=surface\r\n"
         "windowresolution=1024x768 \r\n[cpu]\r\ncycles=max\r\ncycles=fixed 3000\r\n[autoexec]\r\n"
         "mount c \"/home/u/my zavex\"\r\nset windowresolution=1x1\r\nc:\r\n",
         "# mine\r\n[sdl]\r\nfullscreen = false\r\nwindowresolution=800x600\r\noutput=opengl\r\n"
         "windowresolution=1024x640 \r\n[cpu]\r\ncycles=max\r\ncycles=max 50%\r\n[autoexec]\r\n"
         "mount c \"/home/u/my zavex\"\r\nset windowresolution=1x1\r\nc:\r\n"},
        {"byte-order mark, missing keys and section",
         "\xEF\xBB\xBF# mine\n[sdl]\nfullscreen=true\n\n[autoexec]\nc:",
         "\xEF\xBB\xBF# "
         "mine\n[sdl]\nfullscreen=false\nwindowresolution=1024x640\noutput=opengl\n\n[autoexec]\nc:"
         "\n\n[cpu]\ncycles=max 50%\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString cfg = Cfg(c.content);
        // Cancel runs first: it must leave the file byte for byte as written, so the OK run starts
        // from the original content.
        for (const bool ok : {false, true}) {
            TformSizeForm form(nullptr, kFullHd);
            form.Prepare(cfg);
            form.show();
            Choose(form.cbVideoMode, QStringLiteral("opengl"));
            Choose(form.cbFormResolutions, QStringLiteral("1024x640 (optimální poměr)"));
            form.chkFullScreenMode->setChecked(false);
            Choose(form.cbCpuCycles, QStringLiteral("max 50%"));
            // ShowModal blocks in its own loop, so the click is queued beforehand and fires once
            // that loop runs.
            QTimer::singleShot(0, ok ? form.btnOK : form.btnCancel, &QPushButton::click);
            EXPECT_EQ(form.ShowModal(), ok ? QDialog::Accepted : QDialog::Rejected);
            EXPECT_EQ(CfgBytes(), ok ? c.expected : c.content);
        }
    }
}

// Tab from the sizes box reaches the full-screen box (plus and minus take no focus); Esc there,
// with nothing changed, closes the dialog like Cancel and leaves the box and the file as they were.
TEST_F(SizeForm, EscOnTheUntouchedFullScreenBoxCancels)
{
    // "TRUE" in upper case and a spaced "FullScreen = " cover both check box states read from the
    // file.
    for (const char *value : {"TRUE", "false"}) {
        SCOPED_TRACE(value);
        const QByteArray content =
            QByteArray("[sdl]\nFullScreen = ") + value + "\nwindowresolution=1280x800\n";
        const QString cfg = Cfg(content);
        TformSizeForm form(nullptr, kFullHd);
        form.Prepare(cfg);
        const bool checked = form.chkFullScreenMode->isChecked();
        bool open = true;
        // Runs inside ShowModal's loop. The window is made active so that setFocus and the key
        // clicks reach the form's controls.
        QTimer::singleShot(0, &form, [&] {
            QApplication::setActiveWindow(&form);
            form.cbFormResolutions->setFocus(Qt::TabFocusReason);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            EXPECT_EQ(QApplication::focusWidget(), form.chkFullScreenMode);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            // open records whether Esc closed the dialog; the check box must not have flipped
            // either way.
            open = form.isVisible();
            EXPECT_EQ(form.chkFullScreenMode->isChecked(), checked);
            EXPECT_TRUE(form.lblWarning->isHidden());
            // If Esc was eaten, reject() lets ShowModal return, so the test reports the failure
            // below instead of hanging.
            if (open)
                form.reject();
        });
        EXPECT_EQ(form.ShowModal(), QDialog::Rejected);
        EXPECT_FALSE(open) << "Esc did not reach the dialog";
        EXPECT_EQ(CfgBytes(), content);
    }
}

// Enter in the sizes box moves on as Tab, and so does a second Enter: neither lands on plus or
// minus nor presses OK, and the file stays as it was.
TEST_F(SizeForm, EnterTwiceInTheSizesBoxDoesNotPressOk)
{
    const QByteArray content = "[sdl]\nwindowresolution=1280x800\n";
    const QString cfg = Cfg(content);
    TformSizeForm form(nullptr, kFullHd);
    form.Prepare(cfg);
    form.show();
    // The window is activated and the focus given with a tab reason, as when a user tabs in; the
    // Return presses below start from there.
    QApplication::setActiveWindow(&form);
    form.cbFormResolutions->setFocus(Qt::TabFocusReason);
    const QList<QWidget *> buttons{form.btnPlus, form.btnMinus, form.btnOK, form.btnCancel};
    for (int i = 0; i < 2; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        EXPECT_FALSE(buttons.contains(QApplication::focusWidget())) << i;
        EXPECT_TRUE(form.isVisible()) << i;
    }
    // QDialog::Accepted is 1, so 0 shows that OK was never pressed.
    EXPECT_EQ(form.result(), 0);
    EXPECT_EQ(CfgBytes(), content);
    // Tab goes round the dialog without ever landing on plus or minus
    for (int i = 0; i < 12; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_NE(QApplication::focusWidget(), form.btnPlus) << i;
        EXPECT_NE(QApplication::focusWidget(), form.btnMinus) << i;
    }
}

// Needs a real DOSBox. DosBoxWrittenSettings with an empty home gives the file of DOSBox's own
// defaults. The dialog turns "original" into 1600x1000 and keeps DOSBox's default output, so OK
// may change only windowresolution.
TEST_F(SizeForm, OkOverDosBoxDefaultsChangesOnlyTheKeysThatDiffer)
{
    if (QStandardPaths::findExecutable(QStringLiteral("dosbox")).isEmpty())
        TESSVAR_SKIP_FOR_MISSING("DOSBox is not installed");
    TestDir home;
    const QByteArray defaults = DosBoxWrittenSettings(home.path());
    ASSERT_TRUE(defaults.contains("\nwindowresolution=original\n")) << defaults.left(200).toStdString();
    const QString cfg = Cfg(defaults);
    TformSizeForm form(nullptr, kFullHd);
    form.Prepare(cfg);
    EXPECT_EQ(form.cbFormResolutions->currentText(), QStringLiteral("1600x1000 (optimální poměr)"));
    EXPECT_EQ(form.cbVideoMode->currentText(), QStringLiteral("surface"));
    // Called directly, with no modal loop; the result is set on the form all the same.
    form.btnOKClick();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    QByteArray expected = defaults;
    expected.replace("\nwindowresolution=original\n", "\nwindowresolution=1600x1000\n");
    EXPECT_EQ(CfgBytes(), expected);

    // DOSBox reads back what the dialog wrote
    const QByteArray read = DosBoxWrittenSettings(home.path(), cfg);
    EXPECT_TRUE(read.contains("\nwindowresolution=1600x1000\n"));
    EXPECT_TRUE(read.contains("\noutput=surface\n"));
}

TEST_F(SizeForm, OkWithoutAFileWritesNothingAndAFileItCannotReadIsReported)
{
    QList<msgbox::Call> boxes;
    // The hook records every message box and answers IDOK, so the test can count the boxes and
    // read their text and flags.
    msgbox::setHook([&](const msgbox::Call &call) {
        boxes << call;
        return msgbox::IDOK;
    });
    {
        // Without a file, OK accepts and must not create one.
        TformSizeForm form(nullptr, kFullHd);
        form.Prepare(dir_.file(QStringLiteral("DOSBOX/dosbox.cfg")));
        form.btnOKClick();
        EXPECT_EQ(form.result(), QDialog::Accepted);
        EXPECT_FALSE(dir_.exists(QStringLiteral("DOSBOX/dosbox.cfg")));
    }
    // 2 << 20 is 2,097,152 bytes of '#'. The dialog does not use this file: it shows the default
    // size, not 800x600.
    const QByteArray big = "[sdl]\nwindowresolution=800x600\n" + QByteArray(2 << 20, '#');
    Cfg(big);
    TformSizeForm form(nullptr, kFullHd);
    form.Prepare(dir_.file(QStringLiteral("DOSBOX/dosbox.cfg")));
    EXPECT_EQ(form.cbFormResolutions->currentText(), QStringLiteral("1600x1000 (optimální poměr)"));
    // A known result is set first, so an unchanged result proves that btnOKClick did not accept.
    form.setResult(QDialog::Rejected);
    form.btnOKClick();
    // The hook is cleared before any ASSERT can return early, so later tests never inherit it.
    msgbox::setHook({});
    EXPECT_EQ(form.result(), QDialog::Rejected) << "the dialog stays open";
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].text.startsWith(QStringLiteral("Nastavení se nepodařilo uložit do souboru ")));
    EXPECT_EQ(boxes[0].flags, unsigned(msgbox::MB_ICONERROR));
    // The unreadable file is left exactly as it was.
    EXPECT_EQ(CfgBytes(), big);
}

} // namespace
