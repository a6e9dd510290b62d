// The folder-watching component: when it watches, what it reports, and that it lets go.
#include "HostTesting.h"
#include "host/DirectorySpy.h"
#include "support/testdir.h"

#include <QDir>
#include <QElapsedTimer>

#include <gtest/gtest.h>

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
    // Waits until the watch is set up: a change is then reported.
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

TEST(DirectorySpy, DefaultsAndNoWatchYet)
{
    TJvDirectorySpy spy(nullptr);
    EXPECT_FALSE(spy.Active());
    EXPECT_EQ(spy.Directory(), QStringLiteral("c:\\"));
    EXPECT_FALSE(spy.Watching());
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

// A new watch begins with a listing of the folder: only another text begins one.
TEST(DirectorySpy, OnlyAnotherTextRestartsTheWatch)
{
    TestDir dir;
    Watch w;
    w.spy->SetDirectory(dir.path());
    ASSERT_TRUE(w.Ready(dir));
    (void)w.spy->TakeChanges();
    w.spy->SetDirectory(dir.path());
    QCoreApplication::processEvents();
    EXPECT_FALSE(w.spy->TakeChanges().Relist);
    const int before = w.changes;
    w.spy->SetDirectory(dir.path().toUpper()); // the same folder to Windows, another text
    ASSERT_TRUE(RunEventsUntil([&] { return w.changes > before; }));
    EXPECT_TRUE(w.spy->TakeChanges().Relist);
}

TEST(DirectorySpy, AnEmptyFolderNameIsNeverWatched)
{
    Watch w;
    w.spy->SetDirectory(QString());
    w.spy->SetActive(true);
    EXPECT_FALSE(w.spy->Watching());
    EXPECT_FALSE(w.spy->FatalException());
    QCoreApplication::processEvents();
    EXPECT_EQ(w.changes, 0);
}

TEST(DirectorySpy, AMissingFolderIsNeverWatched)
{
    TestDir dir;
    Watch w;
    const QString missing = dir.file(QStringLiteral("later"));
    w.spy->SetDirectory(missing);
    EXPECT_FALSE(w.spy->Watching());
    EXPECT_FALSE(w.spy->FatalException()) << "a missing folder is no failure";
    ASSERT_TRUE(QDir().mkpath(missing));
    // A watch of the folder, now that it exists, sees the file come; by then the first spy
    // would have reported it too, had it been watching.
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
        if (call != 1)
            return;
        dir.write(QStringLiteral("during.PAR"), "x");
        // A command with a message loop of its own: the change waits until the handler is done.
        QElapsedTimer loop;
        loop.start();
        while (loop.elapsed() < 200)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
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
    const int before = w.changes;
    (void)w.spy->TakeChanges();
    dir.write(QStringLiteral("while.PAR"), "x");
    QElapsedTimer quiet;
    quiet.start();
    while (quiet.elapsed() < 200)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(w.changes, before) << "nothing while inactive";
    w.spy->SetActive(true);
    EXPECT_TRUE(RunEventsUntil([&] { return w.changes > before; }));
    EXPECT_EQ(w.spy->TakeChanges().Finished, QStringList{QStringLiteral("while.PAR")});
}

// A spy destroyed with a change in the system and its first report on its way reports nothing.
TEST(DirectorySpy, DestroyedItReportsNothing)
{
    TestDir dir;
    int afterwards = 0;
    {
        Watch w;
        w.spy->SetDirectory(dir.path());
        w.spy->OnChange = [&afterwards](QObject *) { ++afterwards; };
        dir.write(QStringLiteral("late.PAR"), "x");
    }
    dir.write(QStringLiteral("later.PAR"), "x");
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(afterwards, 0);
}

// A handler that points the spy elsewhere ends the watch that reported the change, from inside
// that watch's own report.
TEST(DirectorySpy, ItsOwnHandlerMayPointItElsewhere)
{
    TestDir first, second;
    Watch w;
    w.spy->SetDirectory(first.path());
    ASSERT_TRUE(w.Ready(first));
    bool moved = false;
    QStringList seen;
    w.spy->OnChange = [&](QObject *) {
        const TJvDirChanges changes = w.spy->TakeChanges();
        seen += changes.Finished;
        if (!changes.Finished.isEmpty() && !std::exchange(moved, true))
            w.spy->SetDirectory(second.path());
        ++w.changes;
    };
    first.write(QStringLiteral("go.PAR"), "x");
    ASSERT_TRUE(RunEventsUntil([&] { return moved; }));
    first.write(QStringLiteral("left.PAR"), "x");
    ASSERT_TRUE(RunEventsUntil([&] {
        if (seen.contains(QStringLiteral("there.PAR")))
            return true;
        second.write(QStringLiteral("there.PAR"), "x");
        return false;
    }));
    EXPECT_FALSE(seen.contains(QStringLiteral("left.PAR"))) << "the first folder is no longer watched";
}

} // namespace
