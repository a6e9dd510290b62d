// Result and output files: whole-file replacement beside the target.
#include "inhouse/Exception.h"
#include "platform/environment.h"
#include "platform/hostfs.h"
#include "request/ResultFile.h"
#include "support/testdir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

// Masks with 07777 to keep the permission and special bits without the file type; EXPECT is used
// because ASSERT cannot return from a function that gives a value.
mode_t modeOf(const QString &path)
{
    struct stat st
    {
    };
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    return st.st_mode & 07777;
}

// ASSERT_EQ may only appear in a function returning void, which this is.
void setMode(const QString &path, mode_t mode)
{
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

// Runs Write with files limited to Bytes, so that a write stops part of the way through as on a
// full disk.
template <typename Write> void WithFileSizeLimit(rlim_t Bytes, Write write)
{
    // Going past RLIMIT_FSIZE raises SIGXFSZ, whose default action ends the process; ignored, the
    // write fails with an error instead.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    small.rlim_cur = Bytes;
    // Only the soft limit is lowered, so the limit can be raised back to old afterwards.
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    write();
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previousHandler);
}

QStringList entriesOf(const TestDir &dir)
{
    // Hidden is included so that a dot-named temporary left behind would show up in the listing.
    return QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

TEST(ResultFile, LinesAreWrittenInTheCodePageWithCrLfAfterEachAndNoByteOrderMark)
{
    // Code page 0 in the cases below means this environment's ANSI code page; 852 is named
    // explicitly.
    qputenv("TESSVAR_ANSI_CODEPAGE", "1250");
    platform::environment::load();
    const QStringList lines{QStringLiteral("RESULT=OK"), QStringLiteral("TEXT=Žluťoučký kůň")};
    // One empty line still gives its CRLF, while an empty list gives no bytes at all.
    const struct
    {
        QStringList lines;
        int codePage;
        QByteArray bytes;
    } cases[] = {
        {lines, 0, "RESULT=OK\r\nTEXT=\x8elu\x9dou\xe8k\xfd k\xf9\xf2\r\n"},
        {lines, 852, "RESULT=OK\r\nTEXT=\xa6lu\x9cou\x9fk\xec k\x85\xe5\r\n"},
        {{QString()}, 0, "\r\n"},
        {{}, 0, ""},
    };
    for (const auto &c : cases) {
        TestDir dir;
        WriteLinesFile(dir.file(QStringLiteral("VYSLEDEK.TXT")), c.lines, c.codePage);
        EXPECT_EQ(dir.read(QStringLiteral("VYSLEDEK.TXT")), c.bytes) << c.codePage;
        EXPECT_EQ(entriesOf(dir), QStringList{QStringLiteral("VYSLEDEK.TXT")}); // no temporary left
    }
    // Unsetting and reloading keeps the pinned code page from reaching later tests.
    qunsetenv("TESSVAR_ANSI_CODEPAGE");
    platform::environment::load();
}

// Shrinking 5000 bytes to 5 keeps mode 0640; a new file gets 0666 minus the umask, and 0666 & ~027
// = 0640.
TEST(ResultFile, ReplacingKeepsThePermissionsAndANewFileFollowsTheUmask)
{
    TestDir dir;
    const QString existing = dir.write(QStringLiteral("OLD.TXT"), QByteArray(5000, 'x'));
    setMode(existing, 0640);
    WriteBytesFile(existing, "short");
    EXPECT_EQ(dir.read(QStringLiteral("OLD.TXT")), "short");
    EXPECT_EQ(modeOf(existing), 0640u);

    // umask returns the old mask, which is restored so later tests create files as before.
    const mode_t previous = ::umask(027);
    WriteBytesFile(dir.file(QStringLiteral("NEW.TXT")), "new");
    ::umask(previous);
    EXPECT_EQ(modeOf(dir.file(QStringLiteral("NEW.TXT"))), 0640u);
}

// After 10 bytes have been read, the rest (65526 'o' bytes) still comes from the open file, so the
// new content must take over the name instead of overwriting that file.
TEST(ResultFile, AReaderOfTheOldFileNeverSeesAMixOfOldAndNew)
{
    TestDir dir;
    const QByteArray oldBytes(64 * 1024, 'o');
    const QString path = dir.write(QStringLiteral("OUT.TXT"), oldBytes);
    QFile reader(path);
    ASSERT_TRUE(reader.open(QIODevice::ReadOnly));
    ASSERT_EQ(reader.read(10), QByteArray(10, 'o'));
    WriteBytesFile(path, QByteArray(100, 'n'));
    EXPECT_EQ(reader.readAll(), oldBytes.mid(10)); // the open file is the old one, whole
    EXPECT_EQ(dir.read(QStringLiteral("OUT.TXT")), QByteArray(100, 'n'));
}

// Another user who can plant a link at a result's name in a shared folder must not get the
// file it points to replaced.
TEST(ResultFile, ALinkAtTheResultsNameIsReplacedNotFollowed)
{
    TestDir dir;
    const QString victim = dir.write(QStringLiteral("keep/victim.txt"), "precious");
    const QString result = dir.file(QStringLiteral("VYSLEDEK.TXT"));
    // Makes VYSLEDEK.TXT a symbolic link to the victim file.
    ASSERT_TRUE(QFile::link(victim, result));
    WriteLinesFile(result, {QStringLiteral("RESULT=OK")});
    EXPECT_FALSE(QFileInfo(result).isSymLink());
    EXPECT_EQ(dir.read(QStringLiteral("VYSLEDEK.TXT")), "RESULT=OK\r\n");
    EXPECT_EQ(dir.read(QStringLiteral("keep/victim.txt")), "precious");
}

// A read-only file, a folder and a missing parent folder each raise EFCreateError carrying the
// path and the system's reason text in the message format below.
TEST(ResultFile, FailuresRaiseWithTheNameAndReasonAndLeaveThePreviousFile)
{
    TestDir dir;
    const QString readOnly = dir.write(QStringLiteral("RO.TXT"), "previous\r\n");
    setMode(readOnly, 0444);
    dir.write(QStringLiteral("FOLDER/inside"), "x");
    const struct
    {
        QString path;
        const char *reason;
    } cases[] = {
        {readOnly, "Permission denied"},
        {dir.file(QStringLiteral("FOLDER")), "Is a directory"},
        {dir.file(QStringLiteral("MISSING/OUT.TXT")), "No such file or directory"},
    };
    for (const auto &c : cases) {
        try {
            WriteLinesFile(c.path, {QStringLiteral("RESULT=OK")});
            ADD_FAILURE() << "no exception for " << c.path.toStdString();
        } catch (const EFCreateError &e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Nelze vytvořit soubor \"%1\". %2")
                                       .arg(c.path, QString::fromLatin1(c.reason)));
        }
    }
    // The read-only file keeps its content and 0444 mode, and only the two original entries
    // remain, so no temporary is left.
    EXPECT_EQ(dir.read(QStringLiteral("RO.TXT")), "previous\r\n");
    EXPECT_EQ(modeOf(readOnly), 0444u);
    EXPECT_EQ(entriesOf(dir), (QStringList{QStringLiteral("FOLDER"), QStringLiteral("RO.TXT")}));
}

// The 4096-byte limit stops a 100000-byte write partway; the message must name DATA.TXT.
TEST(ResultFile, AWriteThatFailsHalfwayLeavesThePreviousFileWhole)
{
    TestDir dir;
    const QString path = dir.write(QStringLiteral("DATA.TXT"), "previous content\r\n");
    bool raised = false;
    WithFileSizeLimit(4096, [&] {
        try {
            WriteBytesFile(path, QByteArray(100000, 'n'));
        } catch (const EFCreateError &e) {
            raised = e.Message().contains(QStringLiteral("DATA.TXT"));
        }
    });
    EXPECT_TRUE(raised);
    EXPECT_EQ(dir.read(QStringLiteral("DATA.TXT")), "previous content\r\n");
    // The failed replacement leaves no temporary beside the file.
    EXPECT_EQ(entriesOf(dir), QStringList{QStringLiteral("DATA.TXT")});
}

// Lines written one at a time give the bytes the whole list gives, across many pieces; a piece
// that cannot be written raises with the file's name, and the previous file stays whole.
TEST(ResultFile, LinesWrittenOneAtATimeAreTheWholeListsBytes)
{
    qputenv("TESSVAR_ANSI_CODEPAGE", "1250");
    platform::environment::load();
    TestDir dir;
    QStringList lines;
    for (int i = 0; i < 20000; ++i)
        lines.append(QStringLiteral("%1 Žluťoučký kůň").arg(i) + QString(i % 50, QLatin1Char('x')));
    lines.append(QString());
    const QString path = dir.write(QStringLiteral("OUT.TXT"), "previous\r\n");
    const auto writeAll = [&] {
        // Whether the failure comes from TLinesWriter or from replaceFile's result, it must come
        // out as EFCreateError naming path, which is what the catch below checks.
        RaiseWhenNotWritten(path, platform::hostfs::replaceFile(path, [&](platform::hostfs::OutputFile &Out) {
                                TLinesWriter writer(Out, path);
                                for (const QString &line : lines)
                                    writer.Add(line);
                                // Finish follows the last Add, before the callback reports
                                // success.
                                writer.Finish();
                                return true;
                            }));
    };
    writeAll();
    // Streaming line by line must give exactly the bytes that EncodeLines gives for the whole
    // list.
    EXPECT_EQ(dir.read(QStringLiteral("OUT.TXT")), EncodeLines(lines));
    // More than 655360 bytes makes sure the output spans many pieces.
    ASSERT_GT(EncodeLines(lines).size(), 10 * 65536);

    // The first run replaced the file, so the previous content is written again before the failing
    // run.
    dir.write(QStringLiteral("OUT.TXT"), "previous\r\n");
    QString message;
    // 200000 bytes is below the output size asserted above, so the write fails partway.
    WithFileSizeLimit(200000, [&] {
        try {
            writeAll();
        } catch (const EFCreateError &e) {
            message = e.Message();
        }
    });
    EXPECT_TRUE(message.startsWith(QStringLiteral("Nelze vytvořit soubor \"%1\". ").arg(path)))
        << message.toStdString();
    EXPECT_EQ(dir.read(QStringLiteral("OUT.TXT")), "previous\r\n");
    EXPECT_EQ(entriesOf(dir), QStringList{QStringLiteral("OUT.TXT")});
    qunsetenv("TESSVAR_ANSI_CODEPAGE");
    platform::environment::load();
}

// CR, LF, VT, FF, TAB, U+0085, U+2028 and U+2029 each become one blank, with CRLF as a single
// break, so "\r\r\n\n" gives three blanks; other control characters, U+009B among them, are
// dropped, and "#CRLF#" stays as plain text.
TEST(OneLine, LineBreaksBecomeOneBlankAndOtherControlCharactersGo)
{
    const struct
    {
        QString outside;
        QString line;
    } cases[] = {
        {QStringLiteral("A\r\nFIK=FAKE"), QStringLiteral("A FIK=FAKE")},
        {QStringLiteral("a\rb\nc\vd\fe\tf"), QStringLiteral("a b c d e f")},
        {QStringLiteral("\r\r\n\n"), QStringLiteral("   ")},
        {QString::fromUtf16(u"x\u0085y\u2028z\u2029"), QStringLiteral("x y z ")},
        {QStringLiteral("n") + QChar(0) + QStringLiteral("u\al\x1B[2J") + QChar(0x7F) + QChar(0x9B) + u'l',
         QStringLiteral("nul[2Jl")},
        {QString::fromUtf16(u"P\u0159\u00EDli\u0161 \u017Elu\u0165ou\u010Dk\u00FD #CRLF#"),
         QString::fromUtf16(u"P\u0159\u00EDli\u0161 \u017Elu\u0165ou\u010Dk\u00FD #CRLF#")},
        {QString(), QString()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(OneLine(c.outside), c.line) << c.outside.toStdString();
}

} // namespace
