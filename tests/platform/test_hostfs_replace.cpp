// Replacing a file whole: permissions from the start, symbolic links, nothing left behind by a
// failure or a killed process, copies and moves.
#include "platform/hostfs.h"
#include "support/testdir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <csignal>
#include <dirent.h>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace platform::hostfs;

namespace {

mode_t modeOf(const QString &path)
{
    struct stat st
    {
    };
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    return st.st_mode & 07777;
}

QStringList entriesOf(const QString &folder)
{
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
                              whileWriting = modesOfOpenFilesIn(dir.path(), target);
                              return out.write(QByteArray("new"));
                          })
                  .error,
              0);
    EXPECT_EQ(whileWriting, QList<mode_t>{0600});
    EXPECT_EQ(modeOf(target), 0600u);
    EXPECT_EQ(dir.read(QStringLiteral("SECRET.TXT")), "new");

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
    EXPECT_THROW((void)replaceFile(target, [](OutputFile &) -> bool { throw std::runtime_error("stop"); }),
                 std::runtime_error);
    EXPECT_EQ(dir.read(QStringLiteral("OUT.TXT")), "old");
    EXPECT_EQ(dir.read(QStringLiteral("RO.TXT")), "ro");
    EXPECT_EQ(entriesOf(dir.path()),
              (QStringList{QStringLiteral("FOLDER"), QStringLiteral("OUT.TXT"), QStringLiteral("RO.TXT")}));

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
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ::close(ready[0]);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    EXPECT_EQ(entriesOf(dir.path()), QStringList{QStringLiteral("BIG.TXT")});
    EXPECT_EQ(dir.read(QStringLiteral("BIG.TXT")), "old");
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
    EXPECT_EQ(modeOf(dir.file(QStringLiteral("NEW.TXT"))), 0640u);

    EXPECT_TRUE(moveReplacing(dir.file(QStringLiteral("NEW.TXT")), dir.file(QStringLiteral("RO.TXT"))).ok());
    EXPECT_EQ(moveReplacing(dir.file(QStringLiteral("NEW.TXT")), dir.file(QStringLiteral("Y.TXT"))).step,
              ReplaceStep::Source);
    EXPECT_TRUE(moveReplacing(dir.file(QStringLiteral("RO.TXT")), dir.file(QStringLiteral("ro.txt"))).ok());
    EXPECT_EQ(entriesOf(dir.path()), (QStringList{QStringLiteral("ro.txt"), QStringLiteral("SRC.TXT")}));
}

} // namespace
