// Request paths to host paths and back: drives from DOSBox's mount lines, letter case, DOS names.
#include "platform/codepage.h"
#include "platform/exclusivefile.h"
#include "platform/hostfs.h"
#include "platform/hostfs_internal.h"
#include "support/skip.h"
#include "support/testdir.h"
#include "support/unuseddrive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <cstdio>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

using namespace platform::hostfs;

void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

// C: and D: mounted at two folders of a temporary folder; the old table comes back afterwards.
class Drives : public ::testing::Test
{
protected:
    Drives() : saved_(driveTable())
    {
        QDir().mkpath(c());
        QDir().mkpath(d());
        setDriveTable({{QLatin1Char('C'), c()}, {QLatin1Char('D'), d()}});
    }
    ~Drives() override { setDriveTable(saved_); }
    QString c() const { return dir.path() + QStringLiteral("/c"); }
    QString d() const { return dir.path() + QStringLiteral("/c/cd"); } // nested in C:'s folder
    void files(const QStringList &names) const
    {
        for (const QString &n : names)
            n.endsWith(QLatin1Char('/')) ? void(QDir().mkpath(dir.file(n))) : void(dir.write(n, "x"));
    }

    TestDir dir;

private:
    DriveTable saved_;
};

TEST_F(Drives, DrivePathsFindTheirFileWhateverTheCaseOnDisk)
{
    files({QStringLiteral("c/data/X.txt"), QStringLiteral("c/DATA2/Sub/File.Txt"),
           QStringLiteral("c/Program Files/Long name.txt"), QStringLiteral("c/cd/Disk.txt"),
           QStringLiteral("c/Exact/"), QStringLiteral("c/exact/")});
    struct Case
    {
        const char *request, *host; // host relative to the temporary folder; "" for none
    };
    const Case cases[] = {
        {"C:\\DATA\\x.txt", "c/data/X.txt"},
        {"c:/data2/SUB\\file.TXT", "c/DATA2/Sub/File.Txt"},
        {"C:\\DATA\\", "c/data/"},
        {"C:\\PROGRA~1\\LONGNA~1.TXT", "c/Program Files/Long name.txt"},
        {"C:\\program files\\long NAME.txt", "c/Program Files/Long name.txt"},
        {"C:\\Exact", "c/Exact"}, // an exact match wins over a case-insensitive one
        {"C:\\exact", "c/exact"},
        {"C:\\data\\new\\y.txt", "c/data/new/y.txt"}, // what does not exist stays as written
        {"C:\\NEW\\DATA", "c/NEW/DATA"},
        {"C:\\.\\data\\..\\DATA\\x.txt", "c/data/X.txt"},
        {"C:\\..\\..\\data\\x.txt", "c/data/X.txt"}, // ".." does not leave the drive
        {"C:data\\x.txt", "c/data/X.txt"},
        {"C:", "c"},
        {"C:\\", "c"},
        {"d:\\DISK.TXT", "c/cd/Disk.txt"},
        {"?:\\x.txt", ""}, // no drive
        {"\\\\server\\share\\x.txt", ""},
        {"", ""},
    };
    for (const Case &k : cases) {
        const QString expected = *k.host ? dir.file(QString::fromUtf8(k.host)) : QString();
        EXPECT_EQ(toHostPath(WithUnusedDrive(QString::fromUtf8(k.request))), expected) << k.request;
    }
}

TEST_F(Drives, PosixAndRelativePathsMatchTheirCaseToo)
{
    files({QStringLiteral("c/Data/X.txt")});
    const QString saved = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(c()));
    const std::pair<QString, QString> cases[] = {
        {dir.path() + QStringLiteral("/C/DATA/x.TXT"), QStringLiteral("c/Data/X.txt")},
        {dir.path() + QStringLiteral("/c/./data/../data/x.txt"), QStringLiteral("c/Data/X.txt")},
        {QStringLiteral("DATA\\x.txt"), QStringLiteral("c/Data/X.txt")},
        {QStringLiteral("data/x.txt"), QStringLiteral("c/Data/X.txt")},
        {QStringLiteral("..\\C\\data"), QStringLiteral("c/Data")},
        {QStringLiteral("new.txt"), QStringLiteral("c/new.txt")},
    };
    for (const auto &[request, host] : cases)
        EXPECT_EQ(toHostPath(request), dir.file(host)) << request.toStdString();
    QDir::setCurrent(saved);
}

TEST_F(Drives, ANameThatMustBeAFolderMatchesOnlyFolders)
{
    files({QStringLiteral("c/tessvar"), QStringLiteral("c/zavex"), QStringLiteral("c/Zavex/"),
           QStringLiteral("c/progra~1"), QStringLiteral("c/Program Files/")});
    const std::pair<const char *, const char *> cases[] = {
        {"C:\\TESSVAR\\", "c/TESSVAR/"},           // the file does not stand for the folder
        {"C:\\TESSVAR\\X.PAR", "c/TESSVAR/X.PAR"}, // nor below it
        {"C:\\TESSVAR", "c/tessvar"},              // a name that may be a file finds the file
        {"C:\\ZAVEX\\", "c/Zavex/"},               // the folder beside a file of that name
        {"C:\\zavex\\A.TXT", "c/Zavex/A.TXT"},
        {"C:\\PROGRA~1\\", "c/Program Files/"}, // DOS names as well
        {"C:\\PROGRA~1", "c/progra~1"},
    };
    for (const auto &[request, host] : cases)
        EXPECT_EQ(toHostPath(QString::fromUtf8(request)), dir.file(QString::fromUtf8(host))) << request;
}

TEST_F(Drives, HostPathsInsideAMountedFolderBecomeDrivePaths)
{
    files({QStringLiteral("c/data/x.txt"), QStringLiteral("c/cd/y.txt")});
    const QString link = dir.file(QStringLiteral("link"));
    ASSERT_TRUE(QFile::link(c(), link));
    const std::pair<QString, QString> cases[] = {
        {dir.file(QStringLiteral("c/data/x.txt")), QStringLiteral("C:\\data\\x.txt")},
        {dir.file(QStringLiteral("c/data/")), QStringLiteral("C:\\data\\")},
        {dir.file(QStringLiteral("c/data/../data/x.txt")), QStringLiteral("C:\\data\\x.txt")},
        {c(), QStringLiteral("C:\\")},
        {dir.file(QStringLiteral("c/cd/y.txt")), QStringLiteral("D:\\y.txt")}, // the deeper mount wins
        {dir.file(QStringLiteral("link/data/x.txt")), QStringLiteral("C:\\data\\x.txt")},
        {dir.file(QStringLiteral("cx/z.txt")), dir.file(QStringLiteral("cx/z.txt"))}, // a sibling, not inside
        {QStringLiteral("/elsewhere/z.txt"), QStringLiteral("/elsewhere/z.txt")},
    };
    for (const auto &[host, dos] : cases)
        EXPECT_EQ(toDosPath(host), dos) << host.toStdString();
    EXPECT_EQ(toHostPath(toDosPath(dir.file(QStringLiteral("c/data/x.txt")))),
              dir.file(QStringLiteral("c/data/x.txt")));
}

TEST(DosboxMounts, ReadsTheMountLinesOfAutoexecOnly)
{
    TestDir dir;
    const QString saved = qEnvironmentVariable("HOME");
    qputenv("HOME", dir.path().toUtf8());
    const QByteArray cfg = "[sdl]\r\n"
                           "fullscreen=false\r\n"
                           "mount x /not/autoexec\r\n"
                           "[AUTOEXEC]\r\n"
                           "# mount y /a/comment\r\n"
                           "mount c /abs/zavex/\r\n"
                           "  MOUNT D \"/with space/cd\" -t cdrom\r\n"
                           "mount e . -label X\r\n"
                           "Mount F ~/zavex\r\n"
                           "mount -t floppy g ../floppy\r\n"
                           "mount h: \"relative dir\" -label \"My Label\"\r\n"
                           "mount c /second/mount/of/c\r\n"
                           "@mount i ~\r\n"
                           "rem mount j /not/a/mount\r\n"
                           "mount k\r\n"
                           "mount -u e\r\n"
                           "mount 1 /not/a/letter\r\n"
                           "c:\r\n"
                           "[other]\r\n"
                           "mount z /after/autoexec\r\n";
    const QString path = dir.write(QStringLiteral("zavex/DOSBOX/dosbox.cfg"), cfg);
    const QString cfgDir = dir.file(QStringLiteral("zavex/DOSBOX"));
    const DriveTable expected = {
        {QLatin1Char('C'), QStringLiteral("/abs/zavex")},
        {QLatin1Char('D'), QStringLiteral("/with space/cd")},
        {QLatin1Char('F'), dir.file(QStringLiteral("zavex"))},
        {QLatin1Char('G'), dir.file(QStringLiteral("zavex/floppy"))},
        {QLatin1Char('H'), cfgDir + QStringLiteral("/relative dir")},
        {QLatin1Char('I'), dir.path()},
    };
    EXPECT_EQ(parseDosboxMounts(path), expected);
    // the configuration path as a request writes it: other case, backslashes
    EXPECT_EQ(parseDosboxMounts(dir.path() + QStringLiteral("/ZAVEX\\dosbox\\DOSBOX.CFG")), expected);
    EXPECT_TRUE(parseDosboxMounts(dir.file(QStringLiteral("missing.cfg"))).isEmpty());
    qputenv("HOME", saved.toUtf8());
}

TEST(DosNames, AreMadeAsDosboxShowsLongNames)
{
    // As DOSBox 0.74 names and numbers names given in this directory order (checked against its
    // listings): the bytes it shows.
    const std::pair<const char *, const char *> cases[] = {
        {"Document number 3.txt", "DOCUME~1.TXT"},
        {"readme.txt", "README.TXT"},
        {"Document number 11.txt", "DOCUME~2.TXT"},
        {"Document number 5.txt", "DOCUME~3.TXT"},
        {"Documentation.txt", "DOCUME~4.TXT"},
        {"a.b.c", "A.B.C"},
        {"Document number 1.txt", "DOCUME~5.TXT"},
        {"Document number 2.txt", "DOCUME~6.TXT"},
        {"Document number 4.txt", "DOCUME~7.TXT"},
        {"Document number 6.txt", "DOCUME~8.TXT"},
        {"Document number 7.txt", "DOCUME~9.TXT"},
        {"Document number 8.txt", "DOCUM~10.TXT"},
        {"Docu ment.txt", "DOCUM~11.TXT"},
        {"Program Files", "PROGRA~1"},
        {"Programs long.txt", "PROGRA~2.TXT"},
        {"PROGRA~1.TXT", "PROGRA~1.TXT"},
        {"x y.txt", "XY~1.TXT"},
        {"a+b long name.txt", "A+BLON~1.TXT"},
        {"abcdefgh.htmlx", "ABCDEF~1.HTM"},
        {"archive.tar.gz", "ARCHIV~1.GZ"},
        {".config", "CONFIG~1"},
        {"Long Folder Name", "LONGFO~1"},
        {"MN OPQ", "MNOPQ~1"},
        {"MNOPQRSTUV", "MNOPQR~1"}, // "MNOPQ~1" does not count: its stem is shorter than this name keeps
        {"MNOPQ RSTUV", "MNOPQR~2"},
        {"name.", "NAME"},
        {"README.TXT", "README~1.TXT"}, // "readme.txt" above already shows as "README.TXT"
        {"Name", "NAME~1"},             // and "name." as "NAME"
        // outside ASCII: the UTF-8 bytes, ASCII letters upper-cased, a sequence cut where the stem ends
        {"Účetnictví 2024.txt", "\xC3\x9A\xC4\x8D"
                                "ET~1.TXT"},
        {"Účetnictví 2026", "\xC3\x9A\xC4\x8D"
                            "ET~2"},
        {"Faktury přijaté", "FAKTUR~1"},
        {"Přehled daní.txt", "P\xC5\x99"
                             "EHL~1.TXT"},
        {"Zálohy", "Z\xC3\xA1"
                   "LOHY"},
        {"čř", "\xC4\x8D\xC5\x99"},
        {"Řízení.txt", "\xC5\x98\xC3\xAD"
                       "ZE~1.TXT"},
        {"žluťoučký kůň.txt", "\xC5\xBE"
                              "LU\xC5\xA5~1.TXT"},
        {"aééééé", "A\xC3\xA9\xC3\xA9\xC3~1"}, // six bytes kept, the third "é" cut in two
        {"...", "~1"},                         // "..", its name without the final dot, is the parent folder's
    };
    QStringList names;
    QList<QByteArray> expected;
    for (const auto &[name, dos] : cases) {
        names.append(QString::fromUtf8(name));
        expected.append(QByteArray(dos));
    }
    const QList<QByteArray> made = detail::dosNames(names);
    ASSERT_EQ(made.size(), expected.size());
    for (qsizetype i = 0; i < made.size(); ++i)
        EXPECT_EQ(made[i].toHex(' ').toStdString(), expected[i].toHex(' ').toStdString()) << cases[i].first;
}

TEST(DosNames, AreTextInTheAnsiCodePageAndRequestsNameThemAsDosboxMatchesThem)
{
    // Zavex reads a result file in the ANSI code page and hands its bytes to DOSBox; 0x98 is
    // one that code page 1250 leaves undefined.
    for (const QByteArray &dos : {QByteArray("\xC5\x98\xC3\xAD"
                                             "ZE~1.TXT"),
                                  QByteArray("Z\xC3\xA1"
                                             "LOHY")})
        EXPECT_EQ(platform::codepage::toAnsi(detail::dosText(dos)).toHex(' ').toStdString(),
                  dos.toHex(' ').toStdString());
    // A name in a request names the entry of a DOS name as DOSBox matches it: a-z as A-Z.
    const QByteArray zalohy = "Z\xC3\xA1"
                              "LOHY";
    const QString asZavexReadsIt = detail::dosText(zalohy);
    const struct
    {
        QString name;
        bool names;
    } cases[] = {
        {asZavexReadsIt, true},
        {asZavexReadsIt.toLower(), false}, // DOSBox upper-cases a-z only
        {QString(asZavexReadsIt).replace(QLatin1String("LOHY"), QLatin1String("lohy")), true},
        {QString::fromUtf8("Zálohy"), false}, // the long name, which the folder finds as such
        {QStringLiteral("ZALOHY"), false},
    };
    for (const auto &k : cases)
        EXPECT_EQ(detail::isDosName(k.name, zalohy), k.names) << k.name.toStdString();
}

TEST_F(Drives, DosNamesAgreeWithARealDosboxListing)
{
    const QString dosbox = QStandardPaths::findExecutable(QStringLiteral("dosbox"));
    if (dosbox.isEmpty())
        TESSVAR_SKIP_FOR_MISSING("DOSBox is not installed");
    QStringList names = {
        QStringLiteral("Program Files"),
        QStringLiteral("Programs long.txt"),
        QStringLiteral("Document 1.txt"),
        QStringLiteral("Document 2.txt"),
        QStringLiteral("Documentation.txt"),
        QStringLiteral("x y.txt"),
        QStringLiteral("archive.tar.gz"),
        QStringLiteral("abcdefgh.htmlx"),
        QStringLiteral("README.TXT"),
        QStringLiteral("Long Folder Name.data"),
        QStringLiteral("a b"),
        QStringLiteral("abcdefghij"),
        QStringLiteral("ab cd"),
        QStringLiteral("ABCD~1X Y"),  // counts against "ABCD~1": its "~1" lies within the compared part
        QStringLiteral("Readme.txt"), // beside "README.TXT": the later of the two gets a short name
        // outside ASCII: DOSBox keeps the name's UTF-8 bytes, ASCII letters upper-cased
        QString::fromUtf8("Účetnictví 2026"),
        QString::fromUtf8("Přehled daní.txt"),
        QString::fromUtf8("Zálohy"),
        QString::fromUtf8("Faktury přijaté"),
        QString::fromUtf8("Řízení.txt"), // 0x98, a byte that code page 1250 leaves undefined
        QString::fromUtf8("čř"),
    };
    for (int i = 3; i <= 12; ++i) // on into two-digit numbers
        names.append(QStringLiteral("Document %1.txt").arg(i));
    for (int i = 0; i < names.size(); ++i) // each file's size tells it apart in the listing
        dir.write(QStringLiteral("c/") + names[i], QByteArray(i + 1, 'x'));
    dir.write(QStringLiteral("dosbox.conf"), "[sdl]\noutput=surface\n[autoexec]\nmount c \"" + c().toUtf8() +
                                                 "\"\nc:\ndir > c:\\listing\nexit\n");
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("SDL_VIDEODRIVER"), QStringLiteral("dummy"));
    env.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("dummy"));
    env.insert(QStringLiteral("HOME"), dir.path()); // DOSBox writes its own configuration there
    p.setProcessEnvironment(env);
    p.start(dosbox, {QStringLiteral("-conf"), dir.file(QStringLiteral("dosbox.conf"))});
    ASSERT_TRUE(p.waitForFinished(60000));
    // "PROGRA~2 TXT                 2 12-12-2026 13:51": name, extension, size, date, time
    QMap<int, QByteArray> shown;
    for (const QByteArray &line : dir.read(QStringLiteral("c/LISTING")).split('\n')) {
        QList<QByteArray> f = line.simplified().split(' ');
        if (f.size() >= 4 && f[f.size() - 3] != "<DIR>" && f[f.size() - 2].contains('-'))
            shown[f[f.size() - 3].replace(",", "").toInt()] = f.size() == 5 ? f[0] + '.' + f[1] : f[0];
    }
    ASSERT_FALSE(shown.isEmpty()) << "no listing from DOSBox";
    for (int i = 0; i < names.size(); ++i) {
        // Zavex gets the name in the ANSI code page and hands its bytes to DOSBox.
        const QString dos = shortPathName(QStringLiteral("C:\\") + names[i]);
        EXPECT_EQ(platform::codepage::toAnsi(dos).toHex(' ').toStdString(),
                  QByteArray("C:\\" + shown.value(i + 1)).toHex(' ').toStdString())
            << names[i].toStdString();
        // and a request that names it so leads back to the file
        EXPECT_EQ(toHostPath(dos), c() + QLatin1Char('/') + names[i]) << names[i].toStdString();
    }
}

TEST_F(Drives, ShortPathNamesUseDosNamesForLongComponentsOnly)
{
    files(
        {QStringLiteral("c/Program Files/Data/Long file name.txt"), QStringLiteral("c/Program Files/x.txt")});
    const std::pair<const char *, const char *> cases[] = {
        {"C:\\Program Files\\Data", "C:\\PROGRA~1\\Data"},
        {"c:\\program files\\DATA\\", "c:\\PROGRA~1\\DATA\\"},
        {"C:\\PROGRA~1\\data\\Long file name.txt", "C:\\PROGRA~1\\data\\LONGFI~1.TXT"},
        {"C:/Program Files/x.txt", "C:\\PROGRA~1\\x.txt"},
        {"C:", "C:\\"},
        {"C:\\Program Files\\missing.txt", ""},
        {"?:\\", ""},
    };
    for (const auto &[path, expected] : cases)
        EXPECT_EQ(shortPathName(WithUnusedDrive(QString::fromUtf8(path))), QString::fromUtf8(expected))
            << path;
    // a POSIX path keeps its form and still leads to the same file
    const QString posix = dir.file(QStringLiteral("c/Program Files/Data/Long file name.txt"));
    const QString shortPosix = shortPathName(posix);
    EXPECT_TRUE(shortPosix.endsWith(QLatin1String("/PROGRA~1/Data/LONGFI~1.TXT")))
        << shortPosix.toStdString();
    // The temporary folder's own DOS name is numbered among everything else in the system's
    // temporary folder, which other tests change meanwhile: resolve the part below it.
    const QString below = shortPosix.mid(shortPosix.indexOf(QLatin1String("/c/")));
    EXPECT_EQ(toHostPath(dir.path() + below), posix);
}

TEST(Masks, MatchAsWindowsWildcardsWithoutRegardToCase)
{
    struct Case
    {
        const char *mask;
        const char *name;
        bool match;
    };
    const Case cases[] = {
        {"*.PAR", "x.par", true},      {"*.PAR", "X.PAR", true},   {"*.PAR", "x.parx", false},
        {"*.PAR", "x.par.bak", false}, {"*.*", "noext", true},     {"*.*", "a.b", true},
        {"*", ".hidden", true},        {"?.txt", "a.txt", true},   {"?.txt", "ab.txt", false},
        {"a*b*c", "aXXbYYc", true},    {"a*b*c", "aXXbYY", false}, {"*.", "noext", true},
        {"*.", "a.b", false},          {"DATA", "data", true},     {"ÚČET*", "účetnictví", true},
    };
    for (const Case &k : cases)
        EXPECT_EQ(detail::matchesMask(QString::fromUtf8(k.name), QString::fromUtf8(k.mask)), k.match)
            << k.mask << " " << k.name;
}

} // namespace

namespace {

TEST(HostNames, BytesThatAreNotUtf8SurviveTheWayToTextAndBack)
{
    const QByteArray cases[] = {
        "ZADOST\x9F.PAR",   // "č" of code page 852
        "\xFF\xFE",         // never in UTF-8
        "\xC3",             // a sequence cut short
        "ab\xC3(",          // ... followed by another character
        "\xC0\xAF",         // an overlong "/"
        "\xED\xA0\x80",     // a surrogate written in UTF-8
        "\xF4\x90\x80\x80", // beyond U+10FFFF
        "\xC3\x9A\xC4\x8D"
        "et",                   // "Účet", valid
        "\xF0\x9F\x98\x80.txt", // a character beyond the BMP, valid
        "",
    };
    for (const QByteArray &bytes : cases)
        EXPECT_EQ(encodeName(decodeName(bytes)), bytes) << bytes.toHex().toStdString();
    EXPECT_EQ(decodeName("\xC3\x9A\xC4\x8D"
                         "et"),
              QString::fromUtf8("Účet"));
    EXPECT_EQ(encodeName(QString::fromUtf8("Účet/x")), QByteArray("\xC3\x9A\xC4\x8D"
                                                                  "et/x"));
    EXPECT_EQ(decodeName("A\x9F").size(), 2); // one character per byte that is not UTF-8
}

TEST_F(Drives, AFileNamedInAnotherCodePageIsListedOpenedAndRemovedByItsName)
{
    const QByteArray folder = QFile::encodeName(c());
    const QByteArray name = "ZADOST\x9F.PAR";
    const QString text = decodeName(name);
    ASSERT_EQ(QFile::encodeName(text), QByteArray("ZADOST\xEF\xBF\xBD.PAR")) << "Qt would lose the byte";
    FILE *f = std::fopen(QByteArray(folder + '/' + name).constData(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("COMMAND=STATISTIKA\r\n", f);
    std::fclose(f);

    const QList<FindEntry> found = findFiles(QStringLiteral("C:\\*.PAR"));
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(encodeName(found[0].name), name);
    const QString path = QStringLiteral("C:\\") + found[0].name;
    EXPECT_TRUE(fileExists(path));
    EXPECT_EQ(encodeName(toHostPath(path)), folder + '/' + name);
    {
        InputFile input(path);
        ASSERT_TRUE(input.isOpen()) << input.error();
        char buffer[64];
        EXPECT_EQ(input.read(buffer, sizeof buffer), 20);
    }
    platform::exclusivefile::ExclusiveFile request; // as the request folder's pass takes it
    EXPECT_EQ(request.open(path), platform::exclusivefile::OpenStatus::Opened);
    request.close();
    EXPECT_TRUE(removeFile(path));
    EXPECT_TRUE(QDir(c()).entryList(QDir::Files).isEmpty());
}

TEST_F(Drives, APathLongerThanTheSystemAllowsIsRefusedAndADeepOneResolves)
{
    int error = 0;
    const QString huge = QStringLiteral("C:\\") + QStringLiteral("a\\").repeated(5 * 1000 * 1000);
    EXPECT_EQ(toHostPath(huge, &error), QString());
    EXPECT_EQ(error, ENAMETOOLONG);
    EXPECT_FALSE(fileExists(huge));
    const QString longName = QStringLiteral("C:\\") + QString(5000, QLatin1Char('x'));
    EXPECT_EQ(toHostPath(longName, &error), QString());
    EXPECT_EQ(error, ENAMETOOLONG);
    EXPECT_EQ(replaceFile(longName, [](OutputFile &) { return true; }).error, ENAMETOOLONG);
    EXPECT_EQ(toHostPath(QStringLiteral("Q:\\x"), &error), QString());
    EXPECT_EQ(error, ENOENT);

    QString deep = c();
    QString request = QStringLiteral("C:");
    for (int i = 0; i < 400; ++i) {
        deep += QStringLiteral("/d");
        request += QStringLiteral("\\D");
    }
    ASSERT_TRUE(QDir().mkpath(deep));
    EXPECT_EQ(toHostPath(request, &error), deep);
    EXPECT_EQ(toHostPath(request + QStringLiteral("\\..\\D\\NEW.TXT")), deep + QStringLiteral("/NEW.TXT"));
}

TEST_F(Drives, ANameMadeOrRemovedJustNowIsMatchedWithoutRegardToCase)
{
    files({QStringLiteral("c/big/Long name.txt")});
    const QString big = c() + QStringLiteral("/big");
    EXPECT_EQ(toHostPath(QStringLiteral("C:\\BIG\\LONGNA~1.TXT")), big + QStringLiteral("/Long name.txt"));
    for (int i = 0; i < 300; ++i) { // many changes within one tick of the file system's clock
        const QString name = QStringLiteral("Result%1.txt").arg(i);
        const QString request = QStringLiteral("C:\\BIG\\RESULT%1.TXT").arg(i);
        ASSERT_EQ(toHostPath(request), big + QStringLiteral("/RESULT%1.TXT").arg(i)) << i;
        if (i % 2 == 0) {
            dir.write(QStringLiteral("c/big/") + name, "x");
        } else {
            ASSERT_EQ(replaceFile(big + QLatin1Char('/') + name,
                                  [](OutputFile &out) { return out.write(QByteArray("y")); })
                          .error,
                      0);
        }
        ASSERT_EQ(toHostPath(request), big + QLatin1Char('/') + name) << i;
        if (i % 3 == 0) {
            ASSERT_TRUE(QFile::remove(big + QLatin1Char('/') + name));
            ASSERT_EQ(toHostPath(request), big + QStringLiteral("/RESULT%1.TXT").arg(i)) << i;
        }
    }
}

TEST_F(Drives, ANameRenamedByOthersIsMatchedUnderItsNewNameOnly)
{
    files({QStringLiteral("c/ren/First.txt")});
    const QString ren = c() + QStringLiteral("/ren");
    const auto move = [](const QString &from, const QString &to) {
        return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
    };
    EXPECT_EQ(toHostPath(QStringLiteral("C:\\REN\\FIRST.TXT")), ren + QStringLiteral("/First.txt"));
    ASSERT_TRUE(move(ren + QStringLiteral("/First.txt"), ren + QStringLiteral("/Second.txt")));
    EXPECT_EQ(toHostPath(QStringLiteral("C:\\REN\\FIRST.TXT")), ren + QStringLiteral("/FIRST.TXT"));
    EXPECT_EQ(toHostPath(QStringLiteral("C:\\REN\\SECOND.TXT")), ren + QStringLiteral("/Second.txt"));
    ASSERT_TRUE(move(ren + QStringLiteral("/Second.txt"), c() + QStringLiteral("/Away.txt")));
    EXPECT_EQ(toHostPath(QStringLiteral("C:\\REN\\SECOND.TXT")), ren + QStringLiteral("/SECOND.TXT"));
    ASSERT_TRUE(move(c() + QStringLiteral("/Away.txt"), ren + QStringLiteral("/Third.TXT")));
    EXPECT_EQ(toHostPath(QStringLiteral("C:\\REN\\third.txt")), ren + QStringLiteral("/Third.TXT"));
    // Another folder in its place: its own names only.
    ASSERT_TRUE(move(ren, c() + QStringLiteral("/ren-old")));
    files({QStringLiteral("c/ren/Fourth.txt")});
    EXPECT_EQ(toHostPath(QStringLiteral("C:\\REN\\FOURTH.TXT")), ren + QStringLiteral("/Fourth.txt"));
    EXPECT_EQ(toHostPath(QStringLiteral("C:\\REN\\THIRD.TXT")), ren + QStringLiteral("/THIRD.TXT"));
}

} // namespace

namespace {

// A FIFO without a writer and a device are no input files: refused at once, and a copy from one
// fails at its source.
TEST(InputFiles, OnlyARegularFileIsReadAndTheOpenNeverBlocks)
{
    TestDir dir;
    const QString fifo = dir.file(QStringLiteral("PIPE.TXT"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    for (const QString &path : {fifo, QStringLiteral("/dev/zero"), QStringLiteral("/dev/null")}) {
        InputFile input(path);
        EXPECT_FALSE(input.isOpen()) << path.toStdString();
        EXPECT_EQ(input.error(), InputFile::kNotRegularFile) << path.toStdString();
        const Replaced copied = copyReplacing(path, dir.file(QStringLiteral("COPY.TXT")));
        EXPECT_EQ(copied.step, ReplaceStep::Source) << path.toStdString();
        EXPECT_EQ(copied.error, InputFile::kNotRegularFile) << path.toStdString();
    }
    EXPECT_EQ(InputFile::describeError(InputFile::kNotRegularFile),
              QString::fromUtf8("Není to obyčejný soubor (roura, zařízení nebo soket)."));
    EXPECT_EQ(InputFile::describeError(ENOENT), QString::fromLocal8Bit(std::strerror(ENOENT)));
    InputFile folder(dir.path());
    EXPECT_EQ(folder.error(), EISDIR);
    const QString file = dir.write(QStringLiteral("A.TXT"), "abc");
    InputFile regular(file);
    ASSERT_TRUE(regular.isOpen());
    char buffer[8];
    EXPECT_EQ(regular.read(buffer, sizeof buffer), 3);
    EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral("COPY.TXT"))));
}

} // namespace
