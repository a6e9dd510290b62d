// Program start of the built program: one instance per work folder, ending it, bad arguments.
#include "support/TessvarProcess.h"

#include <csignal>

namespace {

// The msgbox log row for a second start with -S: caption, a tab, flags 0, a tab, then the text.
// "\\n" is a literal backslash and n as written to the log, not a line break.
const QString AlreadyRunning = QString::fromUtf8("TESSVR64\t0\tPodpora účetnictví Zavex pro DOSBOX - program "
                                                 "je již spuštěn.\\nNyní bude aktivovaná běžící instance.");

// Without -S the second start for the same work folder exits with code 0 and shows nothing, while
// the first keeps serving.
TEST(ProgramStart, SecondInstanceWithoutDosBoxEndsSilently)
{
    TessvarProcess t;
    QProcess *first = t.startServing();
    QProcess *second = t.start({QStringLiteral("-P") + t.work()});
    // Every wait is bounded at 20 s, so a hang fails the test instead of stalling the whole run.
    ASSERT_TRUE(second->waitForFinished(20000));
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_EQ(t.lines(QStringLiteral("msgbox")), QStringList());
    t.sync(); // the first one still serves
    EXPECT_TRUE(t.quit(first));
}

// With -S the second start shows exactly one box, AlreadyRunning, and the first instance is still
// running afterwards.
TEST(ProgramStart, SecondInstanceWithDosBoxSaysSoAndEnds)
{
    TessvarProcess t;
    QProcess *first = t.startServing();
    QProcess *second = t.start({QStringLiteral("-P") + t.work(), QStringLiteral("-Sdosbox -conf x.cfg")});
    ASSERT_TRUE(second->waitForFinished(20000));
    EXPECT_EQ(t.lines(QStringLiteral("msgbox")), QStringList{AlreadyRunning});
    EXPECT_EQ(first->state(), QProcess::Running);
    EXPECT_TRUE(t.quit(first));
}

// A runtime folder whose path leaves no room for the socket's name in a socket address.
TEST(ProgramStart, AnInstanceIsReachedWhateverTheLengthOfTheRuntimeFolder)
{
    TessvarProcess t;
    QString runtime = t.root() + QStringLiteral("/runtime-");
    // Pads the path with 'r' up to 100 characters. useRuntime comes before startServing, so both
    // processes look for the socket under this long folder.
    runtime += QString(100 - runtime.size(), QLatin1Char('r'));
    ASSERT_GE(runtime.size(), 100);
    t.useRuntime(runtime);
    QProcess *first = t.startServing();
    QProcess *second = t.start({QStringLiteral("-P") + t.work(), QStringLiteral("-Sdosbox")});
    ASSERT_TRUE(second->waitForFinished(20000));
    EXPECT_EQ(t.lines(QStringLiteral("msgbox")), QStringList{AlreadyRunning});
    EXPECT_TRUE(t.quit(first));
    // Reaching the instance through the long path must not leave any row in the error list either.
    EXPECT_EQ(t.lines(QStringLiteral("errors")), QStringList());
}

TEST(ProgramStart, AnInstanceThatCannotTakeMessagesSaysSoAndServes)
{
    TessvarProcess t;
    // A folder where the socket belongs: nothing can listen there.
    const QString socket = platform::instance::socketPathIn(t.runtime() + QStringLiteral("/tessvar"),
                                                            MainWindowClass, InstanceName(t.work()));
    // A directory made at the exact socket path blocks listening there, which is the failure this
    // test needs.
    ASSERT_TRUE(QDir().mkpath(socket));
    QProcess *p = t.start({QStringLiteral("-P") + t.work()});
    // Waits until the instance has logged its first error row. The row must name the blocked
    // socket path, and there must be only one row.
    ASSERT_TRUE(t.waitLines(QStringLiteral("errors"), 1));
    const QStringList rows = t.lines(QStringLiteral("errors"));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_TRUE(rows[0].startsWith(
        QStringLiteral("Tuto instanci nelze ukončit ani aktivovat dalším spuštěním programu: ") + socket))
        << rows[0].toStdString();
    t.sync(); // it serves its requests all the same
    EXPECT_EQ(p->state(), QProcess::Running);
}

TEST(ProgramStart, EndSignalsEndTheInstanceAsTheEndSwitchDoes)
{
    // Each signal gets its own work folder. Exit must be normal with code 0, as with -Q.
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        TessvarProcess t;
        QProcess *p = t.startServing();
        ASSERT_EQ(::kill(pid_t(p->processId()), signal), 0);
        ASSERT_TRUE(p->waitForFinished(20000)) << signal;
        EXPECT_EQ(p->exitStatus(), QProcess::NormalExit) << signal;
        EXPECT_EQ(p->exitCode(), 0) << signal;
        // The new start succeeds only because the signalled instance released its lock and socket.
        QProcess *next = t.startServing(); // its lock and socket are free again
        EXPECT_TRUE(t.quit(next)) << signal;
    }
}

// The end asked for while a command waits in a message loop of its own comes after that command.
TEST(ProgramStart, TheRequestInHandFinishesBeforeTheInstanceEnds)
{
    // A shell line that runs the built binary with -Q for the script's $WORK, so the end request
    // comes from a separate process.
    const QString endSwitch = QStringLiteral("'%1' -Q \"-P$WORK\"").arg(QStringLiteral(TESSVAR_BINARY));
    // Two ways to ask for the end while the script runs. One is SIGINT to $PPID, the process that
    // ran the script. The other is the -Q switch.
    for (const QString &end : {QStringLiteral("kill -INT $PPID"), endSwitch}) {
        TessvarProcess t;
        QProcess *p = t.startServing();
        QFile script(t.request(QStringLiteral("KONEC.SH")));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // The script asks for the end first, sleeps 0.3 s, then writes DONE.TXT. DONE.TXT existing
        // after the exit proves the instance waited for RUNEXEANDWAIT to finish instead of cutting
        // it off.
        script.write(QStringLiteral("#!/bin/sh\nWORK='%1'\n%2\nsleep 0.3\necho done > \"$WORK/DONE.TXT\"\n")
                         .arg(t.work(), end)
                         .toUtf8());
        script.close();
        // Owner execute permission is set so that the request can run the script directly.
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // FILE names the script by its bare name; the script was written with t.request into the
        // request folder.
        t.put(QStringLiteral("W.PAR"), "COMMAND=RUNEXEANDWAIT\r\nFILE=KONEC.SH\r\n");
        ASSERT_TRUE(p->waitForFinished(20000)) << end.toStdString();
        EXPECT_EQ(p->exitStatus(), QProcess::NormalExit) << end.toStdString();
        EXPECT_TRUE(QFileInfo::exists(t.work() + QStringLiteral("/DONE.TXT"))) << end.toStdString();
        // W.PAR being gone shows the request was consumed before the instance ended, so it would
        // not run again at the next start.
        EXPECT_FALSE(QFileInfo::exists(t.request(QStringLiteral("W.PAR")))) << end.toStdString();
    }
}

TEST(ProgramStart, SpellingsOfOneFolderShareTheInstance)
{
    TessvarProcess t;
    QProcess *first = t.startServing();
    QString backslashes = t.work();
    backslashes.replace(QLatin1Char('/'), QLatin1Char('\\'));
    QString doubled = t.work();
    // Inserts a second '/' before the last one, so a path such as "/a/work" becomes "/a//work".
    doubled.insert(doubled.lastIndexOf(QLatin1Char('/')), QLatin1Char('/'));
    // A sibling symbolic link named "link" that points at the work folder.
    const QString link = QFileInfo(t.work()).absolutePath() + QStringLiteral("/link");
    ASSERT_TRUE(QFile::link(t.work(), link));
    // Every spelling of the one folder reaches the one instance: separators, a relative path,
    // doubled separators, a trailing "/.", a symbolic link.
    const QStringList spellings = {QStringLiteral("-P=") + t.work(),
                                   QStringLiteral("-p:") + t.work() + QLatin1Char('/'),
                                   QStringLiteral("/P") + t.work(),
                                   QStringLiteral("-P") + backslashes,
                                   QStringLiteral("-P") + QDir::current().relativeFilePath(t.work()),
                                   QStringLiteral("-P") + doubled,
                                   QStringLiteral("-P") + t.work() + QStringLiteral("/."),
                                   QStringLiteral("-P") + link + QLatin1Char('/')};
    for (const QString &spelling : spellings) {
        QProcess *other = t.start({spelling, QStringLiteral("-Sdosbox")});
        ASSERT_TRUE(other->waitForFinished(20000));
        // Each spelling must produce exactly one box, the one -S shows when an instance already
        // runs. The log is removed afterwards so that the next spelling counts from zero.
        EXPECT_EQ(t.lines(QStringLiteral("msgbox")).size(), 1) << spelling.toStdString();
        QFile::remove(t.log(QStringLiteral("msgbox")));
    }
    // -Q with another spelling ends it as well.
    QProcess *q = t.start({QStringLiteral("-q"), QStringLiteral("-P") + link});
    ASSERT_TRUE(q->waitForFinished(20000));
    // The first instance ending proves that -q with the link spelling reached it.
    EXPECT_TRUE(first->waitForFinished(20000));
}

TEST(ProgramStart, FoldersDifferingInCaseHaveAnInstanceEach)
{
    TessvarProcess t;
    QProcess *lower = t.startServing();
    // Replaces the last four characters of the work folder with "WORK", giving a folder that
    // differs only in case beside the original.
    const QString other = t.work().chopped(4) + QStringLiteral("WORK");
    ASSERT_TRUE(QDir().mkpath(other));
    QProcess *upper = t.start({QStringLiteral("-P") + other});
    // Waits for the upper-case instance to be up before /U is sent, so the end request has
    // something to reach.
    ASSERT_TRUE(t.waitForWindow(upper, other));
    QProcess *q = t.start({QStringLiteral("/U"), QStringLiteral("-P") + other});
    ASSERT_TRUE(q->waitForFinished(20000));
    EXPECT_TRUE(upper->waitForFinished(20000));
    // The lower-case instance is still running, so the two spellings are separate instances on
    // this file system.
    EXPECT_EQ(lower->state(), QProcess::Running) << "only the instance of that spelling ends";
    EXPECT_TRUE(t.quit(lower));
}

TEST(ProgramStart, EndingAnInstanceNeedsNoDisplay)
{
    for (const char *end : {"-Q", "/u"}) {
        TessvarProcess t;
        QProcess *first = t.startServing();
        // The second list holds the three display variables. The ending process must still exit
        // normally with code 0 and end the first instance.
        QProcess *q = t.start({QString::fromLatin1(end), QStringLiteral("-P") + t.work()},
                              {QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("DISPLAY"),
                               QStringLiteral("WAYLAND_DISPLAY")});
        ASSERT_TRUE(q->waitForFinished(20000));
        EXPECT_EQ(q->exitStatus(), QProcess::NormalExit) << end;
        EXPECT_EQ(q->exitCode(), 0) << end;
        EXPECT_TRUE(first->waitForFinished(20000)) << end;
    }
}

TEST(ProgramStart, UnknownSwitchShowsTheBoxAndDoesNothingElse)
{
    const struct
    {
        QStringList args;
        const char *box;
    } cases[] = {
        {{QStringLiteral("-X")}, "\t16\tTESSVR64 byl spuštěn s neznámým parametrem: -X."},
        {{QStringLiteral("x")}, "\t16\tTESSVR64 byl spuštěn s neznámým parametrem: X."},
        {{QStringLiteral("--help")}, "\t16\tTESSVR64 byl spuštěn s neznámým parametrem: --."},
        {{QStringLiteral("-Pwork"), QStringLiteral("/s"), QStringLiteral("-Q")},
         "\t16\tTESSVR64 byl spuštěn s neznámým parametrem: /S."},
    };
    for (const auto &c : cases) {
        TessvarProcess t;
        QProcess *p = t.start(QStringList{QStringLiteral("-P") + t.work()} + c.args);
        ASSERT_TRUE(p->waitForFinished(20000));
        EXPECT_EQ(t.lines(QStringLiteral("msgbox")), QStringList{QString::fromUtf8(c.box)});
        // No request folder means the program neither served nor changed the work folder.
        EXPECT_FALSE(QDir(t.requests()).exists()) << "nothing else happens";
    }
}

TEST(ProgramStart, AFileNamedLikeTheRequestFolderDoesNotStandForIt)
{
    // The program itself in the work folder, started without arguments: the folder "TESSVAR" is
    // made beside the file "tessvar" and served.
    TessvarProcess t;
    const QString program = t.work() + QStringLiteral("/tessvar");
    ASSERT_TRUE(QFile::copy(QStringLiteral(TESSVAR_BINARY), program));
    // Started with no arguments, so no -P is given. The request folder is looked for in the copied
    // program's own folder. On a case-sensitive file system the file "tessvar" and the folder
    // "TESSVAR" can stand side by side.
    QProcess *p = t.startProgram(program, {});
    t.waitUntilServing(p);
    EXPECT_TRUE(QFileInfo(t.requests()).isDir());
    EXPECT_TRUE(QFileInfo(program).isFile());
    EXPECT_TRUE(t.quit(p));
}

TEST(ProgramStart, QuitWithoutARunningInstanceDoesNothing)
{
    TessvarProcess t;
    // -Q with no instance running exits with code 0, creates no request folder and shows no box.
    QProcess *p = t.start({QStringLiteral("-Q"), QStringLiteral("-P") + t.work()});
    ASSERT_TRUE(p->waitForFinished(20000));
    EXPECT_EQ(p->exitCode(), 0);
    EXPECT_FALSE(QDir(t.requests()).exists());
    EXPECT_EQ(t.lines(QStringLiteral("msgbox")), QStringList());
}

TEST(ProgramStart, TheRequestFolderIsCreatedAndAnEndedInstanceCanBeReplaced)
{
    TessvarProcess t;
    QProcess *first = t.startServing();
    EXPECT_TRUE(QDir(t.requests()).exists());
    first->kill(); // ends without cleaning up: its lock goes with it, its socket stays
    first->waitForFinished(20000);
    // The socket left by the killed instance must not stop a new instance from starting and
    // serving.
    QProcess *second = t.startServing();
    EXPECT_EQ(second->state(), QProcess::Running);
    EXPECT_TRUE(t.quit(second));
}

} // namespace

namespace {

TEST(ProgramStart, WithoutADisplayItSaysWhichVariableIsMissingAndEndsWithCode1)
{
    TessvarProcess t;
    QProcess p;
    // Starts from the full environment and removes the three display variables. XDG_RUNTIME_DIR is
    // pointed at the test's runtime folder.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QLatin1String(name));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), t.runtime());
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(TESSVAR_BINARY), {QStringLiteral("-P") + t.work()});
    ASSERT_TRUE(p.waitForFinished(20000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 1);
    const QByteArray said = p.readAllStandardError();
    // Exactly one newline, so the complaint is a single line naming DISPLAY.
    EXPECT_EQ(said.count('\n'), 1) << said.toStdString();
    EXPECT_TRUE(said.contains("DISPLAY")) << said.toStdString();
    // The missing request folder shows the check happened before anything else was set up.
    EXPECT_FALSE(QFileInfo::exists(t.requests())) << "nothing was started";
}

// With many other files in the request folder the start takes a while; an end switch given at
// any moment of it ends the instance, never lost between the lock and the first request.
TEST(ProgramStart, AnEndSwitchGivenWhileTheInstanceStartsIsNeverLost)
{
    TessvarProcess t;
    // The 300000 empty files are named F000000 to F299999 by six-digit zero padding. They remain
    // in place for every round below.
    QDir().mkpath(t.requests());
    for (int i = 0; i < 300000; ++i) {
        QFile f(t.requests() + QStringLiteral("/F%1.TXT").arg(i, 6, 10, QLatin1Char('0')));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << i;
    }
    // The end switch is sent at five different moments, 100 to 500 ms after each start, to land in
    // different stages of the slow start.
    for (const int afterMs : {100, 200, 300, 400, 500}) {
        QProcess *first = t.start({QStringLiteral("-P") + t.work()});
        QThread::msleep(static_cast<unsigned long>(afterMs));
        QProcess *q = t.start({QStringLiteral("-Q"), QStringLiteral("-P") + t.work()});
        ASSERT_TRUE(q->waitForFinished(20000)) << afterMs;
        EXPECT_EQ(q->exitCode(), 0) << afterMs;
        // A -Q that was lost would leave the first instance running past the 20 s wait, and this
        // check would fail.
        EXPECT_TRUE(first->waitForFinished(20000)) << "-Q after " << afterMs << " ms was lost";
        EXPECT_EQ(first->exitCode(), 0) << afterMs;
    }
}

} // namespace
