// Files behind request paths: existence, attributes, delete, copy, rename, folders, listings,
// and whether another process holds a file open.
#include "platform/hostfs.h"
#include "platform/hostfs_internal.h"
#include "support/specialfiles.h"
#include "support/testdir.h"
#include "support/unuseddrive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <iostream>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace platform::hostfs;

// Lets googletest print a QString in a failed expectation as quoted UTF-8 text instead of as raw
// bytes.
void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

// UTF-8 text; a path on "?:" is on a drive that does not exist.
QString str(const char *utf8)
{
    return WithUnusedDrive(QString::fromUtf8(utf8));
}

// C: mounted at a temporary folder holding data/x.txt, a read-only file, a hidden file and a
// folder with a long name; the old drive table comes back afterwards.
class DriveC : public ::testing::Test
{
protected:
    // Members are built in declaration order, so dir exists before saved_ copies the table; the
    // destructor body puts the table back before dir itself is destroyed, so C stops pointing at
    // the folder first.
    DriveC() : saved_(driveTable())
    {
        dir.write(QStringLiteral("data/x.txt"), "x-content");
        // dir.write returns the host path of the file it wrote, which chmod takes directly; 0444
        // leaves no write bit for anyone, which the tests expect to be reported as faReadOnly.
        chmod(dir.write(QStringLiteral("data/ro.txt"), "read-only"), 0444);
        // A name beginning with a dot is what the attribute test expects to come back with
        // faHidden.
        dir.write(QStringLiteral("data/.hidden"), "h");
        // A folder name with a space and more than eight letters: the listing test finds it as
        // PROGRA~1 and the rename test moves it.
        QDir().mkpath(dir.file(QStringLiteral("Program Files")));
        // Only C is mapped from here on, so request paths on any other letter resolve to no host
        // path.
        setDriveTable({{QLatin1Char('C'), dir.path()}});
    }
    ~DriveC() override { setDriveTable(saved_); }
    // The result of ::chmod is not checked; QFile::encodeName turns the name into the local file
    // name encoding.
    static void chmod(const QString &path, mode_t mode)
    {
        ::chmod(QFile::encodeName(path).constData(), mode);
    }
    // st starts zeroed, so a file that stat cannot reach reads as mode 0.
    mode_t modeOf(const QString &name) const
    {
        struct stat st
        {
        };
        ::stat(QFile::encodeName(dir.file(name)).constData(), &st);
        // 07777 keeps the permission, setuid, setgid and sticky bits and drops the file type, so
        // the value compares directly with numbers such as 0640.
        return st.st_mode & 07777;
    }
    // Names in a folder that a copy or rename may have left behind.
    QStringList leftovers(const QString &folder) const
    {
        // Matches names that start with a dot and end in a dot and exactly six characters, for
        // example ".NEW.TXT.a1b2c3"; QDir::Hidden is needed because such names are hidden on Unix,
        // while data/.hidden has only one dot and never matches.
        return QDir(dir.file(folder)).entryList({QStringLiteral(".*.??????")}, QDir::Files | QDir::Hidden);
    }

    TestDir dir;

private:
    DriveTable saved_;
};

// Every path is asked both ways, and no case expects both answers to be true.
TEST_F(DriveC, TellsFilesFromFolders)
{
    struct Case
    {
        const char *path;
        bool file, folder;
    };
    // "C:" without a backslash counts as the root folder, and an empty path is neither a file nor
    // a folder.
    const Case cases[] = {
        {"C:\\DATA\\X.TXT", true, false},
        {"c:/data", false, true},
        {"C:\\", false, true},
        {"C:", false, true},
        {"C:\\nothing", false, false},
        {"?:\\x.txt", false, false},
        {"", false, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(fileExists(str(c.path)), c.file) << c.path;
        EXPECT_EQ(directoryExists(str(c.path)), c.folder) << c.path;
    }
}

TEST_F(DriveC, ReportsAndSetsAttributes)
{
    // Every regular file carries faArchive; read-only comes from the missing write bits (0444),
    // hidden from the leading dot, a folder reports faDirectory alone, and a missing name reports
    // INVALID_FILE_ATTRIBUTES.
    const std::pair<const char *, std::uint32_t> cases[] = {
        {"C:\\DATA\\X.TXT", faArchive},
        {"C:\\DATA\\RO.TXT", faArchive | faReadOnly},
        {"C:\\DATA\\.hidden", faArchive | faHidden},
        {"C:\\DATA", faDirectory},
        {"C:\\DATA\\MISSING", INVALID_FILE_ATTRIBUTES},
    };
    for (const auto &[path, attributes] : cases)
        EXPECT_EQ(fileAttributes(str(path)), attributes) << path;

    // Setting faReadOnly must clear the write bit for owner, group and others alike, which the
    // 0222 mask checks.
    ASSERT_TRUE(setFileAttributes(QStringLiteral("C:\\DATA\\X.TXT"), faReadOnly | faArchive));
    EXPECT_EQ(modeOf(QStringLiteral("data/x.txt")) & 0222, 0u);
    EXPECT_TRUE(fileAttributes(QStringLiteral("C:\\DATA\\X.TXT")) & faReadOnly);
    // Clearing read-only on a 0444 file gives 0644: only the owner's write bit is added back.
    ASSERT_TRUE(setFileAttributes(QStringLiteral("C:\\DATA\\RO.TXT"), faArchive));
    EXPECT_EQ(modeOf(QStringLiteral("data/ro.txt")), 0644u); // the owner may write again
    EXPECT_FALSE(setFileAttributes(QStringLiteral("C:\\DATA\\MISSING"), faNormal));
}

TEST_F(DriveC, RemovesFilesButNotReadOnlyFilesOrFolders)
{
    // The cases run in order, so the fourth entry finds x.txt already removed by the first and
    // reports false; the read-only file and the folder are refused.
    const std::pair<const char *, bool> cases[] = {
        {"C:\\DATA\\X.TXT", true}, {"C:\\DATA\\RO.TXT", false},
        {"C:\\DATA", false},       {"C:\\DATA\\X.TXT", false}, // already gone
        {"?:\\x.txt", false},
    };
    for (const auto &[path, removed] : cases)
        EXPECT_EQ(removeFile(str(path)), removed) << path;
    EXPECT_FALSE(dir.exists(QStringLiteral("data/x.txt")));
    EXPECT_TRUE(dir.exists(QStringLiteral("data/ro.txt")));
    // Once the attribute is cleared the removal succeeds, so the earlier refusal came from the
    // read-only state alone.
    ASSERT_TRUE(setFileAttributes(QStringLiteral("C:\\DATA\\RO.TXT"), faNormal));
    EXPECT_TRUE(removeFile(QStringLiteral("C:\\DATA\\RO.TXT")));
}

TEST_F(DriveC, CopiesWholeFilesWithTheirTimeAndPermissions)
{
    const QString source = dir.file(QStringLiteral("data/x.txt"));
    QFile sourceFile(source);
    ASSERT_TRUE(sourceFile.open(QIODevice::ReadOnly));
    // A fixed modification time and the 0640 mode below both differ from what a fresh file would
    // get, so the checks after the loop can see that the copy carried them over.
    ASSERT_TRUE(sourceFile.setFileTime(QDateTime(QDate(2020, 2, 29), QTime(12, 34, 56)),
                                       QFileDevice::FileModificationTime));
    sourceFile.close();
    chmod(source, 0640);
    // OLD.TXT exists so that failIfExists has something to refuse, and FOLDER is a target that is
    // a folder.
    dir.write(QStringLiteral("data/old.txt"), "old");
    QDir().mkpath(dir.file(QStringLiteral("data/folder")));
    struct Case
    {
        const char *source, *target;
        bool failIfExists, copied;
        const char *content; // of the target afterwards; "" for no file
    };
    // The cases run in order: the second is refused with OLD.TXT left holding "old", the third
    // then overwrites it, and copyFile does not replace RO.TXT; every other case fails and leaves
    // no file at the target.
    const Case cases[] = {
        {"C:\\DATA\\X.TXT", "C:\\DATA\\NEW.TXT", true, true, "x-content"},
        {"C:\\DATA\\X.TXT", "C:\\DATA\\OLD.TXT", true, false, "old"},
        {"C:\\DATA\\X.TXT", "C:\\DATA\\OLD.TXT", false, true, "x-content"},
        {"C:\\DATA\\X.TXT", "C:\\DATA\\RO.TXT", false, false, "read-only"},
        {"C:\\DATA\\X.TXT", "C:\\DATA\\FOLDER", false, false, ""},
        {"C:\\DATA\\MISSING", "C:\\DATA\\NEW2.TXT", false, false, ""},
        {"C:\\DATA", "C:\\DATA\\NEW3.TXT", false, false, ""},
        {"C:\\DATA\\X.TXT", "C:\\NOFOLDER\\X.TXT", false, false, ""},
        {"C:\\DATA\\X.TXT", "?:\\X.TXT", false, false, ""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(copyFile(str(c.source), str(c.target), c.failIfExists), c.copied)
            << c.source << " " << c.target;
        QFile target(toHostPath(str(c.target)));
        // An empty host name, as a path on an unmapped drive may give, is not opened, and an
        // unreadable target compares as empty content.
        const bool readable = !target.fileName().isEmpty() && target.open(QIODevice::ReadOnly);
        EXPECT_EQ(readable ? target.readAll() : QByteArray(), QByteArray(c.content)) << c.target;
    }
    // A name the copy created keeps the case the request spelled, NEW.TXT, on disk.
    const QFileInfo copy(dir.file(QStringLiteral("data/NEW.TXT"))); // a new name as the request wrote it
    EXPECT_EQ(copy.lastModified(), QFileInfo(source).lastModified());
    EXPECT_EQ(modeOf(QStringLiteral("data/NEW.TXT")), 0640u);
    EXPECT_TRUE(leftovers(QStringLiteral("data")).isEmpty())
        << leftovers(QStringLiteral("data")).join(QLatin1Char(' ')).toStdString();
}

TEST_F(DriveC, RenamesOverAnExistingTargetButNotOverAReadOnlyOne)
{
    dir.write(QStringLiteral("data/a.txt"), "a");
    dir.write(QStringLiteral("data/b.txt"), "b");
    struct Case
    {
        const char *from, *to;
        bool renamed;
        const char *onDisk; // the target's name on disk afterwards, relative to the folder
    };
    // The cases chain: A.TXT replaces b.txt, b.txt is not renamed over RO.TXT, then it becomes
    // Final.TXT as spelled, then final.txt with only the case changed, and a folder can be renamed
    // too.
    const Case cases[] = {
        {"C:\\DATA\\A.TXT", "C:\\DATA\\B.TXT", true, "data/b.txt"},
        {"C:\\DATA\\B.TXT", "C:\\DATA\\RO.TXT", false, "data/b.txt"},
        {"C:\\DATA\\b.txt", "C:\\DATA\\Final.TXT", true, "data/Final.TXT"},
        {"C:\\DATA\\FINAL.TXT", "C:\\DATA\\final.txt", true, "data/final.txt"}, // only the case changes
        {"C:\\DATA\\MISSING", "C:\\DATA\\M.TXT", false, ""},
        {"C:\\PROGRAM FILES", "C:\\Programs", true, "Programs"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(renameFile(str(c.from), str(c.to)), c.renamed) << c.from << " " << c.to;
        // QFileInfo only splits the expected name into folder and file name; for "Programs" the
        // folder part is ".".
        const QFileInfo onDisk(str(c.onDisk));
        if (*c.onDisk) {
            // Looking the name up in the listing checks the exact case on disk, not merely that
            // some file answers to it.
            EXPECT_TRUE(QDir(dir.file(onDisk.path())).entryList(QDir::AllEntries).contains(onDisk.fileName()))
                << c.onDisk;
        }
    }
    // a.txt's content "a" replaced b.txt, then travelled through Final.TXT to final.txt.
    EXPECT_EQ(dir.read(QStringLiteral("data/final.txt")), QByteArray("a"));
    // No other .txt name is left: a.txt, b.txt and Final.TXT are all gone after their renames.
    EXPECT_EQ(
        QDir(dir.file(QStringLiteral("data"))).entryList({QStringLiteral("*.txt"), QStringLiteral("*.TXT")}),
        QStringList({QStringLiteral("final.txt"), QStringLiteral("ro.txt"), QStringLiteral("x.txt")}));
}

// A FIFO, a socket or a device node at a name that a request gives is neither deleted nor
// replaced, nor moved away from its name, by any way a command has: it stays what it is. A link
// to one is a link, which goes as a file does; what it points to stays.
TEST_F(DriveC, NeverDeletesReplacesOrMovesAFifoASocketOrADevice)
{
    const std::vector<specialfiles::Special> specials =
        specialfiles::makeAll(dir.path(), QStringLiteral("NODE"));
    // Device nodes need root to make, so at least the FIFO and the socket must be there.
    ASSERT_GE(specials.size(), 2u) << "a FIFO and a socket at least";
    if (::geteuid() != 0)
        std::cout << "not root: no device node of our own is made, only the FIFO and the socket are tried\n";
    const QString source = QStringLiteral("C:\\DATA\\X.TXT");
    for (const specialfiles::Special &special : specials) {
        SCOPED_TRACE(special.kind.toStdString());
        // Each special file sits directly in the temporary folder, so it is the root of C and is
        // reached by its file name alone.
        const QString name = QStringLiteral("C:\\") + QFileInfo(special.path).fileName();
        // The type must show as faDevice, with neither faArchive nor faDirectory set.
        EXPECT_EQ(fileAttributes(name) & (faDevice | faArchive | faDirectory), faDevice);
        EXPECT_FALSE(removeFile(name));
        EXPECT_FALSE(removeFile(name, true));
        EXPECT_FALSE(copyFile(source, name, false));
        EXPECT_FALSE(renameFile(source, name));
        EXPECT_FALSE(renameFile(name, QStringLiteral("C:\\MOVED.TXT")));
        // Even with replaceReadOnly the replacement stops at the target step with kNotRegularFile,
        // and the fill never changes the node.
        const Replaced replaced =
            replaceFile(name, [](OutputFile &out) { return out.write("new"); }, {.replaceReadOnly = true});
        EXPECT_EQ(replaced.step, ReplaceStep::Target);
        EXPECT_EQ(replaced.error, InputFile::kNotRegularFile);
        EXPECT_EQ(copyReplacing(source, name, {.replaceReadOnly = true}).error, InputFile::kNotRegularFile);
        const Replaced moved = moveReplacing(source, name);
        EXPECT_EQ(moved.step, ReplaceStep::Target);
        EXPECT_EQ(moved.error, InputFile::kNotRegularFile);
        // Moving the special file away fails at the source step, and the checks after confirm it
        // kept its kind, MOVED.TXT never appeared and x.txt, the source of the failed moves, still
        // has its content.
        const Replaced movedAway = moveReplacing(name, QStringLiteral("C:\\MOVED.TXT"));
        EXPECT_EQ(movedAway.step, ReplaceStep::Source);
        EXPECT_EQ(movedAway.error, InputFile::kNotRegularFile);
        EXPECT_EQ(specialfiles::kindOf(special.path), special.kind);
        EXPECT_FALSE(dir.exists(QStringLiteral("MOVED.TXT")));
        EXPECT_EQ(dir.read(QStringLiteral("data/x.txt")), QByteArray("x-content"));

        // The link is removed at the end of each pass, so the same name can be made again in the
        // next pass.
        const QString link = dir.file(QStringLiteral("LINK"));
        ASSERT_EQ(::symlink(QFile::encodeName(special.path).constData(), QFile::encodeName(link).constData()),
                  0);
        // Removing the link removes only the link: afterwards the name is missing and the node it
        // pointed to keeps its kind.
        EXPECT_TRUE(removeFile(QStringLiteral("C:\\LINK")));
        EXPECT_EQ(specialfiles::kindOf(link), QStringLiteral("missing"));
        EXPECT_EQ(specialfiles::kindOf(special.path), special.kind);
    }
    // An empty folder name lists the root of C, where the special files were.
    EXPECT_TRUE(leftovers(QString()).isEmpty()) << leftovers(QString()).join(QLatin1Char(' ')).toStdString();
}

TEST_F(DriveC, CreatesMissingFoldersBelowTheExistingOnes)
{
    // An existing folder counts as success, a name below the file X.TXT gets a new folder beside
    // it, and the unmapped drive and the empty path fail.
    const std::pair<const char *, bool> cases[] = {
        {"C:\\NEW\\SUB\\DEEP", true},   {"C:\\data\\Added", true}, {"C:\\DATA", true},
        {"C:\\DATA\\X.TXT\\SUB", true}, {"?:\\NEW", false},        {"", false},
    };
    for (const auto &[path, created] : cases)
        EXPECT_EQ(createDirectories(str(path)), created) << path;
    EXPECT_TRUE(QFileInfo(dir.file(QStringLiteral("NEW/SUB/DEEP"))).isDir());
    // "data\Added" matched the existing lower-case data folder, so the new folder went inside it.
    EXPECT_TRUE(QFileInfo(dir.file(QStringLiteral("data/Added"))).isDir()); // not a second "DATA"
    EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral("DATA"))));
    // A name that must be a folder matches folders only: the file x.txt gets a folder beside it.
    EXPECT_TRUE(QFileInfo(dir.file(QStringLiteral("data/X.TXT/SUB"))).isDir());
    EXPECT_TRUE(QFileInfo(dir.file(QStringLiteral("data/x.txt"))).isFile());
}

TEST_F(DriveC, FindsEntriesByMaskInDirectoryOrder)
{
    // Every file holds four bytes, which the size check below relies on.
    for (const char *name : {"a.par", "B.PAR", "c.parx", "d.par.bak", "noext"})
        dir.write(QStringLiteral("req/") + str(name), "1234");
    // "*.PAR" matches both cases but not c.parx or d.par.bak, "*." matches only names without an
    // extension, PROGRA~1 matches Program Files, and a trailing backslash, a missing folder or an
    // unmapped drive give nothing.
    const std::pair<const char *, QStringList> cases[] = {
        {"C:\\REQ\\*.PAR", {QStringLiteral("a.par"), QStringLiteral("B.PAR")}},
        {"C:\\req\\*.*",
         {QStringLiteral("a.par"), QStringLiteral("B.PAR"), QStringLiteral("c.parx"),
          QStringLiteral("d.par.bak"), QStringLiteral("noext")}},
        {"C:\\req\\*.", {QStringLiteral("noext")}},
        {"C:\\PROGRA~1", {QStringLiteral("Program Files")}},
        {"C:\\req\\A.PAR", {QStringLiteral("a.par")}},
        {"C:\\req\\", {}},
        {"C:\\nothing\\*", {}},
        {"?:\\*", {}},
    };
    for (const auto &[mask, expected] : cases) {
        QStringList names;
        for (const FindEntry &e : findFiles(str(mask)))
            names.append(e.name);
        // findFiles must keep the folder's own order, so the expectation is the host listing
        // filtered down to the expected names.
        QStringList inOrder; // the expected names in the folder's own order
        for (const QString &n : detail::listNames(QFileInfo(toHostPath(str(mask))).absolutePath()))
            if (expected.contains(n))
                inOrder.append(n);
        EXPECT_EQ(names, inOrder) << mask;
        // The size check catches an expected name that the filtered listing lacked as well, which
        // the order check alone would let through.
        EXPECT_EQ(names.size(), expected.size()) << mask;
    }
    const QList<FindEntry> one = findFiles(QStringLiteral("C:\\REQ\\A.PAR"));
    ASSERT_EQ(one.size(), 1);
    // Four bytes from "1234", faArchive as a regular file, and the same modification time as the
    // host file.
    EXPECT_EQ(one[0].size, 4);
    EXPECT_EQ(one[0].attributes, faArchive);
    EXPECT_EQ(one[0].lastWrite, QFileInfo(dir.file(QStringLiteral("req/a.par"))).lastModified());
    // A folder found by its long name reports faDirectory alone.
    const QList<FindEntry> folder = findFiles(QStringLiteral("C:\\PROGRAM FILES"));
    ASSERT_EQ(folder.size(), 1);
    EXPECT_EQ(folder[0].attributes, faDirectory);
    // A name outside ASCII by its DOS name, which has no '~', as Zavex reads it in the ANSI code page.
    QDir().mkpath(dir.file(QString::fromUtf8("Zálohy")));
    const QList<FindEntry> czech = findFiles(QStringLiteral("C:\\") + detail::dosText("Z\xC3\xA1"
                                                                                      "LOHY"));
    ASSERT_EQ(czech.size(), 1);
    // The entry keeps the name as it is on disk, not as the request spelled it.
    EXPECT_EQ(czech[0].name, QString::fromUtf8("Zálohy"));
}

// A child process that opens a file and keeps it open until release().
class Holder
{
public:
    // Two pipes: the child answers on ready whether its open succeeded, and blocks reading release
    // until the parent closes the write end, which keeps the descriptor open until then.
    Holder(const QString &hostPath, int flags)
    {
        const QByteArray path = QFile::encodeName(hostPath);
        int ready[2], release[2];
        // On a pipe failure nothing is forked, pid_ stays -1 and opened() reports false.
        if (::pipe(ready) != 0 || ::pipe(release) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            ::close(release[1]);
            // The descriptor is never closed; it lives until _exit.
            char c = ::open(path.constData(), flags) >= 0 ? 'y' : 'n';
            (void)!::write(ready[1], &c, 1);
            (void)!::read(release[0], &c, 1); // returns when the parent closes its end
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        release_ = release[1];
        char c = 'n';
        // If fork failed, the only write end of ready is already closed, so the read sees end of
        // file and opened_ stays false.
        opened_ = ::read(ready[0], &c, 1) == 1 && c == 'y';
        ::close(ready[0]);
    }
    ~Holder() { release(); }
    bool opened() const { return opened_; }
    // Closing the write end wakes the child's read, the child exits and waitpid reaps it, so the
    // file is closed again when release() returns; pid_ = -1 makes the call from the destructor do
    // nothing.
    void release()
    {
        if (pid_ <= 0)
            return;
        ::close(release_);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    int release_ = -1;
    bool opened_ = false;
};

TEST_F(DriveC, AFileIsInUseWhileAnotherProcessHoldsItOpen)
{
    const QString dosPath = QStringLiteral("C:\\DATA\\X.TXT");
    const QString hostPath = dir.file(QStringLiteral("data/x.txt"));
    // the lease test (this process owns the file) and the /proc scan that stands in where
    // leases cannot answer
    const std::pair<const char *, std::function<bool()>> checks[] = {
        {"isFileInUse", [&] { return isFileInUse(dosPath); }},
        {"openedByAnyProcess", [&] { return detail::openedByAnyProcess(hostPath); }},
    };
    for (const auto &[name, inUse] : checks) {
        // Read-only, read-write and append opens by another process must all count as use.
        for (const int flags : {O_RDONLY, O_RDWR, O_WRONLY | O_APPEND}) {
            EXPECT_FALSE(inUse()) << name << " before, flags " << flags;
            Holder holder(hostPath, flags);
            ASSERT_TRUE(holder.opened());
            EXPECT_TRUE(inUse()) << name << " held, flags " << flags;
            holder.release();
            EXPECT_FALSE(inUse()) << name << " after, flags " << flags;
        }
        // own is destroyed at the end of each pass, so the next check's "before" expectation
        // starts with the file closed again.
        QFile own(hostPath); // a handle of this process counts as well, as on Windows
        ASSERT_TRUE(own.open(QIODevice::ReadOnly));
        EXPECT_TRUE(inUse()) << name << " held by this process";
    }
}

TEST_F(DriveC, InUseAnswersForFilesNobodyHolds)
{
    // A read-only file counts as in use because it cannot be opened for writing; a folder, a
    // missing name and an unmapped drive do not.
    const std::pair<const char *, bool> cases[] = {
        {"C:\\DATA\\X.TXT", false}, {"C:\\DATA\\RO.TXT", true}, // cannot be opened for writing
        {"C:\\DATA", false},        {"C:\\DATA\\MISSING", false}, {"?:\\X.TXT", false},
    };
    for (const auto &[path, inUse] : cases)
        EXPECT_EQ(isFileInUse(str(path)), inUse) << path;
}

TEST_F(DriveC, TestingForUseIsNoWriteForFolderWatchers)
{
    // A non-blocking read returns -1 when no event is queued, which is what the check below
    // expects.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // Writing, closing after a write, changing attributes or creating a name in the folder would
    // each queue an event, so isFileInUse may do none of them.
    ASSERT_GE(::inotify_add_watch(watch, QFile::encodeName(dir.file(QStringLiteral("data"))).constData(),
                                  IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_CREATE),
              0);
    EXPECT_FALSE(isFileInUse(QStringLiteral("C:\\DATA\\X.TXT")));
    char buffer[4096];
    EXPECT_LT(::read(watch, buffer, sizeof buffer), 0) << "isFileInUse changed something in the folder";
    ::close(watch);
}

} // namespace
