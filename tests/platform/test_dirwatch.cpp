// Folder change notification: which changes it reports, and that changes made while one
// is being handled are reported by the next wait. The kernel queues a change before the call
// that made it returns, so a wait of 0 ms tells whether one is pending.
#include "platform/dirwatch.h"
#include "support/testdir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <functional>
#include <sys/inotify.h>
#include <sys/stat.h>

namespace {

using namespace platform::dirwatch;

void Write(const QString &path, const QByteArray &bytes, QIODevice::OpenMode mode = QIODevice::WriteOnly)
{
    QFile f(path);
    ASSERT_TRUE(f.open(mode));
    f.write(bytes);
}

struct ChangeCase
{
    const char *name;
    std::function<void(const TestDir &)> change;
    bool reported;
    friend void PrintTo(const ChangeCase &c, std::ostream *os) { *os << c.name; }
};

class WatchedChanges : public ::testing::TestWithParam<ChangeCase>
{
};

TEST_P(WatchedChanges, AreFilesClosedAfterWritingOrMovedIn)
{
    const ChangeCase &c = GetParam();
    TestDir dir;
    dir.write(QStringLiteral("old.PAR"), "x");
    QDir().mkpath(dir.file(QStringLiteral("sub")));
    ChangeNotification n;
    ASSERT_TRUE(n.open(dir.path())) << n.errorText().toStdString();
    c.change(dir);
    EXPECT_EQ(n.wait(0), c.reported ? WaitResult::Signalled : WaitResult::Timeout) << c.name;
    EXPECT_EQ(n.wait(0), WaitResult::Timeout) << "reported once";
}

const auto create = [](const TestDir &d) { Write(d.file(QStringLiteral("new.PAR")), "COMMAND=X"); };
const auto createEmpty = [](const TestDir &d) { Write(d.file(QStringLiteral("new.PAR")), ""); };
const auto append = [](const TestDir &d) {
    Write(d.file(QStringLiteral("old.PAR")), "y", QIODevice::Append);
};
const auto moveIn = [](const TestDir &d) {
    TestDir other;
    ASSERT_TRUE(
        QFile::rename(other.write(QStringLiteral("t.tmp"), "COMMAND=X"), d.file(QStringLiteral("in.PAR"))));
};
const auto remove = [](const TestDir &d) { ASSERT_TRUE(QFile::remove(d.file(QStringLiteral("old.PAR")))); };
const auto chmod = [](const TestDir &d) {
    ::chmod(QFile::encodeName(d.file(QStringLiteral("old.PAR"))).constData(), 0444);
};
const auto readOnly = [](const TestDir &d) { (void)d.read(QStringLiteral("old.PAR")); };
const auto inSub = [](const TestDir &d) { Write(d.file(QStringLiteral("sub/x.PAR")), "x"); };
const auto mkdir = [](const TestDir &d) { ASSERT_TRUE(QDir().mkdir(d.file(QStringLiteral("newdir")))); };

INSTANTIATE_TEST_SUITE_P(
    Cases, WatchedChanges,
    ::testing::Values(ChangeCase{"created", create, true}, ChangeCase{"created empty", createEmpty, true},
                      ChangeCase{"appended", append, true}, ChangeCase{"moved in", moveIn, true},
                      ChangeCase{"deleted", remove, false}, ChangeCase{"read", readOnly, false},
                      ChangeCase{"permissions", chmod, false}, ChangeCase{"below a subfolder", inSub, false},
                      ChangeCase{"new folder", mkdir, false}));

TEST(ChangeNotification, ChangesMadeWhileOneIsHandledAreReportedNext)
{
    TestDir dir;
    ChangeNotification n;
    ASSERT_TRUE(n.open(dir.path()));
    dir.write(QStringLiteral("a.PAR"), "1");
    ASSERT_EQ(n.wait(1000), WaitResult::Signalled);
    // "Handling" the first change: two more arrive meanwhile; one report covers both.
    dir.write(QStringLiteral("b.PAR"), "2");
    dir.write(QStringLiteral("c.PAR"), "3");
    EXPECT_EQ(n.wait(0), WaitResult::Signalled);
    EXPECT_EQ(n.wait(0), WaitResult::Timeout);
}

TEST(ChangeNotification, AWriterClosingItsFileIsAChange)
{
    TestDir dir;
    QFile writer(dir.file(QStringLiteral("held.PAR")));
    ASSERT_TRUE(writer.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    ChangeNotification n;
    ASSERT_TRUE(n.open(dir.path()));
    writer.close();
    EXPECT_EQ(n.wait(0), WaitResult::Signalled);
}

TEST(ChangeNotification, AMissingFolderCannotBeWatched)
{
    TestDir dir;
    ChangeNotification n;
    EXPECT_FALSE(n.open(dir.file(QStringLiteral("missing"))));
    EXPECT_FALSE(n.errorText().isEmpty());
    EXPECT_EQ(n.wait(0), WaitResult::Failed);
    ChangeNotification file;
    dir.write(QStringLiteral("f"), "x");
    EXPECT_FALSE(file.open(dir.file(QStringLiteral("f"))));
}

TEST(ChangeNotification, WindowsPathsAreTakenAsHostPaths)
{
    TestDir dir;
    ChangeNotification n;
    QString windowsForm = dir.path() + QStringLiteral("\\");
    windowsForm.replace(QLatin1Char('/'), QLatin1Char('\\'));
    ASSERT_TRUE(n.open(windowsForm)) << n.errorText().toStdString();
    dir.write(QStringLiteral("a.PAR"), "1");
    EXPECT_EQ(n.wait(0), WaitResult::Signalled);
}

TEST(ChangeNotification, NamesTheFilesFinishedInTheFolderInOrderOnce)
{
    TestDir dir;
    QDir().mkpath(dir.file(QStringLiteral("sub")));
    ChangeNotification n;
    ASSERT_TRUE(n.open(dir.path()));
    QFile held(dir.file(QStringLiteral("held.PAR")));
    ASSERT_TRUE(held.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    held.write("COMMAND=X");
    dir.write(QStringLiteral("b.PAR"), "1");
    moveIn(dir);
    dir.write(QStringLiteral("b.PAR"), "2");
    ASSERT_TRUE(QDir().mkdir(dir.file(QStringLiteral("sub/deeper"))));
    EXPECT_EQ(n.wait(0), WaitResult::Signalled);
    Changes c = n.takeChanges();
    EXPECT_EQ(c.Finished, (QStringList{QStringLiteral("b.PAR"), QStringLiteral("in.PAR")}))
        << "a file still being written is not finished";
    EXPECT_FALSE(c.Relist);
    held.close();
    EXPECT_EQ(n.wait(0), WaitResult::Signalled);
    EXPECT_EQ(n.takeChanges().Finished, QStringList{QStringLiteral("held.PAR")});
    EXPECT_EQ(n.takeChanges().Finished, QStringList());
}

// In a long batch, a file closed again right after its first close is named once.
TEST(ChangeNotification, AFileClosedTwiceInALongBatchIsNamedOnce)
{
    TestDir dir;
    ChangeNotification n;
    ASSERT_TRUE(n.open(dir.path()));
    QStringList expected;
    for (int i = 0; i < 40; ++i) {
        const QString name = QStringLiteral("r%1.PAR").arg(i);
        dir.write(name, "1");
        dir.write(name, "2");
        expected << name;
    }
    EXPECT_EQ(n.wait(0), WaitResult::Signalled);
    EXPECT_EQ(n.takeChanges().Finished, expected);
}

// Deleted, or moved away, and made again (also with the folders above it): watched again, and
// the next wait asks for a listing, since files may have been put in before the watch began.
TEST(ChangeNotification, AFolderMadeAgainIsWatchedAgain)
{
    TestDir root;
    const QString dir = root.file(QStringLiteral("work/TESSVAR"));
    ASSERT_TRUE(QDir().mkpath(dir));
    ChangeNotification n;
    ASSERT_TRUE(n.open(dir));
    const std::function<void()> removals[] = {
        [&] { ASSERT_TRUE(QDir(dir).removeRecursively()); },
        [&] { ASSERT_TRUE(QDir().rename(dir, root.file(QStringLiteral("work/old")))); },
        [&] { ASSERT_TRUE(QDir(root.file(QStringLiteral("work"))).removeRecursively()); },
    };
    for (const auto &takeAway : removals) {
        takeAway();
        EXPECT_NE(n.wait(0), WaitResult::Signalled);
        root.write(QStringLiteral("work/other.txt"), "x"); // a change on the way, not the folder yet
        EXPECT_NE(n.wait(0), WaitResult::Signalled);
        ASSERT_TRUE(QDir().mkpath(dir));
        ASSERT_EQ(n.wait(0), WaitResult::Signalled);
        EXPECT_TRUE(n.takeChanges().Relist);
        root.write(QStringLiteral("work/TESSVAR/A.PAR"), "1");
        ASSERT_EQ(n.wait(0), WaitResult::Signalled);
        EXPECT_EQ(n.takeChanges().Finished, QStringList{QStringLiteral("A.PAR")});
        QDir(root.file(QStringLiteral("work/old"))).removeRecursively();
    }
}

// The system may end the folder's watch while the folder stays (an unmount does, and so does a
// watch that another look at the folder replaced): the watch is made again, and the files that
// came meanwhile are asked for by a listing, even when nothing else happened.
TEST(ChangeNotification, AWatchTheSystemEndedIsMadeAgainWithAListing)
{
    TestDir root;
    const QString dir = root.file(QStringLiteral("work/TESSVAR"));
    ASSERT_TRUE(QDir().mkpath(dir));
    ChangeNotification n;
    ASSERT_TRUE(n.open(dir + QLatin1Char('/')));
    ASSERT_EQ(::inotify_rm_watch(n.fd(), 1), 0);           // the folder's watch, the first of its instance
    root.write(QStringLiteral("work/TESSVAR/B.PAR"), "1"); // unseen: no watch now
    ASSERT_EQ(n.wait(0), WaitResult::Signalled);
    EXPECT_TRUE(n.takeChanges().Relist);
    root.write(QStringLiteral("work/TESSVAR/C.PAR"), "1");
    ASSERT_EQ(n.wait(0), WaitResult::Signalled);
    EXPECT_EQ(n.takeChanges().Finished, QStringList{QStringLiteral("C.PAR")});
}

TEST(ChangeNotification, LostEventsAskForAListing)
{
    TestDir dir;
    ChangeNotification n;
    ASSERT_TRUE(n.open(dir.path()));
    QFile limit(QStringLiteral("/proc/sys/fs/inotify/max_queued_events"));
    ASSERT_TRUE(limit.open(QIODevice::ReadOnly));
    const int events = limit.readAll().trimmed().toInt() + 10;
    ASSERT_LT(events, 1000000);
    const QString names[] = {dir.file(QStringLiteral("x.PAR")), dir.file(QStringLiteral("y.PAR"))};
    for (int i = 0; i < events; ++i) // each closing after writing is one event (two names: none merge)
        QFile(names[i % 2]).open(QIODevice::WriteOnly);
    ASSERT_EQ(n.wait(0), WaitResult::Signalled);
    EXPECT_TRUE(n.takeChanges().Relist);
}

TEST(ChangeNotification, ReportedNamesMatchAMaskAsTheListingDoes)
{
    TestDir dir;
    dir.write(QStringLiteral("Program Files.par"), "x");
    const struct
    {
        const char *name;
        const char *mask;
        bool matches;
    } cases[] = {
        {"A.PAR", "*.PAR", true},
        {"b.par", "*.PAR", true},
        {".C.PAR", "*.PAR", true},
        {"D.TXT", "*.PAR", false},
        {"E.PARX", "*.PAR", false},
        {"A.PAR", "a.par", true},
        {"Program Files.par", "PROGRA~1.PAR", true}, // its DOS name
        {"Program Files.par", "PROGRA~2.PAR", false},
        {"A.PAR", "?.PAR", true},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(matchesListingMask(dir.path(), QString::fromUtf8(c.name), QString::fromUtf8(c.mask)),
                  c.matches)
            << c.name << " " << c.mask;
    }
}

} // namespace
