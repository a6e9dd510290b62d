// Dialogs driven as a user drives them: a program of their own on a private X server with openbox,
// the real keyboard and pointer through xdotool. The settings dialog's keys and mouse picks over a
// dosbox.cfg, and message boxes whose text is far longer than the screen.
#include "support/helperprogram.h"
#include "support/testdir.h"
#include "support/x11session.h"

#include <QDeadlineTimer>
#include <QRect>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <functional>

namespace {

QRect ParseRect(const QString &Text)
{
    const QStringList parts = Text.split(QLatin1Char(','));
    if (parts.size() != 4)
        return {};
    return {parts[0].toInt(), parts[1].toInt(), parts[2].toInt(), parts[3].toInt()};
}

// The value of "name=value" in a line of the probe.
QString Field(const QString &Line, const QString &Name)
{
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("(?:^| )") + Name + QStringLiteral("=(\\S*)")).match(Line);
    return m.hasMatch() ? m.captured(1) : QString();
}

// Clicks at a point of the screen with the real pointer.
bool ClickAt(QPoint Point)
{
    return HelperProgram::run(QStringLiteral("xdotool"),
                              {QStringLiteral("mousemove"), QStringLiteral("--sync"),
                               QString::number(Point.x()), QString::number(Point.y()),
                               QStringLiteral("click"), QStringLiteral("1")}) == 0;
}

class DialogsOnScreen : public X11Test
{
protected:
    void TearDown() override
    {
        probe_.stop(2000);
        X11Test::TearDown();
    }

    void Start(const QStringList &Args)
    {
        ASSERT_TRUE(probe_.start(QStringLiteral(DIALOGS_PROBE), Args, HelperProgram::Output::Capture));
    }
    // The probe's next line; empty when none came in time.
    QString Line(int TimeoutMs = 30000) { return QString::fromUtf8(probe_.readLine(TimeoutMs)).trimmed(); }

    // The settings dialog over a dosbox.cfg with Content, once it is on screen with the focus in
    // its first control, the sizes box; start_ is its state then.
    void StartSettings(const QByteArray &Content)
    {
        cfg_ = dir_.write(QStringLiteral("DOSBOX/dosbox.cfg"), Content);
        content_ = Content;
        Start({QStringLiteral("settings"), cfg_});
        window_ = xdo::findWindow(QStringLiteral("^Zavex v re.*DOSBOX - nastaven"));
        ASSERT_FALSE(window_.isEmpty());
        start_ = State(
            [](const QString &S) { return Field(S, QStringLiteral("focus")) != QLatin1String("none"); });
        ASSERT_EQ(Field(start_, QStringLiteral("focus")), QStringLiteral("cbFormResolutions"))
            << start_.toStdString();
    }
    // Presses the keys, then asks for the dialog's state: the probe's next line.
    QString After(const QStringList &Keys)
    {
        EXPECT_TRUE(xdo::keys(Keys + QStringList{QStringLiteral("F12")}));
        return Line();
    }
    // Asks for the state until Wanted holds (at most 30 s): the last state, empty when it never held.
    QString State(const std::function<bool(const QString &)> &Wanted)
    {
        const QDeadlineTimer deadline(30000);
        while (!deadline.hasExpired()) {
            if (!xdo::keys({QStringLiteral("F12")}))
                return {};
            const QString state = Line(2000);
            if (state.startsWith(QLatin1String("state ")) && Wanted(state))
                return state;
        }
        return {};
    }
    [[nodiscard]] QByteArray Cfg() const { return dir_.read(QStringLiteral("DOSBOX/dosbox.cfg")); }

    HelperProgram probe_;
    TestDir dir_;
    QString cfg_;
    QByteArray content_;
    QString window_;
    QString start_;
};

// Tab from the sizes box to the full-screen box, Esc: nothing was changed, so Esc closes the
// dialog like Storno, and the file keeps its value, checked or not.
TEST_F(DialogsOnScreen, EscOnTheUntouchedFullScreenBoxClosesTheDialog)
{
    if (IsSkipped())
        return;
    for (const char *value : {"TRUE", "false"}) {
        SCOPED_TRACE(value);
        ASSERT_NO_FATAL_FAILURE(
            StartSettings(QByteArray("[sdl]\nFullScreen = ") + value + "\nwindowresolution=1280x800\n"));
        const QString full =
            QLatin1String(value) == QLatin1String("TRUE") ? QStringLiteral("1") : QStringLiteral("0");
        const QString onBox = After({QStringLiteral("Tab")});
        ASSERT_EQ(Field(onBox, QStringLiteral("focus")), QStringLiteral("chkFullScreenMode"))
            << onBox.toStdString();
        EXPECT_EQ(Field(onBox, QStringLiteral("full")), full);
        const QString after = After({QStringLiteral("Escape")});
        EXPECT_EQ(after, QStringLiteral("result 0")) << "Esc was taken by the box";
        if (after != QLatin1String("result 0")) {
            EXPECT_EQ(Field(after, QStringLiteral("full")), full) << "the untouched box flipped";
            EXPECT_EQ(Field(after, QStringLiteral("warning")), QStringLiteral("0"));
        }
        probe_.stop(2000);
        EXPECT_EQ(Cfg(), content_);
    }
}

// Enter in the sizes box moves on as Tab, and so does a second Enter: the focus never lands on
// plus or minus, and OK is not pressed; the file stays as it was.
TEST_F(DialogsOnScreen, EnterTwiceInTheSizesBoxDoesNotPressOk)
{
    if (IsSkipped())
        return;
    ASSERT_NO_FATAL_FAILURE(StartSettings("[sdl]\nwindowresolution=1280x800\n"));
    QString state = start_;
    for (int i = 0; i < 2; ++i) {
        state = After({QStringLiteral("Return")});
        ASSERT_TRUE(state.startsWith(QLatin1String("state ")))
            << i << " the dialog closed: " << state.toStdString();
        const QString focus = Field(state, QStringLiteral("focus"));
        EXPECT_NE(focus, QStringLiteral("btnPlus")) << i;
        EXPECT_NE(focus, QStringLiteral("btnMinus")) << i;
        EXPECT_NE(focus, QStringLiteral("btnOK")) << i;
    }
    EXPECT_EQ(Field(state, QStringLiteral("size")), QStringLiteral("1280x800_(optimální_poměr)"));
    EXPECT_EQ(After({QStringLiteral("Escape")}), QStringLiteral("result 0"));
    probe_.stop(2000);
    EXPECT_EQ(Cfg(), content_);
}

// An item of the video modes picked with the mouse while the focus is in the sizes box: the
// video modes take the focus and its colour (and the sizes box gives it up), and leaving them
// validates the pick as it does a pick with the keys, so that Esc on coming back passes on to
// the dialog instead of undoing the pick.
TEST_F(DialogsOnScreen, AnItemPickedWithTheMouseIsEnteredAndValidatedAsWithTheKeys)
{
    if (IsSkipped())
        return;
    ASSERT_NO_FATAL_FAILURE(StartSettings("[sdl]\nwindowresolution=1280x800\noutput=overlay\n"));
    const QRect combo = ParseRect(Field(start_, QStringLiteral("cbVideoMode")));
    ASSERT_FALSE(combo.isEmpty()) << start_.toStdString();
    ASSERT_TRUE(ClickAt(combo.center()));
    const QString open = State([](const QString &S) { return !Field(S, QStringLiteral("popup")).isEmpty(); });
    const QStringList items = Field(open, QStringLiteral("popup")).split(QLatin1Char(';'));
    ASSERT_EQ(items.size(), 4) << open.toStdString();
    const QStringList opengl = items[2].split(QLatin1Char(','));
    ASSERT_TRUE(ClickAt(QPoint(opengl[0].toInt(), opengl[1].toInt())));
    const QString picked =
        State([](const QString &S) { return Field(S, QStringLiteral("popup")).isEmpty(); });
    EXPECT_EQ(Field(picked, QStringLiteral("video")), QStringLiteral("opengl")) << picked.toStdString();
    EXPECT_EQ(Field(picked, QStringLiteral("focus")), QStringLiteral("cbVideoMode")) << picked.toStdString();
    EXPECT_EQ(Field(picked, QStringLiteral("colouredcontrols")), QStringLiteral("cbVideoMode"))
        << picked.toStdString();

    const QString next = After({QStringLiteral("Tab")});
    EXPECT_EQ(Field(next, QStringLiteral("focus")), QStringLiteral("cbCpuCycles")) << next.toStdString();
    const QString back = After({QStringLiteral("shift+Tab")});
    EXPECT_EQ(Field(back, QStringLiteral("focus")), QStringLiteral("cbVideoMode")) << back.toStdString();
    const QString after = After({QStringLiteral("Escape")});
    EXPECT_EQ(after, QStringLiteral("result 0")) << "Esc undid the validated pick: " << after.toStdString();
    probe_.stop(2000);
    EXPECT_EQ(Cfg(), content_);
}

// A message box with a 100,000-line text ("ZZIP" of an archive with that many bad entries) fits
// the work area, its button is on screen inside the box, and a click on it closes the box.
TEST_F(DialogsOnScreen, AMessageBoxWithAHundredThousandLinesFitsTheScreen)
{
    if (IsSkipped())
        return;
    for (const char *mode : {"msgbox", "zmessagebox"}) {
        SCOPED_TRACE(mode);
        Start({QString::fromLatin1(mode), QStringLiteral("100000")});
        const QString shown = Line(120000);
        ASSERT_TRUE(shown.startsWith(QLatin1String("shown frame="))) << shown.toStdString();
        const QRect frame = ParseRect(Field(shown, QStringLiteral("frame")));
        const QRect button = ParseRect(Field(shown, QStringLiteral("button")));
        const QRect area = ParseRect(Field(shown, QStringLiteral("workarea")));
        ASSERT_FALSE(area.isEmpty()) << shown.toStdString();
        EXPECT_TRUE(area.contains(frame)) << shown.toStdString();
        EXPECT_TRUE(frame.contains(button)) << shown.toStdString();
        ASSERT_TRUE(area.contains(button)) << shown.toStdString();
        ASSERT_TRUE(ClickAt(button.center()));
        EXPECT_EQ(Line(60000), QStringLiteral("result 1"));
        EXPECT_TRUE(probe_.waitForEnd(30000));
    }
}

} // namespace
