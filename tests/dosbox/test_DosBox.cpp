// DOSBox start without a display: where the window goes, the size from dosbox.cfg, a failed start.
#include "dosbox/DosBox.h"
#include "platform/gui/msgbox.h"
#include "support/testdir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <optional>

namespace {

namespace msgbox = platform::msgbox;

// Each expected point follows one rule. If the window fits the work area, it is centred there:
// 1024x768 gives ((1920-1024)/2, (1040-768)/2) = (448, 136). Otherwise, if it fits the screen, it
// is centred on the screen: 1900x1050 gives (10, 15). Any other size gives the origin, as does a
// non-numeric, negative or absent size.
TEST(DosBoxWindowPosition, CentresInTheWorkAreaOrOnTheScreenOrNowhere)
{
    const QSize screen(1920, 1080);
    const QSize workArea(1920, 1040);
    const struct
    {
        std::optional<TResolution> size;
        QPoint expected;
    } cases[] = {
        {TResolution(1024, 768, false), {448, 136}},
        {TResolution(1023, 767, false), {448, 136}}, // halves round toward zero
        {TResolution(1920, 1040, false), {0, 0}},    // exactly the work area
        {TResolution(1900, 1050, false), {10, 15}},  // fits the screen only: centred on it
        {TResolution(1920, 1080, false), {0, 0}},
        {TResolution(2560, 1440, false), {0, 0}}, // larger than the screen
        {TResolution(1921, 600, false), {0, 0}},
        {TResolution(QStringLiteral("original")), {0, 0}},
        {TResolution(-640, 400, false), {0, 0}},
        {std::nullopt, {0, 0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.size ? c.size->ToString(true).toStdString() : std::string("none"));
        // An absent size is passed as a null pointer, and the case list expects the origin for it,
        // the same as for an unusable size.
        EXPECT_EQ(DosBoxWindowPosition(c.size ? &*c.size : nullptr, screen, workArea), c.expected);
    }
}

// DOSBox as one test knows it.
class DosBoxCfg : public ::testing::Test
{
protected:
    TestDir dir_;
    TDosBox dosBox_;
};

// A missing file, a blank value, a missing key, a commented key or a key outside [sdl] gives no
// result. A value present but not in WxH form, quotes included, gives 0 by 0. Section and key
// names match in any case, and blanks and CR are trimmed. The last [sdl] value wins, and lines
// under [autoexec] never count as settings.
TEST_F(DosBoxCfg, WindowSizeComesFromTheSdlSectionOnly)
{
    const struct
    {
        const char *name;
        const char *content; // nullptr: no file
        std::optional<QSize> expected;
    } cases[] = {
        {"missing", nullptr, std::nullopt},
        {"plain", "[sdl]\nfullscreen=false\nwindowresolution=1024x768\noutput=surface\n", QSize(1024, 768)},
        {"cases", "[SDL]\r\n  WindowResolution = 800x600 \r\n", QSize(800, 600)},
        {"quoted", "[sdl]\nwindowresolution=\"640x400\"\n", QSize(0, 0)}, // DOSBox keeps the quotes
        {"last one counts", "[sdl]\nwindowresolution=800x600\n[cpu]\n[sdl]\nwindowresolution=1024x768\n",
         QSize(1024, 768)},
        {"unparsable", "[sdl]\nwindowresolution=original\n", QSize(0, 0)},
        {"blank", "[sdl]\nwindowresolution=  \n", std::nullopt},
        {"no key", "[sdl]\nfullscreen=true\n", std::nullopt},
        {"other section", "[render]\nwindowresolution=1024x768\n[sdl]\noutput=opengl\n", std::nullopt},
        {"commented", "[sdl]\n#windowresolution=1024x768\n", std::nullopt},
        {"autoexec",
         "[sdl]\nwindowresolution=1280x800\n[autoexec]\n# Lines here are DOS commands.\nmount c \"/home/u/my "
         "zavex\"\nset windowresolution=1x1\nc:\n",
         QSize(1280, 800)},
        {"only autoexec", "[autoexec]\nmount c .\n[sdl]\nwindowresolution=1366x768\n", QSize(1366, 768)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The path is taken for every case, so the missing case asks about a file that was never
        // written.
        const QString cfg = dir_.file(QString::fromUtf8(c.name) + QStringLiteral("/dosbox.cfg"));
        if (c.content)
            dir_.write(QString::fromUtf8(c.name) + QStringLiteral("/dosbox.cfg"), c.content);
        const std::unique_ptr<TResolution> size = GetDosBoxResolution(cfg);
        ASSERT_EQ(size != nullptr, c.expected.has_value());
        if (size) {
            EXPECT_EQ(QSize(size->Width, size->Height), *c.expected);
        }
    }
}

// Neither command line names a real program: one goes through the search path, and one is a quoted
// path into the test folder. Each must give exactly one error box with the system text for ENOENT,
// and no process, no window and no call of the end handler.
TEST_F(DosBoxCfg, MissingProgramShowsOneBoxAndStartsNothing)
{
    dosBox_.DosBoxCfgPath = dir_.file(QStringLiteral("DOSBOX/dosbox.cfg"));
    QList<msgbox::Call> boxes;
    // The hook records each box instead of showing it and answers OK, so the start does not block
    // on a dialog.
    msgbox::setHook([&](const msgbox::Call &call) {
        boxes << call;
        return int(msgbox::IDOK);
    });
    int ends = 0;
    const QStringList lines{QStringLiteral("no-such-dosbox-tessvar -conf dosbox.cfg"),
                            QStringLiteral("\"") + dir_.path() +
                                QStringLiteral("\\DOSBOX\\DOSBOX.EXE\" -noconsole")};
    for (const QString &line : lines) {
        SCOPED_TRACE(line.toStdString());
        boxes.clear();
        RunWithDisableCloseButton(dosBox_, line, [&] { ++ends; });
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_EQ(boxes[0].caption, QStringLiteral("TESSVAR"));
        EXPECT_EQ(boxes[0].flags, unsigned(msgbox::MB_ICONERROR));
        EXPECT_EQ(boxes[0].text, QString::fromLocal8Bit(std::strerror(ENOENT)));
        EXPECT_EQ(dosBox_.DosBoxWaitThread.Pid(), 0);
        EXPECT_EQ(dosBox_.DosBoxWindow, 0u);
        EXPECT_FALSE(IsDosBoxRunning(dosBox_));
    }
    // Clearing the hook leaves nothing holding a reference to the local list once it goes out of
    // scope.
    msgbox::setHook({});
    // Stopping when nothing was started must not call the end handler, which the final check on
    // ends confirms.
    StopDosBox(dosBox_, 100); // nothing to stop
    EXPECT_EQ(ends, 0);
}

} // namespace
