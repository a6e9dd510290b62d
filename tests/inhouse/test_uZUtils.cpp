#include "inhouse/uZUtils.h"

#include "inhouse/Exception.h"
#include "platform/gui/windows.h"
#include "platform/hostfs.h"
#include "support/specialfiles.h"
#include "support/testdir.h"
#include "support/unuseddrive.h"
#include "support/x11session.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <sys/stat.h>

namespace hostfs = platform::hostfs;

namespace {

QString S(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

std::string str(const QString &s)
{
    return s.toStdString();
}

mode_t modeOf(const QString &path)
{
    struct stat st
    {
    };
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// A temporary folder mounted as drive C:, so Windows-form paths reach real files.
class DriveC : public ::testing::Test
{
protected:
    void SetUp() override
    {
        saved_ = hostfs::driveTable();
        hostfs::setDriveTable({{QLatin1Char('C'), dir_.path()}});
    }
    void TearDown() override { hostfs::setDriveTable(saved_); }

    void mkdir(const QString &relative) const { QDir().mkpath(dir_.file(relative)); }

    TestDir dir_;
    hostfs::DriveTable saved_;
};

} // namespace

TEST(uZUtils, RangesAndLists)
{
    EXPECT_TRUE(Between(5, 5, 5));
    EXPECT_TRUE(Between(-1, -3, -1));
    EXPECT_FALSE(Between(6, 5, 5));
    EXPECT_TRUE(Between(2.0L, 2.0L, 2.5L));
    EXPECT_FALSE(Between(1.0L, 2.0L, 0.0L));
    EXPECT_FALSE(Between(1.0, 2.0, 0.0));
    EXPECT_TRUE(Between(0.1, 0.1, 0.2));
    EXPECT_FALSE(Between(std::nan(""), 0.0, 1.0));
    EXPECT_FALSE(Between(std::nanl(""), 0.0L, 1.0L));
    EXPECT_FALSE(Between(0.5L, std::nanl(""), 1.0L));

    EXPECT_TRUE(StrInList(S("ANO"), {S("A"), S("ANO")}));
    EXPECT_FALSE(StrInList(S("ano"), {S("A"), S("ANO")})) << "compares case-sensitively";
    EXPECT_FALSE(StrInList(S("ANO "), {S("ANO")})) << "does not trim";
    EXPECT_FALSE(StrInList(QString(), {}));
    EXPECT_TRUE(CharInList(QLatin1Char('/'), {QLatin1Char('\\'), QLatin1Char('/')}));
    EXPECT_FALSE(IntInList(3, {1, 2}));
    EXPECT_EQ(IIf(false, S("a"), S("b")), S("b"));
}

TEST(uZUtils, FolderNamesGetTheSeparatorOfTheirForm)
{
    const struct
    {
        const char *dir, *normal, *removed;
    } cases[] = {
        {"", "", ""},
        {"C:", "C:", "C:"},
        {"c", "c:\\", "c"},
        {"abc", "abc\\", "abc"},
        {"abc\\", "abc\\", "abc"},
        {"\\\\srv", "\\\\srv\\", "\\\\srv"},
        {"\\\\srv\\", "\\\\srv\\", "\\\\srv"},
        {"C:\\", "C:\\", "C:\\"},
        {"\\", "\\", "\\"},
        {"C:\\Data\\", "C:\\Data\\", "C:\\Data"},
        {"C:\\Data\\\\", "C:\\Data\\\\", "C:\\Data\\"},
        {"/home/u", "/home/u/", "/home/u"},
        {"/home/u/", "/home/u/", "/home/u"},
        {"/", "/", "/"},
        {"data/sub", "data/sub/", "data/sub"},
        {"/home/u/zavex\\DATA", "/home/u/zavex\\DATA/", "/home/u/zavex\\DATA"},
        {"C:/tmp", "C:/tmp\\", "C:/tmp"},
        {"C:/tmp/", "C:/tmp/", "C:/tmp"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.dir);
        EXPECT_EQ(NormalDir(S(c.dir)), S(c.normal));
        EXPECT_EQ(RemoveBackSlash(S(c.dir)), S(c.removed));
    }
}

TEST(uZUtils, SubstitutesAFolderWithoutDoublingTheSeparator)
{
    const struct
    {
        const char *s, *dir, *result;
    } cases[] = {
        {"{APP}\\cert.pfx", "D:\\Prog", "D:\\Prog\\cert.pfx"},
        {"{APP}", "D:\\Prog", "D:\\Prog\\"},
        {"{APP}\\a;{APP}b", "D:\\Prog\\", "D:\\Prog\\a;D:\\Prog\\b"},
        {"{APP}/cert.pfx", "/opt/prog", "/opt/prog/cert.pfx"},
        {"{app}\\cert.pfx", "D:\\Prog", "{app}\\cert.pfx"},
        {"x.pfx", "D:\\Prog", "x.pfx"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ConvSubstitutionPath(S(c.s), S("{APP}"), S(c.dir)), S(c.result)) << c.s;
}

TEST(uZUtils, ServerNames)
{
    const struct
    {
        const char *s;
        int delims;
        bool server;
    } cases[] = {
        {"\\\\srv\\share", 3, true},     {"//srv/share", 3, true}, {"\\\\srv", 2, false},
        {"\\\\srv\\share\\x", 4, false}, {"C:\\a\\b", 2, false},   {"\\a\\b\\c", 3, false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(CountPathDelims(S(c.s)), c.delims) << c.s;
        EXPECT_EQ(IsServerName(S(c.s)), c.server) << c.s;
    }
}

TEST(uZUtils, PathParts)
{
    const struct
    {
        const char *name, *path, *dir, *file, *ext, *drive;
    } cases[] = {
        {"C:\\ZAVEX\\DATA\\X.XML", "C:\\ZAVEX\\DATA\\", "C:\\ZAVEX\\DATA", "X.XML", ".XML", "C:"},
        {"C:\\X.TXT", "C:\\", "C:\\", "X.TXT", ".TXT", "C:"},
        {"C:X.TXT", "C:", "C:", "X.TXT", ".TXT", "C:"},
        {"X.TXT", "", "", "X.TXT", ".TXT", ""},
        {"DATA\\SUB\\", "DATA\\SUB\\", "DATA\\SUB", "", "", ""},
        {"dir.d\\noext", "dir.d\\", "dir.d", "noext", "", ""},
        {"\\\\srv\\share\\a.b", "\\\\srv\\share\\", "\\\\srv\\share", "a.b", ".b", "\\\\srv\\share"},
        {"/home/u/a.tar.gz", "/home/u/", "/home/u", "a.tar.gz", ".gz", ""},
        {"/home/u/a:b.txt", "/home/u/", "/home/u", "a:b.txt", ".txt", ""},
        {"/x", "/", "/", "x", "", ""},
        {"{APPDIR}/DATA\\X.TXT", "{APPDIR}/DATA\\", "{APPDIR}/DATA", "X.TXT", ".TXT", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ExtractFilePath(S(c.name)), S(c.path));
        EXPECT_EQ(ExtractFileDir(S(c.name)), S(c.dir));
        EXPECT_EQ(ExtractFileName(S(c.name)), S(c.file));
        EXPECT_EQ(ExtractFileExt(S(c.name)), S(c.ext));
        EXPECT_EQ(ExtractFileDrive(S(c.name)), S(c.drive));
    }
    EXPECT_EQ(ChangeFileExt(S("a.b.c"), QString()), S("a.b"));
    EXPECT_EQ(ChangeFileExt(S("dir.d\\noext"), S(".desktop")), S("dir.d\\noext.desktop"));
    EXPECT_EQ(ChangeFileExt(S("/home/u/x.lnk"), S(".desktop")), S("/home/u/x.desktop"));
}

TEST(uZUtils, DosFileNames)
{
    const struct
    {
        const char *name;
        bool wildcard, noExtension;
        const char *dos;
    } cases[] = {
        {"Program Files", false, false, "ProgramF"},
        {"readme.text", false, false, "readme.tex"},
        {"a.b.c", false, false, "a.bc"},
        {"a b+c(1)", false, false, "abc1"},
        {"*.PAR", false, false, ".PAR"},
        {"*.PAR", true, false, "*.PAR"},
        {"abc.def", false, true, "abcdef"},
        {"ABCDEFGHIJ", false, true, "ABCDEFGH"},
        {"abcdefghij.txt", false, false, "abcdefgh.txt"},
        {"a?b~c-d_e", true, false, "ab~c-d_e"},
        {"ab  ", false, false, "ab"},
        {"Data", false, false, "Data"},
        // Letters are read by their low byte in the ANSI table: U+0159 as 'Y', U+010D as CR.
        {"\xC5\x99\xC3\xA1\xC4\x8D", false, false, "\xC5\x99\xC3\xA1"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DosFileName(S(c.name), c.wildcard, c.noExtension), S(c.dos)) << c.name;
}

TEST(uZUtils, SystemFolderAndShellVersion)
{
    EXPECT_TRUE(GetSystemDir().endsWith(QLatin1Char('/')));
    EXPECT_TRUE(QDir(GetSystemDir()).exists());
    EXPECT_GE(GetShellVersion(), (4u << 16) | 113u) << "the folder picker's modern style needs 4.113";
    EXPECT_EQ(GetShellVersion() >> 16, static_cast<std::uint32_t>(QT_VERSION_MAJOR));
}

TEST(uZUtils, WaitRunsOtherEventsUntilItsTimeIsUp)
{
    bool ran = false;
    QTimer::singleShot(0, [&] { ran = true; });
    Wait(0);
    EXPECT_FALSE(ran) << "a wait of 0 returns at once";
    Wait(-5);
    EXPECT_FALSE(ran);

    QElapsedTimer clock;
    clock.start();
    Wait(30);
    EXPECT_TRUE(ran);
    EXPECT_GE(clock.elapsed(), 30);
}

TEST_F(DriveC, RealDirectoryExistsFindsTheLongestExistingFolder)
{
    mkdir(S("Windows"));
    const QString posix = dir_.path() + S("/Windows/NoSuchFolder/x");
    const struct
    {
        QString path, result;
    } cases[] = {
        {S("C:\\Windows\\NoSuchFolder\\x"), S("C:\\Windows\\")},
        {S("C:\\Windows"), S("C:\\Windows\\")},
        {S("c:\\WINDOWS\\"), S("c:\\WINDOWS\\")},
        {S("C:"), QString()},
        {WithUnusedDrive(S("?:\\Windows")), QString()},
        {posix, dir_.path() + S("/Windows/")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(RealDirectoryExists(c.path), c.result) << str(c.path);
}

TEST_F(DriveC, DeleteFileClearsReadOnlyOnce)
{
    const QString readOnly = dir_.write(S("RO.TXT"), "x");
    ::chmod(QFile::encodeName(readOnly).constData(), 0444);
    EXPECT_TRUE(DeleteFile(S("C:\\ro.txt")));
    EXPECT_FALSE(dir_.exists(S("RO.TXT")));
    EXPECT_FALSE(DeleteFile(S("C:\\ro.txt"))) << "a missing file";

    // A read-only folder is no file: the delete fails and the folder stays read-only.
    mkdir(S("LOCKED"));
    ::chmod(QFile::encodeName(dir_.file(S("LOCKED"))).constData(), 0555);
    EXPECT_FALSE(DeleteFile(S("C:\\LOCKED")));
    EXPECT_EQ(modeOf(dir_.file(S("LOCKED"))), 0555u);
}

// Deleting is for files: a FIFO, a socket or a device node stays as it was, its permissions
// included, also when it looks read-only; a mask that matches one goes past it.
TEST_F(DriveC, DeleteFileLeavesAFifoASocketAndADeviceAsTheyAre)
{
    const std::vector<specialfiles::Special> specials = specialfiles::makeAll(dir_.path(), S("NODE"));
    ASSERT_GE(specials.size(), 2u) << "a FIFO and a socket at least";
    for (const specialfiles::Special &special : specials) {
        SCOPED_TRACE(str(special.kind));
        for (const mode_t mode : {0644, 0444}) {
            ::chmod(QFile::encodeName(special.path).constData(), mode);
            EXPECT_FALSE(DeleteFile(S("C:\\") + QFileInfo(special.path).fileName()));
            EXPECT_EQ(specialfiles::kindOf(special.path), special.kind);
            EXPECT_EQ(modeOf(special.path), mode);
        }
    }
    dir_.write(S("NODE.TXT"), "x");
    EXPECT_TRUE(DeleteFiles(S("C:\\NODE.*")));
    EXPECT_FALSE(dir_.exists(S("NODE.TXT")));
    for (const specialfiles::Special &special : specials)
        EXPECT_EQ(specialfiles::kindOf(special.path), special.kind);
}

TEST_F(DriveC, DeleteFilesDeletesTheMatchingFilesOnly)
{
    dir_.write(S("REQ/A.PAR"), "a");
    dir_.write(S("REQ/b.par"), "b");
    dir_.write(S("REQ/C.TXT"), "c");
    mkdir(S("REQ/D.PAR"));
    EXPECT_TRUE(DeleteFiles(S("C:\\req\\*.PAR")));
    EXPECT_FALSE(dir_.exists(S("REQ/A.PAR")));
    EXPECT_FALSE(dir_.exists(S("REQ/b.par")));
    EXPECT_TRUE(dir_.exists(S("REQ/C.TXT")));
    EXPECT_TRUE(dir_.exists(S("REQ/D.PAR")));

    EXPECT_TRUE(DeleteFiles(S("C:\\REQ\\*.PAR"))) << "only a folder matches";
    EXPECT_TRUE(dir_.exists(S("REQ/D.PAR")));
    EXPECT_FALSE(DeleteFiles(S("C:\\REQ\\*.XYZ")));
    EXPECT_TRUE(DeleteFiles(dir_.path() + S("/REQ/*.txt")));
    EXPECT_FALSE(dir_.exists(S("REQ/C.TXT")));
}

TEST_F(DriveC, FileInUseAndCopy)
{
    dir_.write(S("A.TXT"), "new");
    dir_.write(S("B.TXT"), "old");
    const QString readOnly = dir_.write(S("RO.TXT"), "x");
    ::chmod(QFile::encodeName(readOnly).constData(), 0444);
    EXPECT_TRUE(IsFileInUse(S("C:\\RO.TXT")));
    EXPECT_FALSE(IsFileInUse(S("C:\\A.TXT")));
    EXPECT_FALSE(IsFileInUse(S("C:\\MISSING.TXT")));
    EXPECT_FALSE(IsFileInUse(S("C:\\")));

    EXPECT_FALSE(CopyFile(S("C:\\A.TXT"), S("C:\\B.TXT"), true));
    EXPECT_EQ(dir_.read(S("B.TXT")), QByteArray("old"));
    EXPECT_TRUE(CopyFile(S("C:\\A.TXT"), S("C:\\B.TXT"), false));
    EXPECT_EQ(dir_.read(S("B.TXT")), QByteArray("new"));
}

TEST_F(DriveC, SaveStrToFileWritesTheBytesOrRaises)
{
    const QByteArray bytes("<?xml?>\r\n\x9A\x00\xFF", 11);
    dir_.write(S("OUT.XML"), QByteArray(100, 'z'));
    EXPECT_TRUE(SaveStrToFile(S("C:\\OUT.XML"), bytes));
    EXPECT_EQ(dir_.read(S("OUT.XML")), bytes);

    EXPECT_THROW(SaveStrToFile(S("C:\\NOFOLDER\\OUT.XML"), bytes), EFCreateError);
    const QString readOnly = dir_.write(S("RO.XML"), "keep");
    ::chmod(QFile::encodeName(readOnly).constData(), 0444);
    EXPECT_THROW(SaveStrToFile(S("C:\\RO.XML"), bytes), EFCreateError);
    EXPECT_EQ(dir_.read(S("RO.XML")), QByteArray("keep"));
    mkdir(S("DIR.XML"));
    EXPECT_THROW(SaveStrToFile(S("C:\\DIR.XML"), bytes), EFCreateError);
}

TEST_F(DriveC, CreatesTheFolderOfAFileName)
{
    dir_.write(S("FILE.TXT"), "x");
    EXPECT_TRUE(CheckOrCreateDirectoryForFileName(S("X.XML")));
    EXPECT_TRUE(CheckOrCreateDirectoryForFileName(S("C:\\EETXML\\2024\\X.XML")));
    EXPECT_TRUE(QDir(dir_.file(S("EETXML/2024"))).exists());
    EXPECT_TRUE(CheckOrCreateDirectoryForFileName(S("C:\\X.XML")));
    EXPECT_FALSE(CheckOrCreateDirectoryForFileName(S("C:\\FILE.TXT\\SUB\\X.XML")));
    EXPECT_FALSE(CheckOrCreateDirectoryForFileName(S("Q:\\SUB\\X.XML"))) << "an unmounted drive";
    EXPECT_TRUE(CheckOrCreateDirectoryForFileName(dir_.path() + S("/posix/a/b.txt")));
    EXPECT_TRUE(QDir(dir_.file(S("posix/a"))).exists());
}

// The separator that NormalDir gives a folder is the one hostfs gives it in its DOS form.
TEST_F(DriveC, AFolderGetsTheSameSeparatorFromNormalDirAndFromItsDosForm)
{
    mkdir(S("tmp/sub"));
    for (const char *folder : {"C:/tmp", "C:\\tmp", "C:/tmp\\sub", "c:/tmp/sub"}) {
        const QString normal = NormalDir(S(folder));
        const QString dos = ShortFileName(normal);
        ASSERT_FALSE(dos.isEmpty()) << folder;
        EXPECT_EQ(normal.back(), dos.back())
            << folder << " -> " << normal.toStdString() << ", " << dos.toStdString();
    }
    const QString posix = NormalDir(dir_.file(S("tmp")));
    EXPECT_EQ(posix.back(), QLatin1Char('/'));
    EXPECT_EQ(ShortFileName(posix).back(), QLatin1Char('/'));
}

TEST_F(DriveC, ConvertsBetweenLongAndShortNames)
{
    dir_.write(S("Program Files/Data/long name.txt"), "x");
    const struct
    {
        const char *in, *shortPath;
    } cases[] = {
        {"C:\\Program Files\\Data", "C:\\PROGRA~1\\Data\\"},
        {"C:\\Program Files\\Data\\", "C:\\PROGRA~1\\Data\\"},
        {"C:\\Nonexistent folder\\", "C:\\Nonexist\\"},
        {"C:", "C:\\"},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(LongToShortPath(S(c.in)), S(c.shortPath)) << c.in;

    EXPECT_EQ(ShortFileName(S("C:\\Program Files\\Data\\long name.txt")),
              S("C:\\PROGRA~1\\Data\\LONGNA~1.TXT"));
    EXPECT_EQ(LongToShortFileName(S("C:\\Program Files\\missing.txt")), QString());
    EXPECT_EQ(ShortToLongFileName(S("C:\\PROGRA~1\\DATA\\LONGNA~1.TXT")),
              S("C:\\Program Files\\Data\\long name.txt"));
    EXPECT_EQ(ShortToLongFileName(S("C:\\PROGRA~1\\NONE\\X.TXT")), S("C:\\PROGRA~1\\NONE\\X.TXT"));
    EXPECT_EQ(ShortToLongPath(S("C:\\PROGRA~1\\DATA")), S("C:\\Program Files\\Data"));
    for (const char *unchanged : {"", "\\", "C:", "C:\\", "\\\\srv\\share"})
        EXPECT_EQ(ShortToLongPath(S(unchanged)), S(unchanged));

    bool notFound = true;
    EXPECT_EQ(GetLongName(S("C:\\PROGRA~1\\"), notFound), S("C:\\Program Files\\"));
    EXPECT_FALSE(notFound);
    EXPECT_EQ(GetLongName(S("C:\\"), notFound), S("C:\\"));
    EXPECT_FALSE(notFound);
    EXPECT_EQ(GetLongName(S("C:\\NOPE"), notFound), S("C:\\NOPE"));
    EXPECT_TRUE(notFound);
}
