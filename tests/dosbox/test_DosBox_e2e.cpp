// The built program with real DOSBox on a private X server: the window it prepares, a request
// written from the DOS side, and the program's end with DOSBox's. And a DOSBox that cannot start.
#include "DosBoxTesting.h"
#include "dosbox/DosBox.h"
#include "support/TessvarProcess.h"

#include <cerrno>
#include <cstring>

namespace {

namespace windows = platform::windows;

// The DOS side: waits for the host's GO.TXT, then asks for the foreground window's handle (the
// request written under another name and renamed, so it is never read half-written), waits until
// the request is gone and the answer is there, and ends DOSBox. RESCAN lets DOSBox see files that
// the host created.
const QByteArray kZavexBat = "@echo off\r\n"
                             ":go\r\n"
                             "rescan\r\n"
                             "if not exist C:\\GO.TXT goto go\r\n"
                             "echo COMMAND=AWINHANDLE> C:\\TESSVAR\\REQ.TMP\r\n"
                             "echo FILE=C:\\TESSVAR\\HWND.TXT>> C:\\TESSVAR\\REQ.TMP\r\n"
                             "ren C:\\TESSVAR\\REQ.TMP REQ.PAR\r\n"
                             ":wait\r\n"
                             "rescan\r\n"
                             "if exist C:\\TESSVAR\\REQ.PAR goto wait\r\n"
                             "if not exist C:\\TESSVAR\\HWND.TXT goto wait\r\n"
                             "exit\r\n";

class DosBoxEndToEnd : public DosBoxX11Test
{
protected:
    // The work folder's DOSBOX\dosbox.cfg: a 640 by 400 window, C: is the work folder.
    QString WriteConfig()
    {
        WriteFile(QStringLiteral("ZAVEX.BAT"), kZavexBat);
        return WriteFile(QStringLiteral("DOSBOX/dosbox.cfg"), DosBoxTestConfig(t_.work(), "ZAVEX.BAT"));
    }

    QString WriteFile(const QString &name, const QByteArray &bytes) const
    {
        const QString path = t_.work() + QLatin1Char('/') + name;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        return path;
    }

    TessvarProcess t_;
};

TEST_F(DosBoxEndToEnd, ProgramPreparesDosBoxServesItAndEndsWithIt)
{
    const QString cfg = WriteConfig();
    QProcess *tessvar = t_.start(
        {QStringLiteral("-P") + t_.work(), QStringLiteral("-SDOSBOX.EXE -conf \"") + cfg + QLatin1Char('"')},
        {QStringLiteral("QT_QPA_PLATFORM=xcb"), QStringLiteral("SDL_AUDIODRIVER=dummy")});

    windows::WindowId w = 0;
    ASSERT_TRUE(TessvarProcess::waitFor([&] { return (w = FindDosBoxWindow()) != 0; }));
    // The program is done with the window once it is unlocked and in front.
    ASSERT_TRUE(TessvarProcess::waitFor([&] {
        return !windows::hasCloseButton(w) && windows::activeWindow() == w;
    })) << "close button "
        << windows::hasCloseButton(w) << ", active " << windows::activeWindow();
    const TResolution size(640, 400, false);
    const QPoint expected = DosBoxWindowPosition(&size, QSize(1920, 1080), windows::workArea().size());
    EXPECT_EQ(expected, QPoint(640, 340));
    EXPECT_EQ(windows::frameGeometry(w).topLeft(), expected);

    const qint64 dosbox = windows::windowPid(w);
    ASSERT_GT(dosbox, 0);
    ExpectOnFirstCpuOnly(dosbox);

    WriteFile(QStringLiteral("GO.TXT"), "go\r\n");
    ASSERT_TRUE(tessvar->waitForFinished(60000)) << "the program did not end with DOSBox";
    EXPECT_EQ(tessvar->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(tessvar->exitCode(), 0);
    QFile answer(t_.request(QStringLiteral("HWND.TXT")));
    ASSERT_TRUE(answer.open(QIODevice::ReadOnly));
    EXPECT_EQ(answer.readAll(), QByteArray::number(qulonglong(w)) + "\r\n");
    EXPECT_FALSE(QFileInfo::exists(t_.request(QStringLiteral("REQ.PAR"))));
    EXPECT_EQ(t_.lines(QStringLiteral("msgbox")), QStringList());
    EXPECT_EQ(t_.lines(QStringLiteral("errors")), QStringList());
}

TEST(DosBoxMissing, OneBoxAndTheProgramStaysServing)
{
    TessvarProcess t;
    QProcess *tessvar =
        t.start({QStringLiteral("-P") + t.work(), QStringLiteral("-Sno-such-dosbox-tessvar -conf x.cfg")});
    ASSERT_TRUE(t.waitLines(QStringLiteral("msgbox"), 1));
    t.waitUntilServing(tessvar);
    EXPECT_EQ(t.lines(QStringLiteral("msgbox")),
              QStringList{QStringLiteral("TESSVAR\t16\t") + QString::fromLocal8Bit(std::strerror(ENOENT))});
    EXPECT_TRUE(t.quit(tessvar));
    EXPECT_EQ(tessvar->exitCode(), 0);
}

} // namespace
