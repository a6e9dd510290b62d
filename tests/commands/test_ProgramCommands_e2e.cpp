// Program, shell and window commands through the built program.
#include "commandhost.h"
#include "platform/gui/windows.h"
#include "support/skip.h"
#include "support/x11session.h"

#include <cstring>

namespace {

class ProgramRequests : public CommandHost
{
protected:
    // A program that tells it has started and then runs until the test lets it end (30 seconds at
    // the most); it writes its arguments into "started" and removes it when it ends. It lets go of
    // the program's output, which the test reads to its end.
    QString waitingProgram()
    {
        // The script sends its own output to /dev/null so that the program's output pipe closes.
        // It writes the arguments, one per line, to a ".tmp" file and then renames it. A reader
        // therefore never sees "started" before all the arguments are in it. The loop checks for
        // "quit" every 0.05 s, up to 600 times (30 s).
        const QString program = req(QStringLiteral("CEKEJ.SH"));
        writeFile(program, "#!/bin/sh\nexec </dev/null >/dev/null 2>&1\nprintf '%s\\n' \"$@\" > \"" +
                               started_.toUtf8() + ".tmp\"\nmv \"" + started_.toUtf8() + ".tmp\" \"" +
                               started_.toUtf8() + "\"\ni=0\nwhile [ ! -e \"" + quit_.toUtf8() +
                               "\" ] && [ $i -lt 600 ]; do sleep 0.05; i=$((i+1)); done\nrm -f \"" +
                               started_.toUtf8() + "\"\n");
        // Without the owner's execute bit the command could not start the script.
        QFile::setPermissions(program, QFile::permissions(program) | QFileDevice::ExeOwner);
        return program;
    }
    [[nodiscard]] bool waitStarted() const
    {
        // This polls until "started" exists. Because of the rename in the script, the file's
        // contents are complete by then.
        return TessvarProcess::waitFor([this] { return QFileInfo::exists(started_); });
    }

    // Both marker files lie in the parent folder of t_.work(), not in the work folder itself.
    const QString started_ = QFileInfo(t_.work()).absolutePath() + QStringLiteral("/started");
    const QString quit_ = QFileInfo(t_.work()).absolutePath() + QStringLiteral("/quit");
};

class ProgramOutputs : public ProgramRequests
{
protected:
    void SetUp() override { serve(); }
    void TearDown() override
    {
        // "quit" is written first so that a script still waiting ends. The wait for "started" to
        // vanish means no script outlives the test. The errors log is checked only after
        // CommandHost::TearDown.
        writeFile(quit_, "");
        EXPECT_TRUE(TessvarProcess::waitFor([this] { return !QFileInfo::exists(started_); }));
        CommandHost::TearDown();
        EXPECT_EQ(t_.lines(QStringLiteral("errors")), QStringList());
    }
};

TEST_F(ProgramOutputs, RunExeAndWaitKeepsItsRequestUntilTheProgramEnds)
{
    waitingProgram();
    writeFile(req(QStringLiteral("X.TXT")), "x");
    // t_.put leaves the request without waiting for it, so the test can see W.PAR still present
    // while the program runs.
    t_.put(QStringLiteral("W.PAR"), "COMMAND=RUNEXEANDWAIT\r\nFILE=CEKEJ.SH\r\nPARAM=X.TXT\r\n");
    ASSERT_TRUE(waitStarted());
    // The argument is passed as the full path of X.TXT in the request folder, not as the bare
    // name.
    EXPECT_EQ(bytesOf(started_), req(QStringLiteral("X.TXT")).toUtf8() + '\n');
    EXPECT_TRUE(QFileInfo::exists(req(QStringLiteral("W.PAR"))));
    writeFile(quit_, "");
    EXPECT_TRUE(t_.waitGone(QStringLiteral("W.PAR")));
    EXPECT_EQ(t_.lines(QStringLiteral("msgbox")), QStringList());
}

TEST_F(ProgramOutputs, RunExeReturnsWhileTheProgramRuns)
{
    waitingProgram();
    // The unnamed line holds the arguments. The quotes keep "a b" as one argument, so the script
    // writes two lines.
    run(QStringLiteral("R.PAR"), "COMMAND=RUNEXE\r\n\"a b\" c\r\nFILE=CEKEJ.SH\r\n");
    ASSERT_TRUE(waitStarted());
    EXPECT_EQ(bytesOf(started_), QByteArray("a b\nc\n"));
    // No "quit" yet, so the script is still waiting. run() has therefore returned before the
    // program ended.
    EXPECT_FALSE(QFileInfo::exists(quit_));
}

TEST_F(ProgramOutputs, DocumentsAndAddressesAreOpenedByTheDesktop)
{
    writeFile(req(QStringLiteral("FAKTURA.PDF")), "%PDF");
    run(QStringLiteral("1.PAR"), "COMMAND=RUNEXE\r\nFILE=FAKTURA.PDF\r\n");
    // Each "*&*" in the address is expected to arrive as a plain "&".
    run(QStringLiteral("2.PAR"), "COMMAND=PARWWW\r\nhttps://127.0.0.1/platba?castka=10*&*mena=CZK*&*x=1\r\n");
    ASSERT_TRUE(t_.waitLines(QStringLiteral("opened"), 2));
    // The two openers run side by side, so their lines come in either order.
    QStringList opened = t_.lines(QStringLiteral("opened"));
    opened.sort();
    QStringList expected{req(QStringLiteral("FAKTURA.PDF")),
                         QStringLiteral("https://127.0.0.1/platba?castka=10&mena=CZK&x=1")};
    expected.sort();
    EXPECT_EQ(opened, expected);
}

TEST_F(ProgramOutputs, RunExeAndWaitSaysWhyAProgramDidNotStart)
{
    // The logged box holds a title, a number field and the system's text for ENOENT, so the text
    // follows the running locale.
    run(QStringLiteral("1.PAR"), "COMMAND=RUNEXEANDWAIT\r\nFILE=/neni/ZAVEX.EXE\r\n");
    EXPECT_EQ(t_.lines(QStringLiteral("msgbox")),
              QStringList{QStringLiteral("TESSVAR\t16\t") + QString::fromLocal8Bit(std::strerror(ENOENT))});
}

class Shortcut : public ProgramRequests
{
};

TEST_F(Shortcut, PutsALauncherOnTheUsersDesktop)
{
    const QString home = QFileInfo(t_.work()).absolutePath() + QStringLiteral("/home");
    // The desktop folder is named in user-dirs.dirs. An empty XDG_CONFIG_HOME falls back to
    // $HOME/.config, where that file lies.
    writeFile(home + QStringLiteral("/.config/user-dirs.dirs"), "XDG_DESKTOP_DIR=\"$HOME/Plocha\"\n");
    serve({QStringLiteral("HOME=") + home, QStringLiteral("XDG_CONFIG_HOME=")});
    const QString program = t_.work() + QStringLiteral("/Z50.EXE");
    writeFile(program, "#!/bin/sh\n");
    QFile::setPermissions(program, QFile::permissions(program) | QFileDevice::ExeOwner);

    // The second line is the target program. The third is the link name, sent as single-byte text
    // ending in ".lnk".
    run(QStringLiteral("1.PAR"), "COMMAND=SHORTCUT\r\n" + t_.work().toUtf8() +
                                     "/Z50.EXE\r\n\xDA\xE8"
                                     "etnictv\xED Zavex.lnk\r\n");

    // The launcher is expected under the UTF-8 form of the name, with ".lnk" replaced by
    // ".desktop".
    const QString launcher = home + QStringLiteral("/Plocha/Účetnictví Zavex.desktop");
    const QByteArray text = bytesOf(launcher);
    EXPECT_TRUE(text.startsWith("[Desktop Entry]\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("\nName=Účetnictví Zavex\n")) << text.toStdString();
    EXPECT_TRUE(text.contains(QByteArray("\nExec=" + program.toUtf8() + "\n"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QByteArray("\nPath=" + t_.work().toUtf8() + "/\n"))) << text.toStdString();
    // Exactly one file on the desktop: nothing else is left behind beside the launcher.
    EXPECT_EQ(QDir(home + QStringLiteral("/Plocha")).entryList(QDir::Files),
              QStringList{QFileInfo(launcher).fileName()});
}

class ActiveWindow : public ProgramRequests
{
protected:
    void SetUp() override
    {
        if (!X11Session::available())
            TESSVAR_SKIP_FOR_MISSING("Xvfb or openbox is not installed");
        // The session is started before serve(), so the program starts with the X server already
        // running.
        ASSERT_TRUE(session_.start()) << session_.error().toStdString();
        serve();
    }
    void TearDown() override
    {
        // The program is stopped before its X server.
        ProgramRequests::TearDown();
        session_.stop();
    }

    X11Session session_;
};

TEST_F(ActiveWindow, IsWrittenAsItsX11IdInDecimal)
{
    TestWindow window(QStringLiteral("Zavex"));
    // The window is made active first, so AWINHANDLE has that window to report.
    ASSERT_TRUE(platform::windows::activate(window.id()));
    run(QStringLiteral("1.PAR"),
        "COMMAND=AWINHANDLE\r\nFILE=" + req(QStringLiteral("HWND.TXT")).toUtf8() + "\r\n");
    // The id is written in decimal and ended by CR LF.
    EXPECT_EQ(bytesOf(req(QStringLiteral("HWND.TXT"))), QByteArray::number(quint64(window.id())) + "\r\n");
}

} // namespace
