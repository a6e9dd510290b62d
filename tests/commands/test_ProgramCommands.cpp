// Starting programs, opening documents and addresses, desktop launchers and the active window.
#include "commands/ProgramCommands.h"
#include "commandtest.h"
#include "platform/gui/windows.h"
#include "support/skip.h"
#include "support/x11session.h"

#include <QDeadlineTimer>
#include <QThread>
#include <QTimer>

#include <cstring>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

// Bounded wait for a file that another process writes (renamed into place whole).
QByteArray waitForFile(const QString &path)
{
    // The wait is bounded at 10 s, and an empty result comes back if the file never appears.
    // Writers rename the file into place, so once it exists its content is complete.
    const QDeadlineTimer deadline(10000);
    while (!QFileInfo::exists(path) && !deadline.hasExpired())
        QThread::msleep(10);
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The commands with an "xdg-open" of the test's own first in PATH, which records its argument.
class ProgramCommands : public CommandTest
{
protected:
    // The stub xdg-open appends its first argument to opened.tmp and then renames that to opened.
    // Putting bin at the front of PATH makes the commands find the stub before the system's
    // xdg-open.
    void SetUp() override
    {
        CommandTest::SetUp();
        oldPath_ = qgetenv("PATH");
        const QString opener =
            write("bin/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"" + path("opened.tmp").toUtf8() +
                                      "\"\nmv \"" + path("opened.tmp").toUtf8() + "\" \"" +
                                      path("opened").toUtf8() + "\"\n");
        // The shell script runs only with the owner's execute bit set.
        QFile::setPermissions(opener, QFile::permissions(opener) | QFileDevice::ExeOwner);
        qputenv("PATH", path("bin").toUtf8() + ':' + oldPath_);
    }
    // After PATH is restored, every test must leave no message box and nothing shown. A test that
    // expects a box has to clear boxes_ itself.
    void TearDown() override
    {
        qputenv("PATH", oldPath_);
        CommandTest::TearDown();
        EXPECT_TRUE(boxes_.isEmpty());
        EXPECT_EQ(seen().shown, 0);
    }
    // A program that writes its arguments, one per line, to the file Out.
    QString recorder(const char *name, const char *out)
    {
        // This writes each argument on its own line to Out.tmp and renames that to Out. With no
        // arguments the file is empty. The name may contain a blank, as "my prog" does.
        const QString program = write(
            name, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" + path(out).toUtf8() +
                      ".tmp\"\nmv \"" + path(out).toUtf8() + ".tmp\" \"" + path(out).toUtf8() + "\"\n");
        QFile::setPermissions(program, QFile::permissions(program) | QFileDevice::ExeOwner);
        return program;
    }
    [[nodiscard]] QString opened() { return QString::fromUtf8(waitForFile(path("opened"))); }

    QByteArray oldPath_;
};

// Double quotes group words and \" inside quotes gives a quote. Backslashes in paths stay, and
// $HOME is not expanded. Empty parameters start the program with no arguments, which gives an
// empty file.
TEST_F(ProgramCommands, RunExeStartsAProgramWithArgumentsSplitAsWindowsSplitsThem)
{
    const struct
    {
        const char *params;
        const char *argv;
    } cases[] = {
        {R"(a "b c" C:\DATA\X.TXT "q\"x" $HOME)", "a\nb c\nC:\\DATA\\X.TXT\nq\"x\n$HOME\n"},
        {"", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.params);
        QFile::remove(path("args"));
        RunExe64(recorder("my prog", "args"), QString::fromUtf8(c.params), QString());
        EXPECT_EQ(waitForFile(path("args")), QByteArray(c.argv));
    }
}

// A target that is not a program goes to xdg-open. The stub records only its first argument, which
// must be the target itself rather than the "ignored" parameters.
TEST_F(ProgramCommands, RunExeOpensDocumentsFoldersAndAddresses)
{
    write("FAKTURA.PDF", "%PDF");
    write("DATA/.keep", "");
    const QString cases[] = {path("FAKTURA.PDF"), path("DATA"),
                             QStringLiteral("https://127.0.0.1/a?b=1&c=2")};
    for (const QString &target : cases) {
        SCOPED_TRACE(target.toStdString());
        QFile::remove(path("opened"));
        RunExe64(target, QStringLiteral("ignored"), QString());
        EXPECT_EQ(opened(), target + QLatin1Char('\n'));
    }
}

// The bare X.TXT and the FILE=RUN.SH program are both looked up in the request folder, so the
// program receives X.TXT's full path.
TEST_F(ProgramCommands, RunExeRequestTakesBareNamesInTheRequestFolder)
{
    recorder("RUN.SH", "args");
    write("X.TXT", "x");
    RunExeRequest(request({QStringLiteral("X.TXT"), QStringLiteral("FILE=RUN.SH")}), requestDir(), false);
    EXPECT_EQ(waitForFile(path("args")), path("X.TXT").toUtf8() + '\n');
}

TEST_F(ProgramCommands, RunExeAndWaitReturnsOnlyWhenTheProgramHasEnded)
{
    recorder("RUN.SH", "args");
    write("X.TXT", "x");
    RunExeRequest(request({QStringLiteral("FILE=RUN.SH"), QStringLiteral("PARAM=X.TXT")}), requestDir(),
                  true);
    // No waiting here: the program has written its file before the routine returned.
    ASSERT_TRUE(exists("args"));
    EXPECT_EQ(read("args"), path("X.TXT").toUtf8() + '\n');
    // The command line is split into program and arguments, so "2 3" arrives as one argument.
    EXPECT_EQ(RunExeAndWait64(path("RUN.SH") + QStringLiteral(" 1 \"2 3\"")), 1);
    EXPECT_EQ(read("args"), QByteArray("1\n2 3\n"));
    // An empty command starts nothing and gives 0.
    EXPECT_EQ(RunExeAndWait64(QString()), 0);
}

// "*&*" joins parameter pieces into "&", while a "*&" without the closing star stays as written. A
// line without WWW= is taken as the address too.
TEST_F(ProgramCommands, ShowWwwJoinsTheParametersAndOpensTheAddress)
{
    const struct
    {
        const char *line;
        const char *opened;
    } cases[] = {
        {"WWW=https://127.0.0.1/f?a=1*&*b=2*&*c=3", "https://127.0.0.1/f?a=1&b=2&c=3\n"},
        {"https://127.0.0.1/g?x=*&", "https://127.0.0.1/g?x=*&\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        QFile::remove(path("opened"));
        ShowWWW64(request({QString::fromUtf8(c.line)}));
        EXPECT_EQ(opened(), QString::fromUtf8(c.opened));
    }
}

TEST_F(ProgramCommands, NothingToStartOrOpenDoesNothing)
{
    // An empty program and a missing program both start nothing. TearDown's checks also show they
    // raise no message box, unlike RunExeAndWait64 at the next test.
    RunExe64(QString(), QStringLiteral("x"), QString());
    RunExe64(path("NENI.EXE"), QString(), QString());
    ShowWWW64(request({QStringLiteral("WWW=")}));
    // A program path in quotes is not handed to xdg-open.
    RunExeAndWait64(QStringLiteral("\"") + recorder("RUN.SH", "args") + QStringLiteral("\""));
    EXPECT_FALSE(exists("opened"));
}

TEST_F(ProgramCommands, RunExeAndWaitSaysWhyAProgramDidNotStart)
{
    // A program that does not exist gives 0 and one error box with the system's text for ENOENT.
    EXPECT_EQ(RunExeAndWait64(path("NENI.EXE") + QStringLiteral(" a")), 0);
    EXPECT_EQ(boxes_,
              QList<Box>{box(QString::fromLocal8Bit(std::strerror(ENOENT)), platform::msgbox::MB_ICONERROR)});
    // The box is cleared so TearDown's empty-box check holds.
    boxes_.clear();
}

// ---- SHORTCUT -----------------------------------------------------------------------------

struct LinkCase
{
    const char *file;
    const char *link;
    // When the field is nullptr, the request must create no launcher at all.
    const char *created; // the launcher's name on the desktop; nullptr: none
};

// The launcher is named from the link text with its last suffix dropped, so "Zavex 2024.lnk" gives
// "Zavex 2024" and "Účetnictví.v2.odkaz" keeps ".v2". With no link text, the name comes from the
// program's base name, even for a Windows path. An empty file gives no launcher.
const LinkCase kLinks[] = {
    {"@/Z50.EXE", "", "Z50.desktop"},
    {R"(C:\ZAVEX\ZAVEX10.EXE)", "", "ZAVEX10.desktop"},
    {"@/Z50.EXE", "Zavex", "Zavex.desktop"},
    {"@/Z50.EXE", "Zavex 2024.lnk", "Zavex 2024.desktop"},
    {"@/Z50.EXE", "Účetnictví.v2.odkaz", "Účetnictví.v2.desktop"},
    {"", "Zavex", nullptr},
};

TEST_F(ProgramCommands, ShortcutPutsANamedLauncherOnTheDesktop)
{
    const QByteArray oldHome = qgetenv("HOME");
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    // HOME and XDG_CONFIG_HOME point into the test folder, and user-dirs.dirs names $HOME/Plocha
    // as the desktop, so launchers land there. Both are restored at the end.
    qputenv("HOME", dir_.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", dir_.file(QStringLiteral("config")).toUtf8());
    write("config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/Plocha\"\n");
    const QString desktop = dir_.file(QStringLiteral("Plocha"));
    write("Z50.EXE", "MZ");
    for (const LinkCase &c : kLinks) {
        SCOPED_TRACE(c.link);
        QDir(desktop).removeRecursively();
        CreateShortCut64(request({expand(c.file), QString::fromUtf8(c.link)}));
        const QStringList created = QDir(desktop).entryList(QDir::Files);
        EXPECT_EQ(created, c.created ? QStringList{QString::fromUtf8(c.created)} : QStringList());
        if (!c.created)
            continue;
        const QString launcher = desktop + QLatin1Char('/') + QString::fromUtf8(c.created);
        const QString text = QString::fromUtf8(waitForFile(launcher));
        // chopped(8) drops ".desktop", so "Zavex 2024.desktop" must carry the line "Name=Zavex
        // 2024".
        EXPECT_TRUE(text.contains(QStringLiteral("\nName=") + QString::fromUtf8(c.created).chopped(8) +
                                  QLatin1Char('\n')))
            << text.toStdString();
        EXPECT_TRUE(QFileInfo(launcher).isExecutable());
    }
    // An existing launcher of the same name is replaced.
    write("Plocha/Zavex.desktop", "old");
    // The keyword form FILE=/LINK= must overwrite the "old" file with a fresh desktop entry.
    CreateShortCut64(request({QStringLiteral("FILE=") + path("Z50.EXE"), QStringLiteral("LINK=Zavex")}));
    EXPECT_TRUE(read("Plocha/Zavex.desktop").startsWith("[Desktop Entry]\n"));
    qputenv("HOME", oldHome);
    qputenv("XDG_CONFIG_HOME", oldConfig);
}

// ---- On an X server -----------------------------------------------------------------------

class ProgramCommandsOnX : public ProgramCommands
{
protected:
    // The test is skipped when Xvfb or openbox is missing. A session that fails to start stops the
    // test, with its error.
    void SetUp() override
    {
        ProgramCommands::SetUp();
        if (!X11Session::available())
            TESSVAR_SKIP_FOR_MISSING("Xvfb or openbox is not installed");
        ASSERT_TRUE(session_.start()) << session_.error().toStdString();
    }
    void TearDown() override
    {
        // The X session stops before the base TearDown runs its checks.
        session_.stop();
        ProgramCommands::TearDown();
    }

    X11Session session_;
};

TEST_F(ProgramCommandsOnX, AwinHandleWritesTheActiveWindowInDecimal)
{
    TestWindow window(QStringLiteral("Zavex"));
    ASSERT_TRUE(platform::windows::activate(window.id()));
    // The routine returns the active window's id and writes it in decimal followed by CRLF.
    EXPECT_EQ(SaveForegroundWindow(path("HANDLE.TXT")), window.id());
    EXPECT_EQ(read("HANDLE.TXT"), QByteArray::number(quint64(window.id())) + "\r\n");
}

// A window of another process that the window manager maps without giving it the focus
// (_NET_WM_USER_TIME 0), as a program's first window that appears behind the foreground.
class BackgroundWindow
{
public:
    // The window has its own display connection. _NET_WM_PID ties it to the given process, and
    // _NET_WM_USER_TIME 0 lets the window manager map it without focus. If the display cannot be
    // opened, id() stays 0.
    explicit BackgroundWindow(qint64 pid) : dpy_(XOpenDisplay(nullptr))
    {
        if (!dpy_)
            return;
        window_ = XCreateSimpleWindow(dpy_, XDefaultRootWindow(dpy_), 0, 0, 200, 100, 0, 0, 0xFFFFFF);
        long value = static_cast<long>(pid);
        XChangeProperty(dpy_, window_, XInternAtom(dpy_, "_NET_WM_PID", False), XA_CARDINAL, 32,
                        PropModeReplace, reinterpret_cast<unsigned char *>(&value), 1);
        value = 0;
        XChangeProperty(dpy_, window_, XInternAtom(dpy_, "_NET_WM_USER_TIME", False), XA_CARDINAL, 32,
                        PropModeReplace, reinterpret_cast<unsigned char *>(&value), 1);
        XStoreName(dpy_, window_, "program");
        XMapWindow(dpy_, window_);
        // The requests are flushed so the window exists on the server before the constructor
        // returns.
        XFlush(dpy_);
    }
    ~BackgroundWindow()
    {
        // Closing the connection also removes the window it created.
        if (dpy_)
            XCloseDisplay(dpy_);
    }
    // Copying is deleted because a copy would close the same display a second time.
    BackgroundWindow(const BackgroundWindow &) = delete;
    BackgroundWindow &operator=(const BackgroundWindow &) = delete;
    [[nodiscard]] Window id() const { return window_; }

private:
    Display *dpy_;
    Window window_ = 0;
};

// While RunExeAndWait64 waits, it must bring the first window of the started process to the front.
// The timer fires only if events are processed during that wait.
TEST_F(ProgramCommandsOnX, RunExeAndWaitBringsTheProgramsFirstWindowToTheFront)
{
    TestWindow other(QStringLiteral("Zavex"));
    ASSERT_TRUE(platform::windows::activate(other.id()));
    // The program tells its process id, then runs until the test lets it end.
    const QString program =
        write("PROGRAM.SH", "#!/bin/sh\necho $$ > \"" + path("pid.tmp").toUtf8() + "\"\nmv \"" +
                                path("pid.tmp").toUtf8() + "\" \"" + path("pid").toUtf8() +
                                "\"\ni=0\nwhile [ ! -e \"" + path("quit").toUtf8() +
                                "\" ] && [ $i -lt 600 ]; do sleep 0.05; i=$((i+1)); done\n");
    QFile::setPermissions(program, QFile::permissions(program) | QFileDevice::ExeOwner);

    // While the routine waits, the program's window appears; the program ends once the window
    // has come to the front (or after a bound).
    std::unique_ptr<BackgroundWindow> window;
    bool raised = false;
    const QDeadlineTimer deadline(15000);
    QTimer watch;
    // Every 20 ms the handler creates the background window once the pid is known. It then checks
    // whether that window has become active.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!window && exists("pid"))
            window = std::make_unique<BackgroundWindow>(read("pid").trimmed().toLongLong());
        // Once the window has been seen active, raised stays true.
        raised = raised || (window && platform::windows::activeWindow() == window->id());
        // The 15 s deadline makes sure the program is told to quit even if its window never rises,
        // so the call returns.
        if (raised || deadline.hasExpired())
            write("quit", "");
    });
    watch.start(20);

    // The routine returns 1 only after the program has ended.
    EXPECT_EQ(RunExeAndWait64(program), 1);
    EXPECT_TRUE(raised);
}

} // namespace
