// Starting programs from Windows command lines, waiting for them, pinning them, shell open.
#include "platform/process.h"
#include "support/testdir.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <QElapsedTimer>
#include <QThread>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <thread>
#include <unistd.h>

namespace process = platform::process;

namespace {

// Builds a QStringList from UTF-8 literals, which keeps the expected lists in the table below
// short; an empty initializer list gives an empty list.
QStringList L(std::initializer_list<const char *> items)
{
    QStringList list;
    for (const char *item : items)
        list << QString::fromUtf8(item);
    return list;
}

TEST(SplitCommandLine, SplitsAsWindowsDoes)
{
    // Worked case: in p a\\\\"b c" d the four backslashes before the quote become two and the
    // quote opens quoting, so the blank inside is kept and the argument is a\\b c; the next quote
    // closes quoting and d stands alone.
    const struct
    {
        const char *line;
        QStringList expected;
    } cases[] = {
        {"", {}},
        {" \t ", {}},
        {"dosbox", L({"dosbox"})},
        {"  dosbox  -conf   a.cfg  ", L({"dosbox", "-conf", "a.cfg"})},
        {"dosbox\t-noconsole", L({"dosbox", "-noconsole"})},
        {R"("C:\Program Files\DOSBox\DOSBOX.EXE" -conf "C:\Můj Zavex\dosbox.cfg")",
         L({R"(C:\Program Files\DOSBox\DOSBOX.EXE)", "-conf", R"(C:\Můj Zavex\dosbox.cfg)"})},
        // The program name knows no escapes: a backslash before its closing quote stays.
        {R"("C:\DOSBOX\" -c x)", L({R"(C:\DOSBOX\)", "-c", "x"})},
        {R"(C:\a\"b c)", L({R"(C:\a\"b)", "c"})},
        {R"("p"x y)", L({"p", "x", "y"})},
        {R"("unterminated program)", L({"unterminated program"})},
        // Arguments: 2n backslashes and a quote give n backslashes and open or close quoting,
        // 2n+1 give n and a literal quote, backslashes elsewhere stay as they are.
        {R"(p a\\\\"b c" d)", L({"p", R"(a\\b c)", "d"})},
        {R"(p a\\\"b)", L({"p", R"(a\"b)"})},
        {R"(p \"x\")", L({"p", R"("x")"})},
        {R"(p a\\b C:\dir\)", L({"p", R"(a\\b)", R"(C:\dir\)"})},
        {R"(p "C:\dir\\" b)", L({"p", R"(C:\dir\)", "b"})},
        {R"(p "" x)", L({"p", "", "x"})},
        {R"(p "a""b c")", L({"p", R"(a"b)", "c"})},
        {R"(p "unterminated arg)", L({"p", "unterminated arg"})},
        {R"(p x"y z"w)", L({"p", "xy zw"})},
    };
    // SCOPED_TRACE puts the command line into any failure message, so a failing row can be told
    // apart from the others.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(process::splitCommandLine(QString::fromUtf8(c.line)), c.expected);
    }
}

// Waits with the event loop alive until the file exists (bounded).
bool waitForFile(const QString &path)
{
    // Bounded to ten seconds; each turn runs a local event loop for 20 ms instead of sleeping, so
    // queued events of this thread are still handled while the file is awaited.
    const QDeadlineTimer deadline(10000);
    while (!QFile::exists(path) && !deadline.hasExpired()) {
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    }
    // Checked once more after the loop, so a file that appears just as the deadline passes still
    // counts.
    return QFile::exists(path);
}

QString readText(const QString &path)
{
    QFile f(path);
    // A missing or unreadable file reads as an empty string, which differs from every non-empty
    // expectation.
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Puts a folder of our own in front of PATH for one test.
class ProcessTest : public ::testing::Test
{
protected:
    // Bare names such as tool or xdg-open then resolve to scripts in the test folder before any
    // system program; the colon is the POSIX PATH separator, and TearDown puts the saved value
    // back.
    void SetUp() override
    {
        savedPath_ = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(dir_.path()) + ':' + savedPath_);
    }
    void TearDown() override { qputenv("PATH", savedPath_); }

    // An executable script in the test folder.
    QString script(const QString &name, const QByteArray &body) const
    {
        const QString path = dir_.write(name, "#!/bin/sh\n" + body + '\n');
        // Adds the owner execute bit to the permissions the file already has; without it a start
        // would fail with EACCES, as the plain.txt case below shows.
        QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner);
        return path;
    }

    // Starts argv and blocks until it ends; -2 marks a failed start, a value no exit code or 128
    // plus a signal can take, and the EXPECT has already recorded the failure.
    static int runToEnd(const QStringList &argv, const process::StartOptions &options = {})
    {
        const process::Started started = process::start(argv, options);
        EXPECT_TRUE(started.ok()) << started.errorText.toStdString();
        return started.ok() ? process::waitForExit(started.pid) : -2;
    }

    TestDir dir_;
    QByteArray savedPath_;
};

// Every spelling, whether a bare name, upper case with .EXE, mixed-case .Com, a quoted full path
// with .BAT, a backslashed path or an upper-case path, must reach the one script named tool.
TEST_F(ProcessTest, ProgramIsFoundWithDosExtensionsBlanksAndCase)
{
    const QString out = dir_.file(QStringLiteral("args.txt"));
    script(QStringLiteral("tool"), "printf '%s|' \"$@\" > '" + QFile::encodeName(out) + "'");
    const QString folder = dir_.path();
    const QStringList lines{
        QStringLiteral("tool a"),
        QStringLiteral("TOOL.EXE a"),
        QStringLiteral("tool.Com a"),
        QStringLiteral("\"") + folder + QStringLiteral("/tool.BAT\" a"),
        folder + QStringLiteral("\\tool.exe a"),
        folder + QStringLiteral("/TOOL.EXE a"),
    };
    for (const QString &line : lines) {
        SCOPED_TRACE(line.toStdString());
        // Removed first so that output left by the previous line cannot make this one pass.
        QFile::remove(out);
        const process::Started started = process::startCommandLine(line + QStringLiteral(" \"b c\" d\\\"e"));
        ASSERT_TRUE(started.ok()) << started.errorText.toStdString();
        EXPECT_EQ(process::waitForExit(started.pid), 0);
        // printf '%s|' prints each argument followed by a bar, so the quoted b c stays one
        // argument and d\"e arrives as d"e.
        EXPECT_EQ(readText(out), QStringLiteral("a|b c|d\"e|"));
    }
}

TEST_F(ProcessTest, UnquotedProgramPathWithBlanksIsFoundWordByWord)
{
    const QString out = dir_.file(QStringLiteral("args.txt"));
    const QByteArray body = "printf '%s|' \"$@\" > '" + QFile::encodeName(out) + "'";
    // Both the folder and the script name hold a blank, so the unquoted line must be split at the
    // right blanks to find the program.
    script(QStringLiteral("my tools/run me"), body);
    script(QStringLiteral("other/go"), "echo shortest > '" + QFile::encodeName(out) + "'");
    const QString folder = dir_.path();
    // With no arguments printf '%s|' still prints its format once with an empty string, which is
    // why the second case expects a lone bar.
    const struct
    {
        QString line;
        QString expected;
    } cases[] = {
        {folder + QStringLiteral("/my tools/run me a \"b c\""), QStringLiteral("a|b c|")},
        {folder + QStringLiteral("\\my tools\\run me"), QStringLiteral("|")},
        // The shortest name that is a program wins, as Windows takes it.
        {folder + QStringLiteral("/other/go on/run me a"), QStringLiteral("shortest\n")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        QFile::remove(out);
        const process::Started started = process::startCommandLine(c.line);
        ASSERT_TRUE(started.ok()) << started.errorText.toStdString();
        EXPECT_EQ(process::waitForExit(started.pid), 0);
        EXPECT_EQ(readText(out), c.expected);
    }
    // No prefix of this line, cut at any blank, names a program, so the start fails.
    EXPECT_FALSE(process::startCommandLine(folder + QStringLiteral("/no such/program x")).ok());
}

TEST_F(ProcessTest, FailedStartGivesTheSystemsErrorText)
{
    // A regular file without the execute bit: starting it must fail with EACCES.
    const QString plain = dir_.write(QStringLiteral("plain.txt"), "not a program\n");
    struct Case
    {
        QStringList argv;
        process::StartOptions options;
        int error;
    };
    // An empty argv fails with ENOENT; in the last case sh exists but the working folder, the
    // first option, does not, which also gives ENOENT.
    const Case cases[] = {
        {{}, {}, ENOENT},
        {{QStringLiteral("no-such-program-tessvar")}, {}, ENOENT},
        {{QStringLiteral("NOSUCH.EXE")}, {}, ENOENT},
        {{dir_.file(QStringLiteral("missing/DOSBOX.EXE"))}, {}, ENOENT},
        {{plain}, {}, EACCES},
        {{QStringLiteral("sh"), QStringLiteral("-c"), QStringLiteral("true")},
         {dir_.file(QStringLiteral("no-folder")), false, {}},
         ENOENT},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.argv.join(QLatin1Char(' ')).toStdString());
        const process::Started started = process::start(c.argv, c.options);
        EXPECT_FALSE(started.ok());
        EXPECT_EQ(started.error, c.error);
        // The text must be strerror of the same errno, decoded from the local 8-bit encoding.
        EXPECT_EQ(started.errorText, QString::fromLocal8Bit(std::strerror(c.error)));
    }
}

TEST_F(ProcessTest, ExitCodesAndSignalsAreReported)
{
    // An exit status comes back as it is; death by a signal comes back as 128 plus the signal
    // number, so SIGTERM (15) gives 143.
    EXPECT_EQ(runToEnd({QStringLiteral("sh"), QStringLiteral("-c"), QStringLiteral("exit 7")}), 7);
    EXPECT_EQ(runToEnd({QStringLiteral("sh"), QStringLiteral("-c"), QStringLiteral("kill -TERM $$")}),
              128 + SIGTERM);
}

TEST_F(ProcessTest, EnvironmentFolderAndOpenFilesOfTheChild)
{
    // Set here so that a child seeing theirs proves extraEnvironment overrides the inherited
    // value; TESSVAR_NEW=x=y checks that only the first equals sign splits name from value.
    qputenv("TESSVAR_PROBE", "ours");
    // Such a descriptor survives exec unless start closes it; the child's test on /proc/$$/fd
    // shows which happened.
    const int leaked = ::open("/dev/null", O_RDONLY); // deliberately without close-on-exec
    ASSERT_GE(leaked, 3);
    const QString out = dir_.file(QStringLiteral("env.txt"));
    const QByteArray probe = "printf '%s|%s|%s|' \"$TESSVAR_PROBE\" \"$TESSVAR_NEW\" \"$PWD\" > '" +
                             QFile::encodeName(out) + "'; test -e /proc/$$/fd/" + QByteArray::number(leaked) +
                             " && echo open >> '" + QFile::encodeName(out) + "' || echo closed >> '" +
                             QFile::encodeName(out) + "'";
    process::StartOptions options;
    options.workingDir = dir_.path();
    options.extraEnvironment = {QStringLiteral("TESSVAR_PROBE=theirs"), QStringLiteral("TESSVAR_NEW=x=y")};
    EXPECT_EQ(runToEnd({QStringLiteral("sh"), QStringLiteral("-c"), QString::fromUtf8(probe)}, options), 0);
    ::close(leaked);
    qunsetenv("TESSVAR_PROBE");
    // PWD shows the working folder took effect, and closed shows the open descriptor did not reach
    // the child.
    EXPECT_EQ(readText(out), QStringLiteral("theirs|x=y|") + dir_.path() + QStringLiteral("|closed\n"));
}

TEST_F(ProcessTest, FirstCpuOnlyPinsTheChildAndLeavesUsAlone)
{
    // Finds the lowest CPU this process may run on; a pinned child must get exactly that one.
    cpu_set_t ours;
    ASSERT_EQ(sched_getaffinity(0, sizeof(ours), &ours), 0);
    int first = 0;
    while (!CPU_ISSET(first, &ours))
        ++first;
    for (const bool pin : {true, false}) {
        SCOPED_TRACE(pin);
        process::StartOptions options;
        options.firstCpuOnly = pin;
        // sleep 30 keeps the child alive while its mask is read; it is then killed, and SIGKILL
        // (9) ends it with 137.
        const process::Started started =
            process::start({QStringLiteral("sleep"), QStringLiteral("30")}, options);
        ASSERT_TRUE(started.ok());
        cpu_set_t child;
        ASSERT_EQ(sched_getaffinity(static_cast<pid_t>(started.pid), sizeof(child), &child), 0);
        process::kill(started.pid);
        EXPECT_EQ(process::waitForExit(started.pid), 128 + SIGKILL);
        if (pin) {
            EXPECT_EQ(CPU_COUNT(&child), 1);
            EXPECT_TRUE(CPU_ISSET(first, &child));
        } else {
            EXPECT_TRUE(CPU_EQUAL(&child, &ours));
        }
        // Our own mask is read again after each start, so pinning must change the child only.
        cpu_set_t after;
        ASSERT_EQ(sched_getaffinity(0, sizeof(after), &after), 0);
        EXPECT_TRUE(CPU_EQUAL(&after, &ours));
    }
}

TEST_F(ProcessTest, EveryWaitSeesTheSameEndOnce)
{
    const process::Started started =
        process::start({QStringLiteral("sh"), QStringLiteral("-c"), QStringLiteral("exit 3")});
    ASSERT_TRUE(started.ok());
    // The first wait reaps the child; isRunning, waitForExit and a fresh ExitWaiter afterwards
    // must all still see exit code 3.
    EXPECT_TRUE(process::waitForExitWithEvents(started.pid));
    // Reaped by the first wait: the later ones still know the code.
    EXPECT_FALSE(process::isRunning(started.pid));
    EXPECT_EQ(process::waitForExit(started.pid), 3);
    process::ExitWaiter waiter(started.pid);
    EXPECT_TRUE(waiter.wait());
    EXPECT_EQ(waiter.exitCode(), 3);
}

// A child that has ended but is not reaped stays in the process table as a zombie.
bool LeftNoZombie(qint64 pid)
{
    // Polls /proc/<pid> every 10 ms for up to ten seconds; the entry stays while the child is a
    // zombie and goes once it is reaped.
    QElapsedTimer waited;
    waited.start();
    while (QFile::exists(QStringLiteral("/proc/%1").arg(pid))) {
        if (waited.elapsed() > 10000)
            return false;
        QThread::msleep(10);
    }
    return true;
}

TEST_F(ProcessTest, TheReaperCollectsEveryChildNobodyWaitsFor)
{
    QList<qint64> pids;
    // Children that end at once, after a delay, with a non-zero code and by SIGKILL; each is
    // handed to reapWhenEnded right after it starts and nobody waits for it.
    for (const char *script : {"exit 0", "sleep 0.2", "exit 7", "kill -9 $$"}) {
        const process::Started started =
            process::start({QStringLiteral("sh"), QStringLiteral("-c"), QString::fromUtf8(script)});
        ASSERT_TRUE(started.ok());
        process::reapWhenEnded(started.pid);
        pids << started.pid;
    }
    for (const qint64 pid : pids)
        EXPECT_TRUE(LeftNoZombie(pid)) << pid;
}

// Every child is reaped as it ends, whether anyone waits or not, and its code is kept for a
// later wait; a signal sent after that reaches nobody.
TEST_F(ProcessTest, AChildIsReapedWhenItEndsAndKeepsItsCode)
{
    const process::Started started =
        process::start({QStringLiteral("sh"), QStringLiteral("-c"), QStringLiteral("exit 5")});
    ASSERT_TRUE(started.ok());
    // Reaped with no wait from this test; a kill sent afterwards must change nothing, and the kept
    // code 5 is still returned.
    EXPECT_TRUE(LeftNoZombie(started.pid));
    process::kill(started.pid);
    EXPECT_FALSE(process::isRunning(started.pid));
    EXPECT_EQ(process::waitForExit(started.pid), 5);
}

TEST_F(ProcessTest, WaitsCanBeCancelledOrLimited)
{
    const process::Started started = process::start({QStringLiteral("sleep"), QStringLiteral("30")});
    ASSERT_TRUE(started.ok());
    process::ExitWaiter waiter(started.pid);
    bool ended = true;
    // The worker blocks in wait while this thread cancels it; ended starts as true, so only a
    // false returned by wait passes the check.
    std::thread worker([&] { ended = waiter.wait(); });
    waiter.cancel();
    worker.join();
    EXPECT_FALSE(ended);
    // A 50 ms limit runs out while sleep is still running, so the wait reports false and the child
    // keeps running.
    EXPECT_FALSE(process::waitForExitWithEvents(started.pid, 50));
    EXPECT_TRUE(process::isRunning(started.pid));

    process::ExitWaiter second(started.pid);
    // Terminating from another thread ends the wait with 128 + SIGTERM; the later limited wait
    // then returns true at once because the end is kept.
    std::thread killer([&] { process::terminate(started.pid); });
    EXPECT_TRUE(second.wait());
    killer.join();
    EXPECT_EQ(second.exitCode(), 128 + SIGTERM);
    EXPECT_TRUE(process::waitForExitWithEvents(started.pid, 50));
}

TEST_F(ProcessTest, ShellOpenPassesAddressesAndHostPaths)
{
    const QString out = dir_.file(QStringLiteral("opened.txt"));
    // The fake xdg-open writes its first argument to a .tmp file and renames it, so waitForFile
    // never sees a half-written result.
    script(QStringLiteral("xdg-open"), "printf '%s' \"$1\" > '" + QFile::encodeName(out) + ".tmp'; mv '" +
                                           QFile::encodeName(out) + ".tmp' '" + QFile::encodeName(out) + "'");
    const QString folder = dir_.path();
    const struct
    {
        QString target;
        QString opened;
    } cases[] = {
        {QStringLiteral("https://example.invalid/a?b=1&c=2"),
         QStringLiteral("https://example.invalid/a?b=1&c=2")},
        {QStringLiteral("mailto:podpora@example.invalid"), QStringLiteral("mailto:podpora@example.invalid")},
        {folder + QStringLiteral("\\doc.txt"), folder + QStringLiteral("/doc.txt")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.target.toStdString());
        QFile::remove(out);
        ASSERT_TRUE(process::openWithShell(c.target));
        // Waited for because the opener may still be running when openWithShell returns.
        ASSERT_TRUE(waitForFile(out));
        EXPECT_EQ(readText(out), c.opened);
    }
}

} // namespace
