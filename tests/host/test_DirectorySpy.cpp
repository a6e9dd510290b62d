// The folder-watching component: when its thread runs, what it reports, and that it lets go.
#include "HostTesting.h"
#include "host/DirectorySpy.h"
#include "support/testdir.h"

#include <QDir>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <utility>

namespace {

struct Watch
{
    std::unique_ptr<TJvDirectorySpy> spy = std::make_unique<TJvDirectorySpy>(nullptr);
    int changes = 0;
    QObject *sender = nullptr;

    Watch()
    {
        spy->OnChange = [this](QObject *Sender) {
            ++changes;
            sender = Sender;
        };
    }
    // OnChange runs Body with the number of the call, and notes a call inside another.
    int calls = 0;
    bool nested = false, inside = false;
    void HandleWith(std::function<void(int)> Body)
    {
        spy->OnChange = [this, Body = std::move(Body)](QObject *) {
            nested = nested || inside;
            inside = true;
            Body(++calls);
            inside = false;
        };
    }
    // Waits until the watch thread has set up its watch: a change is then reported.
    bool Ready(const TestDir &dir)
    {
        return RunEventsUntil([&] {
            if (changes > 0)
                return true;
            dir.write(QStringLiteral("ready.tmp"), "x");
            return false;
        });
    }
};

TEST(DirectorySpy, DefaultsAndAThreadNotStartedYet)
{
    TJvDirectorySpy spy(nullptr);
    EXPECT_FALSE(spy.Active());
    EXPECT_EQ(spy.Directory(), QStringLiteral("c:\\"));
    ASSERT_NE(spy.Thread(), nullptr);
    EXPECT_FALSE(spy.Thread()->isRunning());
}

TEST(DirectorySpy, AFolderStartsTheWatchBeforeActive)
{
    TestDir dir;
    Watch w;
    w.spy->SetDirectory(dir.path());
    EXPECT_FALSE(w.spy->Active());
    ASSERT_TRUE(w.Ready(dir));
    EXPECT_EQ(w.sender, w.spy.get());
}

TEST(DirectorySpy, OnlyAnotherTextRestartsTheThread)
{
    TestDir dir;
    Watch w;
    w.spy->SetDirectory(dir.path());
    TJvDirectoryThread *first = w.spy->Thread();
    w.spy->SetDirectory(dir.path());
    EXPECT_EQ(w.spy->Thread(), first);
    w.spy->SetDirectory(dir.path().toUpper()); // the same folder to Windows, another text
    EXPECT_NE(w.spy->Thread(), first);
}

TEST(DirectorySpy, AnEmptyFolderNameLeavesTheThreadSuspendedUntilActive)
{
    Watch w;
    w.spy->SetDirectory(QString());
    TJvDirectoryThread *thread = w.spy->Thread();
    EXPECT_FALSE(thread->isRunning());
    EXPECT_TRUE(thread->Suspended());
    w.spy->SetActive(true);
    EXPECT_TRUE(thread->wait(20000)) << "started, it ends at once";
    EXPECT_FALSE(thread->FatalException());
}

TEST(DirectorySpy, AMissingFolderIsNeverWatched)
{
    TestDir dir;
    Watch w;
    const QString missing = dir.file(QStringLiteral("later"));
    w.spy->SetDirectory(missing);
    ASSERT_TRUE(w.spy->Thread()->wait(20000)) << "the watch of a missing folder ends at once";
    EXPECT_FALSE(w.spy->Thread()->FatalException()) << "a missing folder is no failure";
    ASSERT_TRUE(QDir().mkpath(missing));
    // A watch of the folder, now that it exists, sees the file come; by then the ended one would
    // have reported it too, had it been watching.
    Watch witness;
    witness.spy->SetDirectory(missing);
    ASSERT_TRUE(RunEventsUntil([&] {
        if (witness.changes > 0)
            return true;
        dir.write(QStringLiteral("later/a.PAR"), "x");
        return false;
    }));
    EXPECT_EQ(w.changes, 0);
}

TEST(DirectorySpy, ChangesMadeByTheHandlerAreReportedRightAfterIt)
{
    TestDir dir;
    Watch w;
    w.spy->SetDirectory(dir.path());
    ASSERT_TRUE(w.Ready(dir));
    w.HandleWith([&dir](int call) {
        if (call == 1)
            dir.write(QStringLiteral("during.PAR"), "x"); // the watch thread waits meanwhile
    });
    dir.write(QStringLiteral("first.PAR"), "x");
    EXPECT_TRUE(RunEventsUntil([&] { return w.calls >= 2; }));
    EXPECT_FALSE(w.nested);
}

// A handler that makes a change every time is called again and again, never inside itself, and
// the event loop's other events still get their turn.
TEST(DirectorySpy, AStreamOfChangesLeavesRoomForTheLoopsOtherEvents)
{
    TestDir dir;
    Watch w;
    w.spy->SetDirectory(dir.path());
    ASSERT_TRUE(w.Ready(dir));
    w.HandleWith([&dir](int call) { dir.write(QStringLiteral("s%1.PAR").arg(call), "x"); });
    dir.write(QStringLiteral("first.PAR"), "x");
    ASSERT_TRUE(RunEventsUntil([&] { return w.calls >= 3; }));
    bool other = false;
    QTimer::singleShot(0, [&other] { other = true; });
    EXPECT_TRUE(RunEventsUntil([&] { return other; }));
    const int before = w.calls;
    EXPECT_TRUE(RunEventsUntil([&] { return w.calls >= before + 3; })) << "the stream goes on";
    EXPECT_FALSE(w.nested);
    w.spy->OnChange = [](QObject *) {};
}

TEST(DirectorySpy, SuspendedWatchReportsWhatHappenedOnceResumed)
{
    TestDir dir;
    Watch w;
    w.spy->SetDirectory(dir.path());
    ASSERT_TRUE(w.Ready(dir));
    w.spy->SetActive(true);
    w.spy->SetActive(false);
    EXPECT_TRUE(w.spy->Thread()->Suspended());
    const int before = w.changes;
    dir.write(QStringLiteral("while.PAR"), "x");
    w.spy->SetActive(true);
    EXPECT_TRUE(RunEventsUntil([&] { return w.changes > before; }));
}

TEST(DirectorySpy, DestroyedWhileWaitingItEndsItsThreadAndReportsNothing)
{
    TestDir dir;
    int afterwards = 0;
    std::atomic<bool> ended{false};
    {
        Watch w;
        w.spy->SetDirectory(dir.path());
        ASSERT_TRUE(w.Ready(dir));
        QObject::connect(w.spy->Thread(), &QThread::finished, [&ended] { ended = true; });
        w.spy->OnChange = [&afterwards](QObject *) { ++afterwards; };
    }
    EXPECT_TRUE(ended) << "the spy waits for its thread";
    dir.write(QStringLiteral("late.PAR"), "x");
    QCoreApplication::processEvents();
    EXPECT_EQ(afterwards, 0);
}

// A handler that points the spy elsewhere replaces the thread that reported the change.
TEST(DirectorySpy, ItsOwnHandlerMayReplaceItsThread)
{
    TestDir first, second;
    Watch w;
    w.spy->SetDirectory(first.path());
    ASSERT_TRUE(w.Ready(first));
    TJvDirectoryThread *old = w.spy->Thread();
    std::atomic<bool> oldEnded{false};
    QObject::connect(old, &QThread::finished, [&oldEnded] { oldEnded = true; });
    bool moved = false;
    w.spy->OnChange = [&](QObject *) {
        if (!std::exchange(moved, true))
            w.spy->SetDirectory(second.path());
        ++w.changes;
    };
    first.write(QStringLiteral("go.PAR"), "x");
    ASSERT_TRUE(RunEventsUntil([&] { return moved; }));
    EXPECT_TRUE(oldEnded);
    const int before = w.changes;
    EXPECT_TRUE(RunEventsUntil([&] {
        second.write(QStringLiteral("there.PAR"), "x");
        return w.changes > before + 1;
    }));
}

} // namespace
