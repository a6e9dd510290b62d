// Real DOSBox started, placed, unlocked, raised and waited for, on a private X server.
#include "DosBoxTesting.h"
#include "dosbox/DosBox.h"
#include "platform/process.h"
#include "support/testdir.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <signal.h>

namespace {

namespace windows = platform::windows;
namespace process = platform::process;

// DOS side: waits until the host creates GO.TXT in the mounted folder, leaves a mark, ends DOSBox.
// RESCAN makes DOSBox see files that the host created.
const QByteArray kWaitForGo =
    "@echo off\r\n:w\r\nrescan\r\nif not exist GO.TXT goto w\r\necho done> DONE.TXT\r\n"
    "exit\r\n";

// Each test has its own folder and DOSBox record. TearDown stops DOSBox within two seconds, so a
// failed assertion does not leave the process running into the next test.
class DosBoxRun : public DosBoxX11Test
{
protected:
    void SetUp() override { DosBoxX11Test::SetUp(); }
    void TearDown() override
    {
        StopDosBox(dosBox_, 2000);
        DosBoxX11Test::TearDown();
    }

    // dosbox.cfg in a folder with a blank in its name; C: is the test folder; autoexec runs batch.
    QString WriteConfig(const QByteArray &batch)
    {
        // RUN.BAT goes in the folder that becomes C:. The config goes in a subfolder whose name
        // has a blank, so the quoting of -conf in the command lines is exercised.
        dir_.write(QStringLiteral("RUN.BAT"), batch);
        dosBox_.DosBoxCfgPath =
            dir_.write(QStringLiteral("my zavex/dosbox.cfg"), DosBoxTestConfig(dir_.path(), "RUN.BAT"));
        return dosBox_.DosBoxCfgPath;
    }

    // Keeps the event loop alive until done() holds; bounded.
    static bool WaitUntil(const std::function<bool()> &done)
    {
        const QDeadlineTimer deadline(30000);
        while (!done() && !deadline.hasExpired()) {
            QEventLoop loop;
            QTimer::singleShot(50, &loop, &QEventLoop::quit);
            loop.exec();
        }
        return done();
    }

    TestDir dir_;
    TDosBox dosBox_;
};

TEST_F(DosBoxRun, StartsPlacedUnlockedInFrontPinnedAndEndsTheProgramOnce)
{
    const QString cfg = WriteConfig(kWaitForGo);
    int ends = 0;
    RunWithDisableCloseButton(dosBox_, QStringLiteral("dosbox -conf \"") + cfg + QStringLiteral("\""),
                              [&] { ++ends; });
    const qint64 pid = dosBox_.DosBoxWaitThread.Pid();
    ASSERT_NE(pid, 0);
    EXPECT_TRUE(IsDosBoxRunning(dosBox_));

    ASSERT_NE(dosBox_.DosBoxWindow, 0u);
    EXPECT_TRUE(windows::title(dosBox_.DosBoxWindow).startsWith(QStringLiteral("DOSBox")));
    EXPECT_EQ(windows::windowPid(dosBox_.DosBoxWindow), pid);
    const QScreen *screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const TResolution size(640, 400, false);
    // The expected point comes from the same function with the 640 by 400 size of the test config.
    // Requiring it to differ from (0,0) makes sure centring actually moves the window, so the
    // position check is meaningful.
    const QPoint expected =
        DosBoxWindowPosition(&size, screen->geometry().size(), screen->availableGeometry().size());
    EXPECT_NE(expected, QPoint(0, 0));
    EXPECT_EQ(windows::frameGeometry(dosBox_.DosBoxWindow).topLeft(), expected);
    EXPECT_FALSE(windows::hasCloseButton(dosBox_.DosBoxWindow));
    EXPECT_EQ(windows::activeWindow(), dosBox_.DosBoxWindow);

    ExpectOnFirstCpuOnly(pid);

    // GO.TXT lets the batch leave its loop, write DONE.TXT and exit DOSBox, which is what should
    // run the end handler.
    dir_.write(QStringLiteral("GO.TXT"), "go\r\n");
    ASSERT_TRUE(WaitUntil([&] { return ends > 0; }));
    EXPECT_TRUE(dir_.exists(QStringLiteral("DONE.TXT")));
    EXPECT_EQ(dosBox_.DosBoxWaitThread.Pid(), 0);
    EXPECT_FALSE(IsDosBoxRunning(dosBox_));
    EXPECT_FALSE(process::isRunning(pid));
    // Posted events are flushed before counting, so a second queued call of the end handler would
    // be seen and break the count of one.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(ends, 1);
}

TEST_F(DosBoxRun, DosBoxThatEndsAtOnceStillEndsTheProgram)
{
    // The batch exits at once, so DOSBox may end while the start is still in progress. The handler
    // must still run exactly once.
    const QString cfg = WriteConfig("exit\r\n");
    int ends = 0;
    RunWithDisableCloseButton(dosBox_, QStringLiteral("DOSBOX.EXE -conf \"") + cfg + QStringLiteral("\""),
                              [&] { ++ends; });
    ASSERT_TRUE(WaitUntil([&] { return ends > 0; }));
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(dosBox_.DosBoxWaitThread.Pid(), 0);
}

TEST_F(DosBoxRun, StoppingDosBoxEndsItWithoutTheEndHandler)
{
    const QString cfg = WriteConfig(kWaitForGo);
    int ends = 0;
    RunWithDisableCloseButton(dosBox_, QStringLiteral("dosbox -conf \"") + cfg + QStringLiteral("\""),
                              [&] { ++ends; });
    ASSERT_TRUE(IsDosBoxRunning(dosBox_));
    const qint64 pid = dosBox_.DosBoxWaitThread.Pid();
    // DOSBox is still in its wait loop here, so only StopDosBox can end it. That is why DONE.TXT
    // stays absent and ends stays 0.
    StopDosBox(dosBox_, 5000);
    EXPECT_FALSE(process::isRunning(pid));
    // The status is compared with 128 plus SIGKILL, the shell form of a kill by that signal. Any
    // other status means DOSBox ended on the request within the 5 s bound rather than being
    // killed.
    EXPECT_NE(process::waitForExit(pid), 128 + SIGKILL); // it went when asked
    EXPECT_FALSE(IsDosBoxRunning(dosBox_));
    EXPECT_EQ(dosBox_.DosBoxWaitThread.Pid(), 0);
    QCoreApplication::sendPostedEvents();
    // Both posted and pending events are processed, so a late call of the end handler would show
    // up in ends.
    QCoreApplication::processEvents();
    EXPECT_EQ(ends, 0);
    EXPECT_FALSE(dir_.exists(QStringLiteral("DONE.TXT")));
}

} // namespace
