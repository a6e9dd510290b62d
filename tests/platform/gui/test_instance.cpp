// One instance per name, and the messages one instance sends another.
#include "platform/gui/instance.h"
#include "support/testdir.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using platform::instance::Message;

// Each test gets a runtime folder of its own.
class Instance : public ::testing::Test
{
protected:
    // The runtime folder points at the test's own directory, so lock files and sockets from one
    // test are not seen by another.
    void SetUp() override { qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime_.path())); }
    void TearDown() override { qunsetenv("XDG_RUNTIME_DIR"); }

    // Runs the event loop until Count messages arrived (bounded).
    static bool Receive(const QList<Message> &got, qsizetype Count)
    {
        const QDeadlineTimer deadline(20000);
        QTimer tick;
        // The 10 ms tick keeps `WaitForMoreEvents` from blocking past the deadline when no message
        // ever comes.
        tick.start(10);
        while (got.size() < Count && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        return got.size() >= Count;
    }

    TestDir runtime_;
};

TEST_F(Instance, AMutexNameIsHeldOnceAndNamesCompareExactly)
{
    // Names are compared exactly: a change in case, or a missing trailing dash, is a different
    // mutex that can still be taken.
    EXPECT_TRUE(platform::instance::acquireMutex(QStringLiteral("-home-u-zavex-")));
    EXPECT_FALSE(platform::instance::acquireMutex(QStringLiteral("-home-u-zavex-")));
    EXPECT_TRUE(platform::instance::acquireMutex(QStringLiteral("-home-u-ZAVEX-")));
    EXPECT_TRUE(platform::instance::acquireMutex(QStringLiteral("-home-u-zavex")));
    // The lock file is the name plus `.lock`, inside the `tessvar` folder of the runtime folder.
    EXPECT_TRUE(runtime_.exists(QStringLiteral("tessvar/-home-u-zavex-.lock")));
}

// Whether a mutex is held is seen without taking it, so a starting instance never finds it taken.
TEST_F(Instance, AHeldMutexIsSeenWithoutTakingIt)
{
    const QString name = QStringLiteral("-home-u-held-");
    EXPECT_FALSE(platform::instance::mutexHeld(name)) << "no lock file yet";
    // The second check proves the first one neither created nor took the mutex.
    EXPECT_FALSE(platform::instance::mutexHeld(name));
    ASSERT_TRUE(platform::instance::acquireMutex(name));
    EXPECT_TRUE(platform::instance::mutexHeld(name));
    // A name that differs only by its trailing dash is not held.
    EXPECT_FALSE(platform::instance::mutexHeld(QStringLiteral("-home-u-held")));
}

TEST_F(Instance, LongAndOddNamesAreDistinctToo)
{
    // The two long names differ only in their last character, so a name cut short or hashed
    // carelessly would make them collide.
    const QString longName = QString(300, QLatin1Char('a'));
    const QString otherLong = QString(299, QLatin1Char('a')) + QLatin1Char('b');
    for (const QString &name :
         {longName, otherLong, QStringLiteral("a/b"), QStringLiteral("a#b"), QStringLiteral("..")}) {
        EXPECT_TRUE(platform::instance::acquireMutex(name)) << name.toStdString();
        EXPECT_FALSE(platform::instance::acquireMutex(name)) << name.toStdString();
    }
}

TEST_F(Instance, WithoutARuntimeFolderTheTemporaryFolderServes)
{
    // When the runtime folder does not exist, the folder used is under the temporary path and is
    // created there.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime_.file(QStringLiteral("missing"))));
    EXPECT_TRUE(platform::instance::runtimeFolder().startsWith(QDir::tempPath()));
    EXPECT_TRUE(QFileInfo(platform::instance::runtimeFolder()).isDir());
}

TEST_F(Instance, MessagesReachTheWindowOfThatClassAndCaption)
{
    const QString Class = QStringLiteral("TfrmTessvar64MainForm");
    const QString caption = QStringLiteral("-home-u-zavex-");
    platform::instance::MessageWindow window;
    QList<Message> got;
    window.onMessage = [&got](Message m) { got << m; };
    ASSERT_TRUE(window.listen(Class, caption));

    // Messages arrive in the order they were posted.
    EXPECT_TRUE(platform::instance::postMessage(Class, caption, Message::ShowDosBox));
    EXPECT_TRUE(platform::instance::postMessage(Class, caption, Message::Quit));
    ASSERT_TRUE(Receive(got, 2));
    EXPECT_EQ(got, (QList<Message>{Message::ShowDosBox, Message::Quit}));

    // No window of another caption or class: nothing is sent, nothing arrives.
    EXPECT_FALSE(platform::instance::postMessage(Class, QStringLiteral("-home-u-ZAVEX-"), Message::Quit));
    EXPECT_FALSE(platform::instance::postMessage(QStringLiteral("Other"), caption, Message::Quit));
    EXPECT_TRUE(platform::instance::postMessage(Class, caption, Message::ShowDosBox));
    ASSERT_TRUE(Receive(got, 3));
    // Only the one successful post arrives after the two failed ones, so the count of 3 shows that
    // the rejected posts delivered nothing.
    EXPECT_EQ(got.size(), 3);
}

TEST_F(Instance, AWindowReplacesTheSocketOfOneThatDidNotEndCleanly)
{
    const QString Class = QStringLiteral("TfrmTessvar64MainForm");
    for (const QString &caption : {QStringLiteral("-w-"), QString(200, QLatin1Char('x'))}) {
        // A killed instance leaves its socket behind; here a plain file takes its place.
        runtime_.write(QStringLiteral("tessvar/") + Class + QStringLiteral(".-w-"), "left");
        platform::instance::MessageWindow window;
        QList<Message> got;
        window.onMessage = [&got](Message m) { got << m; };
        ASSERT_TRUE(window.listen(Class, caption)) << caption.toStdString();
        EXPECT_TRUE(platform::instance::postMessage(Class, caption, Message::Quit));
        ASSERT_TRUE(Receive(got, 1));
    }
}

} // namespace
