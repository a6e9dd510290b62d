// Folder trees: clearing deletes links and never what they lead to, scratch folders are private
// and in the temporary folder, and writing below a root never passes through a link nor replaces
// a read-only file.
#include "platform/foldertree.h"
#include "support/testdir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace foldertree = platform::foldertree;

namespace {

// Every entry is listed, hidden and system ones included but not "." or "..", sorted by name, so
// tests can compare a folder's exact contents.
QStringList names(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// The folder to clear holds a link to a folder, a link to a file one level down, and a dangling
// link. Clearing with "*.*" and true is expected to delete all of them and the folder itself, and
// to return true.
TEST(FolderTree, ClearingDeletesLinksButNeverWhatTheyLeadTo)
{
    TestDir t;
    t.write(QStringLiteral("outside/keep.txt"), "keep");
    t.write(QStringLiteral("outside/sub/keep2.txt"), "keep");
    t.write(QStringLiteral("scratch/a.txt"), "a");
    t.write(QStringLiteral("scratch/sub/b.txt"), "b");
    ASSERT_TRUE(QFile::link(t.file(QStringLiteral("outside")), t.file(QStringLiteral("scratch/dirlink"))));
    ASSERT_TRUE(QFile::link(t.file(QStringLiteral("outside/keep.txt")),
                            t.file(QStringLiteral("scratch/sub/filelink"))));
    // The link's target does not exist, yet the link must still be deleted.
    ASSERT_TRUE(QFile::link(t.file(QStringLiteral("nowhere")), t.file(QStringLiteral("scratch/dangling"))));

    EXPECT_TRUE(foldertree::clearFolder(t.file(QStringLiteral("scratch")), true, QStringLiteral("*.*")));
    EXPECT_FALSE(QFileInfo::exists(t.file(QStringLiteral("scratch"))));
    EXPECT_EQ(t.read(QStringLiteral("outside/keep.txt")), QByteArray("keep"));
    EXPECT_EQ(t.read(QStringLiteral("outside/sub/keep2.txt")), QByteArray("keep"));

    // A link in place of the folder to clear is not cleared.
    ASSERT_TRUE(QFile::link(t.file(QStringLiteral("outside")), t.file(QStringLiteral("link"))));
    EXPECT_FALSE(foldertree::clearFolder(t.file(QStringLiteral("link")), true, QStringLiteral("*.*")));
    EXPECT_EQ(t.read(QStringLiteral("outside/keep.txt")), QByteArray("keep"));
}

TEST(FolderTree, ClearingKeepsWhatTheMaskLeaves)
{
    TestDir t;
    t.write(QStringLiteral("d/x.TXT"), "x");
    t.write(QStringLiteral("d/y.dat"), "y");
    // This name has no dot, so "*.txt" cannot match it.
    t.write(QStringLiteral("d/noext"), "n");
    // What the mask leaves keeps the folder, so its removal fails.
    EXPECT_FALSE(foldertree::clearFolder(t.file(QStringLiteral("d")), true, QStringLiteral("*.txt")));
    // x.TXT is gone, so the mask is matched without regard to case.
    EXPECT_EQ(names(t.file(QStringLiteral("d"))),
              (QStringList{QStringLiteral("noext"), QStringLiteral("y.dat")}));
}

// TMPDIR is pointed at the test folder. Two calls with the same prefix must give two different
// folders, each directly inside it and with no group or other permission bits.
TEST(FolderTree, AScratchFolderIsNewPrivateAndInTheTemporaryFolder)
{
    TestDir t;
    const QByteArray old = qgetenv("TMPDIR");
    qputenv("TMPDIR", t.path().toUtf8());
    const QString a = foldertree::makeScratchFolder(QStringLiteral("#ZIP"));
    const QString b = foldertree::makeScratchFolder(QStringLiteral("#ZIP"));
    // It is restored before any check, so a failed ASSERT cannot leave TMPDIR pointing at a folder
    // about to be deleted.
    qputenv("TMPDIR", old);
    ASSERT_FALSE(a.isEmpty());
    EXPECT_NE(a, b);
    EXPECT_TRUE(QFileInfo(a).fileName().startsWith(QLatin1String("#ZIP")));
    EXPECT_EQ(QFileInfo(a).absolutePath(), QFileInfo(t.path()).absoluteFilePath());
    EXPECT_EQ(QFileInfo(a).permissions() &
                  (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                   QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther),
              QFileDevice::Permissions());
}

TEST(FolderTree, AScratchFolderGoesWithItsOwner)
{
    TestDir t;
    const QByteArray old = qgetenv("TMPDIR");
    qputenv("TMPDIR", t.path().toUtf8());
    QString made;
    {
        const foldertree::ScratchFolder scratch(QStringLiteral("#ZIP"));
        ASSERT_TRUE(scratch.made());
        made = scratch.path();
        // The scratch folder sits directly under t.path(), so its file name is enough to write
        // into it through t.
        t.write(QFileInfo(made).fileName() + QStringLiteral("/sub/a.txt"), "a");
    }
    qputenv("TMPDIR", old);
    EXPECT_FALSE(QFileInfo::exists(made));
    // Leaving the scope removes the folder with its subfolder and file, and nothing else is left
    // in TMPDIR.
    EXPECT_EQ(names(t.path()), QStringList());
}

// The file beside is made in the target's folder. Dropping it uncommitted deletes it and leaves
// the target as it was. Committing it replaces the target, and no other file remains either way.
TEST(FolderTree, AFileBesideReplacesItsTargetOnlyWhenCommitted)
{
    TestDir t;
    const QString target = t.write(QStringLiteral("z.zip"), "old");
    {
        foldertree::FileBeside dropped(target);
        ASSERT_TRUE(dropped.made());
        EXPECT_EQ(QFileInfo(dropped.path()).absolutePath(), QFileInfo(target).absolutePath());
        t.write(QFileInfo(dropped.path()).fileName(), "dropped");
    }
    EXPECT_EQ(names(t.path()), QStringList{QStringLiteral("z.zip")});
    EXPECT_EQ(t.read(QStringLiteral("z.zip")), QByteArray("old"));
    {
        foldertree::FileBeside kept(target);
        t.write(QFileInfo(kept.path()).fileName(), "new");
        EXPECT_TRUE(kept.commit());
    }
    EXPECT_EQ(names(t.path()), QStringList{QStringLiteral("z.zip")});
    EXPECT_EQ(t.read(QStringLiteral("z.zip")), QByteArray("new"));
}

TEST(FolderTree, WritingBelowARootNeverPassesThroughALink)
{
    TestDir t;
    QDir().mkpath(t.file(QStringLiteral("outside")));
    QDir().mkpath(t.file(QStringLiteral("root")));
    t.write(QStringLiteral("outside/victim.txt"), "victim");
    ASSERT_TRUE(QFile::link(t.file(QStringLiteral("outside")), t.file(QStringLiteral("root/dirlink"))));
    ASSERT_TRUE(
        QFile::link(t.file(QStringLiteral("outside/victim.txt")), t.file(QStringLiteral("root/filelink"))));
    const foldertree::FolderWriter writer(t.file(QStringLiteral("root")));
    ASSERT_TRUE(writer.isOpen());
    int error = 0;

    // dirlink leads to a real folder, yet create() fails with ENOTDIR, so the link is not
    // followed.
    EXPECT_EQ(writer.create({QStringLiteral("dirlink"), QStringLiteral("new.txt")}, &error), nullptr);
    EXPECT_EQ(error, ENOTDIR);
    EXPECT_FALSE(writer.makeFolders({QStringLiteral("dirlink"), QStringLiteral("sub")}, &error));
    // A ".." component, an empty component and a "." component are each refused.
    for (const QStringList &bad :
         {QStringList{QStringLiteral("..")}, QStringList{QStringLiteral("a"), QString()},
          QStringList{QStringLiteral("."), QStringLiteral("x")}})
        EXPECT_EQ(writer.create(bad, &error), nullptr) << bad.join(u'|').toStdString();

    // A link at a file's name is replaced by the file, its target left alone.
    auto file = writer.create({QStringLiteral("filelink")}, &error);
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(file->write("new", 3));
    ASSERT_TRUE(file->commit(std::nullopt));
    EXPECT_FALSE(QFileInfo(t.file(QStringLiteral("root/filelink"))).isSymLink());
    EXPECT_EQ(t.read(QStringLiteral("root/filelink")), QByteArray("new"));
    EXPECT_EQ(t.read(QStringLiteral("outside/victim.txt")), QByteArray("victim"));
    // outside still holds only victim.txt, so nothing was written next to the link's target
    // either.
    EXPECT_EQ(names(t.file(QStringLiteral("outside"))), QStringList{QStringLiteral("victim.txt")});

    // A file never committed leaves nothing behind.
    {
        // root/a is made by create(). Once the file is dropped, only the empty folder remains.
        auto dropped = writer.create({QStringLiteral("a"), QStringLiteral("b.txt")}, &error);
        ASSERT_NE(dropped, nullptr);
        ASSERT_TRUE(dropped->write("x", 1));
    }
    EXPECT_EQ(names(t.file(QStringLiteral("root/a"))), QStringList());
}

TEST(FolderTree, AReadOnlyFileIsNeverReplaced)
{
    TestDir t;
    const QFileDevice::Permissions readOnly =
        QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    for (const char *name : {"root/ro.txt", "root/late.txt", "outside/target.txt"})
        t.write(QString::fromLatin1(name), "old");
    ASSERT_TRUE(QFile::setPermissions(t.file(QStringLiteral("root/ro.txt")), readOnly));
    ASSERT_TRUE(QFile::setPermissions(t.file(QStringLiteral("outside/target.txt")), readOnly));
    ASSERT_TRUE(
        QFile::link(t.file(QStringLiteral("outside/target.txt")), t.file(QStringLiteral("root/link"))));
    const foldertree::FolderWriter writer(t.file(QStringLiteral("root")));
    int error = 0;

    // The read-only file is refused at create(), with foldertree::kReadOnlyFile reported in error.
    EXPECT_EQ(writer.create({QStringLiteral("ro.txt")}, &error), nullptr);
    EXPECT_EQ(error, foldertree::kReadOnlyFile);

    // Made read-only while the new file was written: checked again when it is committed.
    auto late = writer.create({QStringLiteral("late.txt")}, &error);
    ASSERT_NE(late, nullptr);
    ASSERT_TRUE(late->write("new", 3));
    ASSERT_TRUE(QFile::setPermissions(t.file(QStringLiteral("root/late.txt")), readOnly));
    // The file became read-only after create() succeeded. commit() checks again, fails, and leaves
    // the old content.
    EXPECT_FALSE(late->commit(std::nullopt));
    EXPECT_EQ(late->error(), foldertree::kReadOnlyFile);
    // Dropping the uncommitted file here means no leftover spoils the final names check.
    late.reset();

    // A link is replaced, whatever it leads to.
    auto overLink = writer.create({QStringLiteral("link")}, &error);
    ASSERT_NE(overLink, nullptr);
    ASSERT_TRUE(overLink->write("new", 3));
    // The link itself is not read-only, so it is replaced, while its read-only target keeps "old".
    EXPECT_TRUE(overLink->commit(std::nullopt));

    EXPECT_EQ(t.read(QStringLiteral("root/ro.txt")), QByteArray("old"));
    EXPECT_EQ(t.read(QStringLiteral("root/late.txt")), QByteArray("old"));
    EXPECT_EQ(t.read(QStringLiteral("root/link")), QByteArray("new"));
    EXPECT_EQ(t.read(QStringLiteral("outside/target.txt")), QByteArray("old"));
    // Exactly three names remain, so no temporary file outlived a failed or dropped write.
    EXPECT_EQ(names(t.file(QStringLiteral("root"))),
              (QStringList{QStringLiteral("late.txt"), QStringLiteral("link"), QStringLiteral("ro.txt")}));
}

TEST(FolderTree, AppendingRefusesAFifoWithoutBlocking)
{
    TestDir t;
    const QString log = t.file(QStringLiteral("log.txt"));
    // The first append creates the file and the second adds to its end.
    EXPECT_TRUE(foldertree::appendToFile(log, "a\r\n"));
    EXPECT_TRUE(foldertree::appendToFile(log, "b\r\n"));
    EXPECT_EQ(t.read(QStringLiteral("log.txt")), QByteArray("a\r\nb\r\n"));
    const QString fifo = t.file(QStringLiteral("fifo"));
    ASSERT_EQ(::mkfifo(fifo.toUtf8().constData(), 0600), 0);
    // Opening a FIFO for writing blocks until a reader comes. Here no reader exists, and the call
    // is expected to return false.
    EXPECT_FALSE(foldertree::appendToFile(fifo, "x"));
}

// One AppendingFile keeps its path. It fails while the folder is missing and succeeds once the
// folder exists, with no new object. After each append the data can already be read, and after a
// deletion it makes a new file.
TEST(FolderTree, AnAppendingFileKeepsAppendingAndOpensAgainAfterAFailureOrADeletion)
{
    TestDir t;
    const QString log = t.file(QStringLiteral("later/log.txt"));
    foldertree::AppendingFile file(log);
    EXPECT_FALSE(file.append("a\r\n")) << "its folder is missing";
    QDir().mkpath(t.file(QStringLiteral("later")));
    EXPECT_TRUE(file.append("b\r\n"));
    EXPECT_EQ(t.read(QStringLiteral("later/log.txt")), QByteArray("b\r\n")) << "each batch is there at once";
    EXPECT_TRUE(file.append("c\r\n"));
    EXPECT_EQ(t.read(QStringLiteral("later/log.txt")), QByteArray("b\r\nc\r\n"));
    // A reader that takes the lines by deleting the file finds the later ones in a new one.
    ASSERT_TRUE(QFile::remove(log));
    EXPECT_TRUE(file.append("d\r\n"));
    EXPECT_EQ(t.read(QStringLiteral("later/log.txt")), QByteArray("d\r\n"));

    const QString fifo = t.file(QStringLiteral("fifo"));
    ASSERT_EQ(::mkfifo(fifo.toUtf8().constData(), 0600), 0);
    foldertree::AppendingFile toFifo(fifo);
    EXPECT_FALSE(toFifo.append("x"));
}

// Before the file is dropped, its name is taken over by another file, renamed into place. Dropping
// must then delete nothing, so the other file's content stays.
TEST(FolderTree, ANewFileDroppedLeavesWhatTookItsNameMeanwhile)
{
    TestDir t;
    QDir().mkpath(t.file(QStringLiteral("root")));
    const foldertree::FolderWriter writer(t.file(QStringLiteral("root")));
    int error = 0;
    {
        auto file = writer.create({QStringLiteral("new.txt")}, &error);
        ASSERT_NE(file, nullptr);
        ASSERT_TRUE(file->write("ours", 4));
        t.write(QStringLiteral("theirs.txt"), "theirs");
        ASSERT_TRUE(QFile::remove(t.file(QStringLiteral("root/new.txt"))));
        ASSERT_TRUE(
            QFile::rename(t.file(QStringLiteral("theirs.txt")), t.file(QStringLiteral("root/new.txt"))));
    }
    EXPECT_EQ(t.read(QStringLiteral("root/new.txt")), QByteArray("theirs"));
}

} // namespace
