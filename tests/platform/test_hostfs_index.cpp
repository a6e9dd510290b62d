// The name index of folders that other processes change, kept by an inotify watch: changes the
// watch lost, folders that go or are replaced, names that differ in letter case only, a watch
// refused, how many folders are watched, and look-ups from several threads.
#include "platform/hostfs.h"
#include "support/testdir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

using platform::hostfs::toHostPath;

namespace {

// The error that inotify_add_watch fails with; 0: it passes.
std::atomic<int> RefusedWatchError{0};

} // namespace

// Every inotify watch of this test program is asked for here first.
extern "C" int inotify_add_watch(int fd, const char *name, uint32_t mask) noexcept
{
    if (const int error = RefusedWatchError.load(); error != 0) {
        errno = error;
        return -1;
    }
    return int(::syscall(SYS_inotify_add_watch, fd, name, mask));
}

namespace {

// The inotify instances of this process and the watches they hold, from /proc/self/fdinfo.
struct InotifyUse
{
    int instances = 0;
    int watches = 0;
};
InotifyUse inotifyUse()
{
    InotifyUse use;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString &fd : fds.entryList(QDir::Files | QDir::System)) {
        char target[64] = {};
        if (::readlink(QFile::encodeName(fds.filePath(fd)).constData(), target, sizeof target - 1) <= 0 ||
            QByteArray(target) != "anon_inode:inotify")
            continue;
        QFile info(QStringLiteral("/proc/self/fdinfo/") + fd);
        if (!info.open(QIODevice::ReadOnly))
            continue;
        ++use.instances;
        use.watches += int(info.readAll().count("inotify wd:"));
    }
    return use;
}

class OthersChange : public ::testing::Test
{
protected:
    ~OthersChange() override { RefusedWatchError = 0; }
    // The host path of a name, as written (another process makes and removes them: the index
    // learns of them only by its watch or by listing the folder).
    QString at(const QString &name) const { return dir.file(name); }
    void make(const QString &name) const
    {
        QDir().mkpath(at(name).section(QLatin1Char('/'), 0, -2));
        const int fd = ::open(QFile::encodeName(at(name)).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0) << name.toStdString();
        ::close(fd);
    }
    void remove(const QString &name) const
    {
        ASSERT_EQ(::unlink(QFile::encodeName(at(name)).constData()), 0) << name.toStdString();
    }
    void move(const QString &from, const QString &to) const
    {
        ASSERT_EQ(::rename(QFile::encodeName(at(from)).constData(), QFile::encodeName(at(to)).constData()),
                  0);
    }
    // What the index answers for a name spelled in another case.
    QString found(const QString &spelled) const { return toHostPath(at(spelled)); }

    TestDir dir;
};

TEST_F(OthersChange, ChangesTheWatchLostToAFullEventQueueAreFoundByListingTheFolder)
{
    make(QStringLiteral("q/Gone.txt"));
    ASSERT_EQ(found(QStringLiteral("q/GONE.TXT")), at(QStringLiteral("q/Gone.txt")));
    // More names than the kernel queues for one instance (bounded, for a test's time): the
    // events from here on are lost.
    QFile limitFile(QStringLiteral("/proc/sys/fs/inotify/max_queued_events"));
    ASSERT_TRUE(limitFile.open(QIODevice::ReadOnly));
    const int limit = std::min(limitFile.readAll().trimmed().toInt(), 1 << 18);
    ASSERT_GT(limit, 0);
    for (int i = 0; i <= limit; ++i)
        make(QStringLiteral("q/f%1").arg(i));
    remove(QStringLiteral("q/Gone.txt"));
    make(QStringLiteral("q/Last.txt"));
    EXPECT_EQ(found(QStringLiteral("q/GONE.TXT")), at(QStringLiteral("q/GONE.TXT")));
    EXPECT_EQ(found(QStringLiteral("q/LAST.TXT")), at(QStringLiteral("q/Last.txt")));
    EXPECT_EQ(found(QStringLiteral("q/F7")), at(QStringLiteral("q/f7")));
    EXPECT_LE(inotifyUse().instances, 1);
}

TEST_F(OthersChange, AFolderThatWentOrWasReplacedIsListedAnew)
{
    enum class Way { DeletedAndMadeAgain, MovedAwayAndAnotherMovedIn, MovedAwayChangedAndMovedBack };
    for (const Way way :
         {Way::DeletedAndMadeAgain, Way::MovedAwayAndAnotherMovedIn, Way::MovedAwayChangedAndMovedBack}) {
        // Rounds, so that a folder made again also gets the inode number of the one that went.
        for (int round = 0; round < 8; ++round) {
            SCOPED_TRACE(testing::Message() << "way " << int(way) << ", round " << round);
            make(QStringLiteral("f/Old.txt"));
            ASSERT_EQ(found(QStringLiteral("f/OLD.TXT")), at(QStringLiteral("f/Old.txt")));
            switch (way) {
            case Way::DeletedAndMadeAgain:
                ASSERT_TRUE(QDir(at(QStringLiteral("f"))).removeRecursively());
                make(QStringLiteral("f/New.txt"));
                break;
            case Way::MovedAwayAndAnotherMovedIn:
                make(QStringLiteral("g/New.txt"));
                move(QStringLiteral("f"), QStringLiteral("away"));
                move(QStringLiteral("g"), QStringLiteral("f"));
                ASSERT_TRUE(QDir(at(QStringLiteral("away"))).removeRecursively());
                break;
            case Way::MovedAwayChangedAndMovedBack:
                move(QStringLiteral("f"), QStringLiteral("away"));
                remove(QStringLiteral("away/Old.txt"));
                make(QStringLiteral("away/New.txt"));
                move(QStringLiteral("away"), QStringLiteral("f"));
                break;
            }
            EXPECT_EQ(found(QStringLiteral("f/OLD.TXT")), at(QStringLiteral("f/OLD.TXT")));
            EXPECT_EQ(found(QStringLiteral("f/NEW.TXT")), at(QStringLiteral("f/New.txt")));
            ASSERT_TRUE(QDir(at(QStringLiteral("f"))).removeRecursively());
        }
    }
    // The watches of the folders that went went with them.
    EXPECT_LE(inotifyUse().watches, 2);
}

TEST_F(OthersChange, NamesThatDifferInCaseOnlyAreMatchedAsTheFolderHoldsThem)
{
    struct Case
    {
        bool removeTheFirst;  // else the one made later
        bool lookUpInBetween; // while both are there
    };
    const Case cases[] = {{true, false}, {true, true}, {false, false}, {false, true}};
    int folder = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "remove the first " << c.removeTheFirst << ", look up between " << c.lookUpInBetween);
        const QString first = QStringLiteral("v%1/Case.txt").arg(folder);
        const QString later = QStringLiteral("v%1/CASE.txt").arg(folder);
        const QString spelled = QStringLiteral("v%1/case.TXT").arg(folder++);
        make(first);
        ASSERT_EQ(found(spelled), at(first));
        make(later);
        if (c.lookUpInBetween) {
            const QString both = found(spelled);
            EXPECT_TRUE(both == at(first) || both == at(later)) << both.toStdString();
        }
        remove(c.removeTheFirst ? first : later);
        EXPECT_EQ(found(spelled), at(c.removeTheFirst ? later : first));
        remove(c.removeTheFirst ? later : first);
        EXPECT_EQ(found(spelled), at(spelled));
    }
}

TEST_F(OthersChange, AFolderWhoseWatchIsRefusedIsListedAgainWhenOthersChangeIt)
{
    for (const int error : {ENOSPC, 0}) { // no watch left for this user, then watches again
        RefusedWatchError = error;
        const QString w = QStringLiteral("w%1/").arg(error);
        make(w + QStringLiteral("Name0.txt"));
        for (int i = 1; i < 12; ++i) {
            SCOPED_TRACE(testing::Message() << "error " << error << ", name " << i);
            ASSERT_EQ(found(w + QStringLiteral("NAME%1.TXT").arg(i - 1)),
                      at(w + QStringLiteral("Name%1.txt").arg(i - 1)));
            make(w + QStringLiteral("Name%1.txt").arg(i));
            remove(w + QStringLiteral("Name%1.txt").arg(i - 1));
            EXPECT_EQ(found(w + QStringLiteral("NAME%1.TXT").arg(i - 1)),
                      at(w + QStringLiteral("NAME%1.TXT").arg(i - 1)));
            // Looked up again while the folder keeps still, which has it listed once more.
            for (int again = 0; again < 6; ++again)
                EXPECT_EQ(found(w + QStringLiteral("NAME%1.TXT").arg(i)),
                          at(w + QStringLiteral("Name%1.txt").arg(i)));
        }
    }
}

TEST_F(OthersChange, NamesComingAndGoingByTheThousandKeepTheIndexRight)
{
    make(QStringLiteral("p/Stay.txt"));
    make(QStringLiteral("p/Also stays.txt"));
    for (int i = 0; i < 2000; ++i) {
        SCOPED_TRACE(i);
        const QString name = QStringLiteral("p/Churn%1.txt").arg(i);
        make(name);
        ASSERT_EQ(found(QStringLiteral("p/CHURN%1.TXT").arg(i)), at(name));
        remove(name);
        if (i % 7 == 0) {
            ASSERT_EQ(found(QStringLiteral("p/STAY.TXT")), at(QStringLiteral("p/Stay.txt")));
            ASSERT_EQ(found(QStringLiteral("p/also STAYS.txt")), at(QStringLiteral("p/Also stays.txt")));
            ASSERT_EQ(found(QStringLiteral("p/CHURN%1.TXT").arg(i)),
                      at(QStringLiteral("p/CHURN%1.TXT").arg(i)));
        }
    }
}

TEST_F(OthersChange, OnlyABoundedNumberOfFoldersIsWatched)
{
    constexpr int folders = 200;
    for (int i = 0; i < folders; ++i) {
        make(QStringLiteral("b/d%1/Name.txt").arg(i));
        ASSERT_EQ(found(QStringLiteral("b/d%1/NAME.TXT").arg(i)),
                  at(QStringLiteral("b/d%1/Name.txt").arg(i)));
    }
    const InotifyUse use = inotifyUse();
    EXPECT_EQ(use.instances, 1);
    EXPECT_LE(use.watches, 64);
    // Every folder, watched or no longer, still answers what others did in it.
    for (int i = 0; i < folders; i += 9) {
        make(QStringLiteral("b/d%1/Later.txt").arg(i));
        remove(QStringLiteral("b/d%1/Name.txt").arg(i));
        EXPECT_EQ(found(QStringLiteral("b/d%1/LATER.TXT").arg(i)),
                  at(QStringLiteral("b/d%1/Later.txt").arg(i)));
        EXPECT_EQ(found(QStringLiteral("b/d%1/NAME.TXT").arg(i)),
                  at(QStringLiteral("b/d%1/NAME.TXT").arg(i)));
    }
}

TEST_F(OthersChange, LookUpsFromSeveralThreadsAgreeWithWhatOthersDo)
{
    constexpr int threads = 4, folders = 80, rounds = 150;
    for (int f = 0; f < folders; ++f)
        make(QStringLiteral("t/d%1/Stay.txt").arg(f));
    std::atomic<bool> done{false};
    std::atomic<int> wrong{0};
    std::vector<std::thread> lookers;
    for (int t = 0; t < threads; ++t) {
        lookers.emplace_back([&, t] {
            for (int i = t; !done; i = (i + 7) % folders) {
                if (found(QStringLiteral("t/d%1/STAY.TXT").arg(i)) !=
                    at(QStringLiteral("t/d%1/Stay.txt").arg(i)))
                    ++wrong;
            }
        });
    }
    for (int r = 0; r < rounds; ++r) {
        const int f = r % folders;
        const QString name = QStringLiteral("t/d%1/Churn%2.txt").arg(f).arg(r);
        make(name);
        EXPECT_EQ(found(QStringLiteral("t/d%1/CHURN%2.TXT").arg(f).arg(r)), at(name));
        remove(name);
        EXPECT_EQ(found(QStringLiteral("t/d%1/CHURN%2.TXT").arg(f).arg(r)),
                  at(QStringLiteral("t/d%1/CHURN%2.TXT").arg(f).arg(r)));
    }
    done = true;
    for (std::thread &t : lookers)
        t.join();
    EXPECT_EQ(wrong, 0);
}

} // namespace
