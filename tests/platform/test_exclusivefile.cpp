// Opening a request file "with no sharing": never while another process holds it open.
#include "platform/exclusivefile.h"
#include "support/testdir.h"

#include <QDir>
#include <QProcess>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using platform::exclusivefile::ExclusiveFile;
using platform::exclusivefile::OpenStatus;

// Another process that holds the file open, through the shell redirection given, until ended.
class Holder
{
public:
    Holder(const QString &redirection, const QString &path)
    {
        process_.start(QStringLiteral("/bin/sh"),
                       {QStringLiteral("-c"),
                        QStringLiteral("exec 3%1\"$0\"; echo held; read x").arg(redirection), path});
        EXPECT_TRUE(process_.waitForReadyRead(20000));
        EXPECT_EQ(process_.readLine(), QByteArray("held\n"));
    }
    ~Holder() { end(); }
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
    EXPECT_EQ(f.size(), 11);
    QByteArray data;
    ASSERT_TRUE(f.readAll(&data));
    EXPECT_EQ(data, QByteArray("COMMAND=X\r\n"));
    EXPECT_TRUE(platform::exclusivefile::isHeldOpen(path));
    f.close();
    EXPECT_FALSE(platform::exclusivefile::isHeldOpen(path));
}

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
    windows.replace(windows.lastIndexOf(QStringLiteral("R.PAR")), 5, QStringLiteral("r.par"));
    ExclusiveFile f;
    EXPECT_EQ(f.open(windows), OpenStatus::Opened);
}

} // namespace
