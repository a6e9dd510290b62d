// The request road of the built program under load and while its folder comes and goes.
#include "support/TessvarProcess.h"

#include <QDir>
#include <QFile>
#include <QMap>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

const QString Unknown = QString::fromUtf8("Neznámý parametr pro TESSVAR64.EXE: ");

// Writes a request in place as a slow writer does: the file exists, empty, before its writer's
// open counts, and its command arrives in two writes. Every fourth file is made first and
// opened a moment later, which stretches the instant between an open's creating the file and
// the open itself. False when the file was gone before its writer could open it.
bool WriteInPlace(const QByteArray &path, const QByteArray &id, bool createFirst)
{
    int fd;
    if (createFirst) {
        if (::mknod(path.constData(), S_IFREG | 0644, 0) != 0)
            return false;
        ::usleep(2000);
        fd = ::open(path.constData(), O_WRONLY | O_CLOEXEC);
    } else {
        fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    }
    if (fd < 0)
        return false;
    const QByteArray head = "COMMAND=";
    const QByteArray tail = id + "\r\n";
    bool written = ::write(fd, head.constData(), head.size()) == head.size();
    ::usleep(50);
    written = ::write(fd, tail.constData(), tail.size()) == tail.size() && written;
    return ::close(fd) == 0 && written;
}

TEST(RequestRoad, ManyInPlaceWritersHaveEveryRequestServedExactlyOnce)
{
    constexpr int Writers = 12;
    constexpr int PerWriter = 300;
    TessvarProcess t;
    QProcess *p = t.startServing();
    std::atomic<int> failedWrites{0};
    std::vector<std::thread> writers;
    for (int w = 0; w < Writers; ++w) {
        writers.emplace_back([&, w] {
            for (int i = 0; i < PerWriter; ++i) {
                const QByteArray id = QStringLiteral("W%1X%2").arg(w).arg(i).toLatin1();
                const QByteArray path =
                    QFile::encodeName(t.request(QString::fromLatin1(id) + QStringLiteral(".PAR")));
                if (!WriteInPlace(path, id, i % 4 == 0))
                    ++failedWrites;
            }
        });
    }
    for (std::thread &writer : writers)
        writer.join();
    EXPECT_EQ(failedWrites.load(), 0) << "a request deleted before its writer could open it";
    EXPECT_TRUE(TessvarProcess::waitFor([&] { return QDir(t.requests()).isEmpty(QDir::Files); }, 120000));
    t.sync();
    QMap<QString, int> served;
    for (const QString &row : t.lines(QStringLiteral("errors")))
        ++served[row];
    QStringList wrong;
    for (int w = 0; w < Writers; ++w) {
        for (int i = 0; i < PerWriter; ++i) {
            const QString row = Unknown + QStringLiteral("W%1X%2\t").arg(w).arg(i);
            if (served.take(row) != 1)
                wrong << row;
        }
    }
    EXPECT_EQ(wrong, QStringList()) << "requests lost or served twice";
    EXPECT_EQ(served.keys(), QStringList()) << "rows of no request (half-read ones)";
    EXPECT_TRUE(t.quit(p));
}

// The request folder replaced by one that holds a request already (made elsewhere and moved in),
// and then one written into the new folder.
TEST(RequestRoad, ARecreatedRequestFolderIsWatchedAgainAndScanned)
{
    TessvarProcess t;
    QProcess *p = t.startServing();
    for (int round = 1; round <= 2; ++round) {
        ASSERT_TRUE(QDir(t.requests()).removeRecursively());
        const QString staging = t.work() + QStringLiteral("/next");
        ASSERT_TRUE(QDir().mkpath(staging));
        QFile inside(staging + QStringLiteral("/INSIDE.PAR"));
        ASSERT_TRUE(inside.open(QIODevice::WriteOnly));
        inside.write(QStringLiteral("COMMAND=UVNITR%1\r\n").arg(round).toLatin1());
        inside.close();
        ASSERT_TRUE(QDir().rename(staging, t.requests()));
        EXPECT_TRUE(t.waitGone(QStringLiteral("INSIDE.PAR"))) << round;
        t.put(QStringLiteral("AFTER.PAR"), QStringLiteral("COMMAND=POTOM%1\r\n").arg(round).toLatin1());
        EXPECT_TRUE(t.waitGone(QStringLiteral("AFTER.PAR"))) << round;
    }
    // Gone for a while with its parent's other changes meanwhile, then made again by mkdir.
    ASSERT_TRUE(QDir(t.requests()).removeRecursively());
    QFile(t.work() + QStringLiteral("/other.txt")).open(QIODevice::WriteOnly);
    ASSERT_TRUE(QDir().mkdir(t.requests()));
    t.put(QStringLiteral("LAST.PAR"), "COMMAND=NAKONEC\r\n");
    EXPECT_TRUE(t.waitGone(QStringLiteral("LAST.PAR")));
    ASSERT_TRUE(t.waitLines(QStringLiteral("errors"), 5));
    EXPECT_EQ(t.lines(QStringLiteral("errors")),
              (QStringList{Unknown + QStringLiteral("UVNITR1\t"), Unknown + QStringLiteral("POTOM1\t"),
                           Unknown + QStringLiteral("UVNITR2\t"), Unknown + QStringLiteral("POTOM2\t"),
                           Unknown + QStringLiteral("NAKONEC\t")}));
    EXPECT_TRUE(t.quit(p));
}

} // namespace
