// Program start of the built program: one instance per work folder, ending it, bad arguments.
#include "support/TessvarProcess.h"

namespace {

const QString AlreadyRunning = QString::fromUtf8("TESSVR64\t0\tPodpora účetnictví Zavex pro DOSBOX - program "
                                                 "je již spuštěn.\\nNyní bude aktivovaná běžící instance.");

TEST(ProgramStart, SecondInstanceWithoutDosBoxEndsSilently)
{
    TessvarProcess t;
    QProcess *first = t.startServing();
    QProcess *second = t.start({QStringLiteral("-P") + t.work()});
    ASSERT_TRUE(second->waitForFinished(20000));
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_EQ(t.lines(QStringLiteral("msgbox")), QStringList());
    t.sync(); // the first one still serves
    EXPECT_TRUE(t.quit(first));
}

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

TEST(ProgramStart, SpellingsOfOneFolderShareTheInstance)
{
    TessvarProcess t;
    QProcess *first = t.startServing();
    QString backslashes = t.work();
    backslashes.replace(QLatin1Char('/'), QLatin1Char('\\'));
    QString doubled = t.work();
    doubled.insert(doubled.lastIndexOf(QLatin1Char('/')), QLatin1Char('/'));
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
        EXPECT_EQ(t.lines(QStringLiteral("msgbox")).size(), 1) << spelling.toStdString();
        QFile::remove(t.log(QStringLiteral("msgbox")));
    }
    // -Q with another spelling ends it as well.
    QProcess *q = t.start({QStringLiteral("-q"), QStringLiteral("-P") + link});
    ASSERT_TRUE(q->waitForFinished(20000));
    EXPECT_TRUE(first->waitForFinished(20000));
}

TEST(ProgramStart, FoldersDifferingInCaseHaveAnInstanceEach)
{
    TessvarProcess t;
    QProcess *lower = t.startServing();
    const QString other = t.work().chopped(4) + QStringLiteral("WORK");
    ASSERT_TRUE(QDir().mkpath(other));
    QProcess *upper = t.start({QStringLiteral("-P") + other});
    ASSERT_TRUE(t.waitForWindow(upper, other));
    QProcess *q = t.start({QStringLiteral("/U"), QStringLiteral("-P") + other});
    ASSERT_TRUE(q->waitForFinished(20000));
    EXPECT_TRUE(upper->waitForFinished(20000));
    EXPECT_EQ(lower->state(), QProcess::Running) << "only the instance of that spelling ends";
    EXPECT_TRUE(t.quit(lower));
}

TEST(ProgramStart, EndingAnInstanceNeedsNoDisplay)
{
    for (const char *end : {"-Q", "/u"}) {
        TessvarProcess t;
        QProcess *first = t.startServing();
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
    QProcess *p = t.startProgram(program, {});
    t.waitUntilServing(p);
    EXPECT_TRUE(QFileInfo(t.requests()).isDir());
    EXPECT_TRUE(QFileInfo(program).isFile());
    EXPECT_TRUE(t.quit(p));
}

TEST(ProgramStart, QuitWithoutARunningInstanceDoesNothing)
{
    TessvarProcess t;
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
    QProcess *second = t.startServing();
    EXPECT_EQ(second->state(), QProcess::Running);
    EXPECT_TRUE(t.quit(second));
}

} // namespace
