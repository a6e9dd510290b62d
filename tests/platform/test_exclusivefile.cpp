// Opening a request file "with no sharing": never while another process holds it open.
#include "platform/exclusivefile.h"
#include "support/testdir.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

using platform::exclusivefile::ExclusiveFile;
using platform::exclusivefile::OpenStatus;

// Another process that holds the file open, through the shell redirection given, until ended.
class Holder
{
public:
    // The path is passed as $0, so it is never parsed as shell text. "exec 3<redirection>" keeps
    // it open on descriptor 3 for the shell's life. "held" is printed only once that open has
    // succeeded, and read x then blocks on stdin. Waiting for that line here means the file is
    // already held before the test goes on.
    Holder(const QString &redirection, const QString &path)
    {
        process_.start(QStringLiteral("/bin/sh"),
                       {QStringLiteral("-c"),
                        QStringLiteral("exec 3%1\"$0\"; echo held; read x").arg(redirection), path});
        EXPECT_TRUE(process_.waitForReadyRead(20000));
        EXPECT_EQ(process_.readLine(), QByteArray("held\n"));
    }
    ~Holder() { end(); }
    // The newline ends the read, closing stdin ends it even if the newline is lost, and the
    // shell's exit closes descriptor 3. A second call returns at once because the process is no
    // longer running. The destructor calls it, so a test that fails early leaves no holder behind.
    void end()
    {
        if (process_.state() == QProcess::NotRunning)
            return;
        process_.write("\n");
        process_.closeWriteChannel();
        process_.waitForFinished(20000);
    }

private:
    QProcess process_;
};

TEST(ExclusiveFile, OpensAFileNobodyElseHolds)
{
    TestDir dir;
    const QString path = dir.write(QStringLiteral("R.PAR"), "COMMAND=X\r\n");
    ExclusiveFile f;
    ASSERT_EQ(f.open(path), OpenStatus::Opened);
    // 11 bytes: "COMMAND=X" plus CR LF.
    EXPECT_EQ(f.size(), 11);
    QByteArray data;
    ASSERT_TRUE(f.readAll(&data));
    EXPECT_EQ(data, QByteArray("COMMAND=X\r\n"));
    // Our own open counts as holding the file until close().
    EXPECT_TRUE(platform::exclusivefile::isHeldOpen(path));
    f.close();
    EXPECT_FALSE(platform::exclusivefile::isHeldOpen(path));
}

// Every mode of open by another process, a reader included, makes open() report InUse. Once the
// holder has ended, the same ExclusiveFile opens the file, so a failed open leaves it usable.
TEST(ExclusiveFile, RefusesWhileAnotherProcessHoldsIt)
{
    // ">>": a writer, "<>": reading and writing, "<": a reader.
    for (const char *redirection : {">>", "<>", "<"}) {
        SCOPED_TRACE(redirection);
        TestDir dir;
        const QString path = dir.write(QStringLiteral("R.PAR"), "COMMAND=X\r\n");
        Holder holder(QString::fromLatin1(redirection), path);
        ExclusiveFile f;
        EXPECT_EQ(f.open(path), OpenStatus::InUse);
        EXPECT_TRUE(platform::exclusivefile::isHeldOpen(path));
        holder.end();
        EXPECT_FALSE(platform::exclusivefile::isHeldOpen(path));
        EXPECT_EQ(f.open(path), OpenStatus::Opened);
    }
}

// Only the read-only file reports ReadOnly. A missing file, a folder, and a file in a missing
// folder all report Missing. After any failed open, size() is -1 and readAll() fails.
TEST(ExclusiveFile, TellsWhyItCannotOpen)
{
    TestDir dir;
    const QString readOnly = dir.write(QStringLiteral("RO.PAR"), "x");
    ASSERT_EQ(::chmod(QFile::encodeName(readOnly).constData(), 0444), 0);
    QDir().mkpath(dir.file(QStringLiteral("DIR.PAR")));
    const struct
    {
        QString path;
        OpenStatus status;
    } cases[] = {
        {readOnly, OpenStatus::ReadOnly},
        {dir.file(QStringLiteral("MISSING.PAR")), OpenStatus::Missing},
        {dir.file(QStringLiteral("DIR.PAR")), OpenStatus::Missing},
        {dir.file(QStringLiteral("NO/R.PAR")), OpenStatus::Missing},
    };
    for (const auto &c : cases) {
        ExclusiveFile f;
        EXPECT_EQ(f.open(c.path), c.status) << c.path.toStdString();
        EXPECT_EQ(f.size(), -1);
        QByteArray data;
        EXPECT_FALSE(f.readAll(&data));
    }
}

TEST(ExclusiveFile, AReadOnlyFileHeldByItsWriterIsInUse)
{
    TestDir dir;
    const QString path = dir.write(QStringLiteral("R.PAR"), "x");
    Holder holder(QStringLiteral(">>"), path);
    // The holder opened the file for writing before the chmod, and it still holds it. InUse is
    // expected rather than ReadOnly.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0444), 0);
    ExclusiveFile f;
    EXPECT_EQ(f.open(path), OpenStatus::InUse);
}

TEST(ExclusiveFile, TakesWindowsFormPaths)
{
    TestDir dir;
    const QString path = dir.write(QStringLiteral("R.PAR"), "x");
    QString windows = path;
    windows.replace(QLatin1Char('/'), QLatin1Char('\\'));
    // Only the file name's case is changed. The test expects this path, with its backslashes and
    // lower-case name, to reach R.PAR. lastIndexOf picks the file name even if a folder name holds
    // the same letters, and 5 is the length of "R.PAR".
    windows.replace(windows.lastIndexOf(QStringLiteral("R.PAR")), 5, QStringLiteral("r.par"));
    ExclusiveFile f;
    EXPECT_EQ(f.open(windows), OpenStatus::Opened);
}

// After share(), remove() reports InUse when another open or a write came in the meantime, and the
// file then stays. It reports Replaced when another file now has the name, and the new content
// then stays. Otherwise it reports Removed, for an empty file too.
TEST(ExclusiveFile, RemovesWhatNobodyReopenedOrReplaced)
{
    using platform::exclusivefile::RemoveStatus;
    TestDir dir;
    const QString path = dir.write(QStringLiteral("R.PAR"), "COMMAND=X\r\n");
    const QString empty = dir.write(QStringLiteral("E.PAR"), "");
    {
        ExclusiveFile f;
        ASSERT_EQ(f.open(path), OpenStatus::Opened);
        QByteArray data;
        ASSERT_TRUE(f.readAll(&data));
        f.share();
        Holder holder(QStringLiteral("<"), path); // came back while the command ran
        EXPECT_EQ(f.remove(), RemoveStatus::InUse);
        EXPECT_TRUE(QFileInfo::exists(path));
    }
    {
        ExclusiveFile f;
        ASSERT_EQ(f.open(path), OpenStatus::Opened);
        f.share();
        // The writer is in this process and is closed before remove(). InUse is still expected,
        // and the appended line stays.
        QFile writer(path); // came back, wrote and went while the command ran
        ASSERT_TRUE(writer.open(QIODevice::Append));
        writer.write("X=1\r\n");
        writer.close();
        EXPECT_EQ(f.remove(), RemoveStatus::InUse);
        EXPECT_EQ(dir.read(QStringLiteral("R.PAR")), QByteArray("COMMAND=X\r\nX=1\r\n"));
    }
    {
        ExclusiveFile f;
        ASSERT_EQ(f.open(path), OpenStatus::Opened);
        f.share();
        TestDir other;
        // rename(2) puts a different file in place of R.PAR in one step.
        ASSERT_EQ(::rename(QFile::encodeName(other.write(QStringLiteral("N.PAR"), "new")).constData(),
                           QFile::encodeName(path).constData()),
                  0);
        EXPECT_EQ(f.remove(), RemoveStatus::Replaced);
        EXPECT_EQ(dir.read(QStringLiteral("R.PAR")), QByteArray("new"));
    }
    // share() is not called here; with nothing else happening after open(), the file is removed.
    for (const QString &file : {path, empty}) {
        ExclusiveFile f;
        ASSERT_EQ(f.open(file), OpenStatus::Opened);
        EXPECT_EQ(f.remove(), RemoveStatus::Removed);
        EXPECT_FALSE(QFileInfo::exists(file));
    }
}

// Opened by its path, or by its name in a folder held open for a run of requests.
TEST(ExclusiveFile, RemovesTheFileFromTheFolderItWasOpenedInAfterThatFolderMoved)
{
    using platform::exclusivefile::RemoveStatus;
    // The loop runs once through open(path) and once through openIn() on a descriptor for the
    // folder. In both runs, after the folder is moved, the file is expected to be removed where it
    // was opened and not by its path.
    for (const bool inFolder : {false, true}) {
        TestDir dir;
        const QString path = dir.write(QStringLiteral("TESSVAR/R.PAR"), "COMMAND=X\r\n");
        // O_PATH gives a descriptor that refers to the folder without opening it for reading.
        // UniqueFd closes it at the end of each pass.
        const platform::UniqueFd folder(
            ::open(QFile::encodeName(dir.file(QStringLiteral("TESSVAR"))).constData(),
                   O_PATH | O_DIRECTORY | O_CLOEXEC));
        ASSERT_TRUE(folder);
        ExclusiveFile f;
        ASSERT_EQ(inFolder ? f.openIn(folder, QStringLiteral("R.PAR")) : f.open(path), OpenStatus::Opened);
        f.share();
        ASSERT_TRUE(QDir(dir.path()).rename(QStringLiteral("TESSVAR"), QStringLiteral("MOVED")));
        // A new folder under the old name, with a new request of the same name: not ours to delete.
        dir.write(QStringLiteral("TESSVAR/R.PAR"), "COMMAND=Y\r\n");
        EXPECT_EQ(f.remove(), RemoveStatus::Removed) << inFolder;
        EXPECT_FALSE(dir.exists(QStringLiteral("MOVED/R.PAR"))) << inFolder;
        EXPECT_EQ(dir.read(QStringLiteral("TESSVAR/R.PAR")), QByteArray("COMMAND=Y\r\n")) << inFolder;
    }
}

// An open by another process that begins while we hold the file waits for us, and keeps the file.
TEST(ExclusiveFile, AnOpenWhileWeHoldTheFileKeepsIt)
{
    using platform::exclusivefile::RemoveStatus;
    TestDir dir;
    const QString path = dir.write(QStringLiteral("E.PAR"), "");
    ExclusiveFile f;
    ASSERT_EQ(f.open(path), OpenStatus::Opened);
    QProcess opener;
    // This shell has no read, so it exits as soon as its open succeeds, printing "held".
    opener.start(QStringLiteral("/bin/sh"),
                 {QStringLiteral("-c"), QStringLiteral("exec 3>>\"$0\"; echo held"), path});
    ASSERT_TRUE(opener.waitForStarted());
    const QDeadlineTimer deadline(20000);
    // /proc/locks marks a lease as BREAKING once an open by another process has begun breaking it.
    // The loop checks every 1 ms and gives up after 20 s.
    for (;;) { // until its open is waiting for our lease
        QFile locks(QStringLiteral("/proc/locks"));
        ASSERT_TRUE(locks.open(QIODevice::ReadOnly));
        if (locks.readAll().contains("BREAKING"))
            break;
        ASSERT_FALSE(deadline.hasExpired());
        QThread::msleep(1);
    }
    // remove() runs while the opener is still blocked. Only once the file has been kept does the
    // opener get through.
    EXPECT_EQ(f.remove(), RemoveStatus::InUse);
    ASSERT_TRUE(opener.waitForFinished(20000));
    EXPECT_EQ(opener.readAll(), QByteArray("held\n"));
    EXPECT_TRUE(QFileInfo::exists(path));
}

} // namespace
