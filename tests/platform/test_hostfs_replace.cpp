// Replacing a file whole: permissions from the start, symbolic links, nothing left behind by a
// failure or a killed process, copies and moves.
#include "platform/hostfs.h"
#include "support/testdir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <stdexcept>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace platform::hostfs;

namespace {

// The inode whose fstat fails with EIO, leaving a folder's mode in the buffer as an unfilled one
// may hold; 0 for none.
std::atomic<ino_t> FailingStatInode{0};

} // namespace

// Every fstat of this test program passes through here first.
extern "C" int fstat(int fd, struct stat *buf) // NOLINT(readability-inconsistent-declaration-parameter-name)
{
    // Straight to the kernel: nothing that may allocate, for a sanitizer's runtime calls this too.
    const int result = int(::syscall(SYS_newfstatat, fd, "", buf, AT_EMPTY_PATH));
    // Loaded once per call; 0 leaves every fstat untouched.
    const ino_t failing = FailingStatInode.load();
    // Only a successful call on the chosen inode is altered: the buffer is left claiming a folder
    // while the call still reports EIO, so code that read the buffer after a failure would see a
    // folder.
    if (result == 0 && failing != 0 && buf->st_ino == failing) {
        buf->st_mode = S_IFDIR | 0755;
        errno = EIO;
        return -1;
    }
    return result;
}

namespace {

// The names that appear in a folder (created, moved in or out) while it is watched.
class NamesSeen
{
public:
    // The instance is non-blocking, so take() stops as soon as the queue is empty instead of
    // waiting.
    explicit NamesSeen(const QString &folder) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        // Creations and moves in or out are all watched, so a temporary name made and then renamed
        // would show up.
        EXPECT_GE(::inotify_add_watch(fd_, QFile::encodeName(folder).constData(),
                                      IN_CREATE | IN_MOVED_FROM | IN_MOVED_TO),
                  0);
    }
    ~NamesSeen() { ::close(fd_); }
    // Copies are deleted because two owners would close the same descriptor twice.
    NamesSeen(const NamesSeen &) = delete;
    NamesSeen &operator=(const NamesSeen &) = delete;

    QStringList take() const
    {
        QStringList names;
        // Room for 64 events with the longest names, aligned for the reinterpret_cast below.
        alignas(inotify_event) char buffer[64 * (sizeof(inotify_event) + NAME_MAX + 1)];
        for (ssize_t n; (n = ::read(fd_, buffer, sizeof buffer)) > 0;) {
            for (ssize_t at = 0; at < n;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
                // Each event is its header followed by len bytes of padded name, so this step
                // reaches the next header.
                at += ssize_t(sizeof(inotify_event) + event->len);
                // Events without a name, which carry len 0, are skipped.
                if (event->len > 0)
                    names.append(QString::fromUtf8(event->name));
            }
        }
        return names;
    }

private:
    int fd_;
};

mode_t modeOf(const QString &path)
{
    struct stat st
    {
    };
    // lstat reports the link itself, so a symbolic link left at the name would not show its
    // target's mode.
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    return st.st_mode & 07777;
}

QStringList entriesOf(const QString &folder)
{
    // Hidden and system entries are included, so dot-named temporary files would show up.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// The permissions of every file that this process holds open in folder, other than skip: while
// a fill runs, that is the file being written.
QList<mode_t> modesOfOpenFilesIn(const QString &folder, const QString &skip)
{
    QList<mode_t> modes;
    DIR *fds = ::opendir("/proc/self/fd");
    while (const dirent *e = fds ? ::readdir(fds) : nullptr) {
        const QString link =
            QFile::symLinkTarget(QStringLiteral("/proc/self/fd/") + QString::fromLatin1(e->d_name));
        struct stat st
        {
        };
        // Each descriptor is resolved through its /proc link; the fstat goes through the override
        // above, and S_ISREG keeps out folder descriptors.
        if (link.startsWith(folder + QLatin1Char('/')) && link != skip &&
            ::fstat(QByteArray(e->d_name).toInt(), &st) == 0 && S_ISREG(st.st_mode))
            modes.append(st.st_mode & 07777);
    }
    if (fds)
        ::closedir(fds);
    return modes;
}

TEST(ReplaceFile, TheTemporaryFileHasTheFinalPermissionsFromTheStart)
{
    TestDir dir;
    const QString target = dir.write(QStringLiteral("SECRET.TXT"), "old");
    ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0600), 0);
    QList<mode_t> whileWriting;
    ASSERT_EQ(replaceFile(target,
                          [&](OutputFile &out) {
                              // While the fill runs, the only other regular file open in the
                              // folder is the one being written.
                              whileWriting = modesOfOpenFilesIn(dir.path(), target);
                              return out.write(QByteArray("new"));
                          })
                  .error,
              0);
    EXPECT_EQ(whileWriting, QList<mode_t>{0600});
    EXPECT_EQ(modeOf(target), 0600u);
    EXPECT_EQ(dir.read(QStringLiteral("SECRET.TXT")), "new");

    // With umask 027, a new file gets 0666 & ~027 = 0640, which both checks below expect.
    const mode_t previous = ::umask(027); // a new file: the default permissions
    ASSERT_EQ(replaceFile(dir.file(QStringLiteral("NEW.TXT")),
                          [&](OutputFile &out) {
                              whileWriting = modesOfOpenFilesIn(dir.path(), target);
                              return out.write(QByteArray("n"));
                          })
                  .error,
              0);
    ::umask(previous);
    EXPECT_EQ(whileWriting, QList<mode_t>{0640});
    EXPECT_EQ(modeOf(dir.file(QStringLiteral("NEW.TXT"))), 0640u);
}

TEST(ReplaceFile, ASymbolicLinkAtTheTargetsNameIsReplacedNotFollowed)
{
    TestDir dir;
    const QString victim = dir.write(QStringLiteral("other/victim.txt"), "precious");
    ASSERT_EQ(::chmod(QFile::encodeName(victim).constData(), 0600), 0);
    const QString link = dir.file(QStringLiteral("RESULT.TXT"));
    ASSERT_TRUE(QFile::link(victim, link));
    const QString dangling = dir.file(QStringLiteral("DANGLING.TXT"));
    ASSERT_TRUE(QFile::link(dir.file(QStringLiteral("nowhere/x")), dangling));
    for (const QString &target : {link, dangling}) {
        ASSERT_EQ(replaceFile(target, [](OutputFile &out) { return out.write(QByteArray("result")); }).error,
                  0);
        EXPECT_FALSE(QFileInfo(target).isSymLink()) << target.toStdString();
        EXPECT_EQ(
            modeOf(target), 0666u & ~[] {
                const mode_t m = ::umask(0);
                ::umask(m);
                return m;
            }());
    }
    EXPECT_EQ(dir.read(QStringLiteral("RESULT.TXT")), "result");
    EXPECT_EQ(dir.read(QStringLiteral("other/victim.txt")), "precious");
    EXPECT_EQ(modeOf(victim), 0600u);
    // Replacing the dangling link did not create the folder that the link pointed into.
    EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral("nowhere"))));

    // The copy of a command replaces a link the same way.
    ASSERT_TRUE(QFile::link(victim, dir.file(QStringLiteral("COPY.TXT"))));
    EXPECT_TRUE(
        copyReplacing(dir.file(QStringLiteral("RESULT.TXT")), dir.file(QStringLiteral("COPY.TXT"))).ok());
    EXPECT_EQ(dir.read(QStringLiteral("COPY.TXT")), "result");
    EXPECT_EQ(dir.read(QStringLiteral("other/victim.txt")), "precious");
}

TEST(ReplaceFile, FailuresLeaveTheOldFileAndNothingElse)
{
    TestDir dir;
    const QString target = dir.write(QStringLiteral("OUT.TXT"), "old");
    const QString readOnly = dir.write(QStringLiteral("RO.TXT"), "ro");
    ASSERT_EQ(::chmod(QFile::encodeName(readOnly).constData(), 0444), 0);
    dir.write(QStringLiteral("FOLDER/x"), "x");
    const auto writesNew = [](OutputFile &out) { return out.write(QByteArray("new")); };
    // std::function lets lambdas of different types share one table; the options use designated
    // initializers.
    const struct
    {
        QString target;
        std::function<bool(OutputFile &)> fill;
        ReplaceOptions options;
        int error;
    } cases[] = {
        {target, [](OutputFile &) { return false; }, {}, ECANCELED},
        {target, writesNew, {.failIfExists = true}, EEXIST},
        {readOnly, writesNew, {}, EACCES},
        {dir.file(QStringLiteral("FOLDER")), writesNew, {}, EISDIR},
        {dir.file(QStringLiteral("MISSING/OUT.TXT")), writesNew, {}, ENOENT},
        {QStringLiteral("Q:\\OUT.TXT"), writesNew, {}, ENOENT}, // a drive that is not mounted
    };
    for (const auto &c : cases)
        EXPECT_EQ(replaceFile(c.target, c.fill, c.options).error, c.error) << c.target.toStdString();
    // An exception from the fill reaches the caller, and like every failure above it leaves only
    // the three original entries.
    EXPECT_THROW((void)replaceFile(target, [](OutputFile &) -> bool { throw std::runtime_error("stop"); }),
                 std::runtime_error);
    EXPECT_EQ(dir.read(QStringLiteral("OUT.TXT")), "old");
    EXPECT_EQ(dir.read(QStringLiteral("RO.TXT")), "ro");
    EXPECT_EQ(entriesOf(dir.path()),
              (QStringList{QStringLiteral("FOLDER"), QStringLiteral("OUT.TXT"), QStringLiteral("RO.TXT")}));

    // replaceReadOnly lets the same replacement that failed with EACCES go through.
    ASSERT_EQ(replaceFile(readOnly, writesNew, {.replaceReadOnly = true}).error, 0);
    EXPECT_EQ(dir.read(QStringLiteral("RO.TXT")), "new");
}

TEST(ReplaceFile, AProcessKilledWhileWritingLeavesNoTemporaryFile)
{
    TestDir dir;
    const QString target = dir.write(QStringLiteral("BIG.TXT"), "old");
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    // The child writes 1 MiB, tells the parent through the pipe, then stays inside the fill until
    // SIGKILL, which no cleanup can intercept.
    if (child == 0) {
        ::close(ready[0]);
        (void)replaceFile(target, [&](OutputFile &out) {
            (void)out.write(QByteArray(1 << 20, 'n'));
            (void)!::write(ready[1], "x", 1);
            ::pause();
            return true;
        });
        ::_exit(0);
    }
    ::close(ready[1]);
    char c = 0;
    // Waiting for the byte ensures the kill lands while the fill is still open.
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ::close(ready[0]);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    // After the kill the folder holds only the old file with its old content.
    EXPECT_EQ(entriesOf(dir.path()), QStringList{QStringLiteral("BIG.TXT")});
    EXPECT_EQ(dir.read(QStringLiteral("BIG.TXT")), "old");
}

TEST(ReplaceFile, ANewFileAppearsOnlyUnderItsOwnName)
{
    // A kill at any moment can leave nothing but the finished file: it never had another name.
    TestDir dir;
    const NamesSeen seen(dir.path());
    ASSERT_TRUE(replaceFile(dir.path() + QStringLiteral("/NEW.TXT"), [](OutputFile &out) {
                    return out.write(QByteArray("new"));
                }).ok());
    // The watch saw only NEW.TXT, so no temporary name was ever created or moved in.
    EXPECT_EQ(seen.take(), QStringList{QStringLiteral("NEW.TXT")});
    EXPECT_EQ(dir.read(QStringLiteral("NEW.TXT")), "new");
    EXPECT_EQ(entriesOf(dir.path()), QStringList{QStringLiteral("NEW.TXT")});

    // A replacement still gives way only when the new content is complete.
    ASSERT_TRUE(replaceFile(dir.path() + QStringLiteral("/NEW.TXT"), [](OutputFile &out) {
                    return out.write(QByteArray("newer"));
                }).ok());
    EXPECT_EQ(dir.read(QStringLiteral("NEW.TXT")), "newer");
    EXPECT_EQ(entriesOf(dir.path()), QStringList{QStringLiteral("NEW.TXT")});
}

TEST(InputFile, AFailedStatIsReportedWithItsOwnError)
{
    TestDir dir;
    const QString path = dir.write(QStringLiteral("IN.TXT"), "data");
    struct stat st
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    // The failure is armed only while the constructor runs; InputFile must report EIO rather than
    // take the folder mode left in the buffer.
    FailingStatInode = st.st_ino;
    const InputFile input(path);
    FailingStatInode = 0;
    EXPECT_FALSE(input.isOpen());
    EXPECT_EQ(input.error(), EIO);
}

TEST(ReplaceFile, CopiesAndMovesReportWhichSideFailed)
{
    TestDir dir;
    const QString source = dir.write(QStringLiteral("SRC.TXT"), "source");
    ASSERT_EQ(::chmod(QFile::encodeName(source).constData(), 0640), 0);
    const QString readOnly = dir.write(QStringLiteral("RO.TXT"), "ro");
    ASSERT_EQ(::chmod(QFile::encodeName(readOnly).constData(), 0444), 0);
    const struct
    {
        const char *from, *to;
        ReplaceStep step;
    } copies[] = {
        {"SRC.TXT", "NEW.TXT", ReplaceStep::Done},
        {"SRC.TXT", "RO.TXT", ReplaceStep::Done}, // the command's copy replaces a read-only file
        {"MISSING.TXT", "X.TXT", ReplaceStep::Source},
        {"SRC.TXT", "NOFOLDER/X.TXT", ReplaceStep::Target},
    };
    for (const auto &c : copies) {
        const Replaced r = copyReplacing(dir.file(QLatin1String(c.from)), dir.file(QLatin1String(c.to)),
                                         {.replaceReadOnly = true});
        EXPECT_EQ(r.step, c.step) << c.from << " " << c.to;
    }
    EXPECT_EQ(dir.read(QStringLiteral("RO.TXT")), "source");
    // The copy carries the source's 0640 to the new file.
    EXPECT_EQ(modeOf(dir.file(QStringLiteral("NEW.TXT"))), 0640u);

    EXPECT_TRUE(moveReplacing(dir.file(QStringLiteral("NEW.TXT")), dir.file(QStringLiteral("RO.TXT"))).ok());
    // NEW.TXT was moved away by the line before, so the second move fails at the source step.
    EXPECT_EQ(moveReplacing(dir.file(QStringLiteral("NEW.TXT")), dir.file(QStringLiteral("Y.TXT"))).step,
              ReplaceStep::Source);
    // A move that changes only the letter case also succeeds, leaving ro.txt and SRC.TXT as the
    // only entries.
    EXPECT_TRUE(moveReplacing(dir.file(QStringLiteral("RO.TXT")), dir.file(QStringLiteral("ro.txt"))).ok());
    EXPECT_EQ(entriesOf(dir.path()), (QStringList{QStringLiteral("ro.txt"), QStringLiteral("SRC.TXT")}));
}

} // namespace
