// The file commands through the built program: byte-exact outputs, messages and error rows, and
// no file lost when a copy, move or update fails on a full disk or in a folder without write
// permission.
#include "commandhost.h"
#include "support/skip.h"

#include <QStandardPaths>

#include <sys/stat.h>

namespace {

using Contents = std::initializer_list<std::pair<const char *, const char *>>;

// Adds the "{R}" expansion and a helper that fills the request folder.
class FileRequests : public CommandHost
{
protected:
    // "{R}" stands for the request folder with its separator.
    [[nodiscard]] QByteArray expand(const char *text) const
    {
        // Replaces every occurrence, so a list file naming two paths gets both expanded. For
        // example, "{R}IN.BIN" becomes the request folder path, a slash and IN.BIN, encoded as
        // UTF-8.
        return QByteArray(text).replace("{R}", (t_.requests() + QLatin1Char('/')).toUtf8());
    }
    // Writes each file into the request folder, with "{R}" in its contents expanded first.
    void place(Contents files) const
    {
        for (const auto &[name, content] : files)
            writeFile(req(QString::fromUtf8(name)), expand(content));
    }
};

// Starts the program for each test. The checks require that no case leaves a message box line or
// an error row.
class FileOutputs : public FileRequests
{
protected:
    void SetUp() override { serve(); }
    void TearDown() override
    {
        // The logs are read only after CommandHost::TearDown has run.
        CommandHost::TearDown();
        EXPECT_EQ(t_.lines(QStringLiteral("msgbox")), QStringList());
        EXPECT_EQ(t_.lines(QStringLiteral("errors")), QStringList());
    }
};

struct OutputCase
{
    const char *what;
    Contents files;
    // Made read-only with owner read permission alone.
    const char *readOnly; // a file of the request folder made read-only first, or nullptr
    const char *request;
    Contents after;                           // files of the request folder and what they hold
    std::initializer_list<const char *> gone; // files of the request folder that must be gone
};

// Covers both request styles: CR LF or bare LF line ends, upper- or lower-case keys
// ("command=md5"), and values given by key or by position.
const OutputCase kOutputs[] = {
    {"MD5 by position",
     {{"IN.BIN", "abc"}},
     nullptr,
     "COMMAND=MD5\r\n{R}IN.BIN\r\n{R}MD5.TXT\r\n",
     {{"MD5.TXT", "900150983CD24FB0D6963F7D28E17F72\r\n"}},
     {}},
    {"MD5 of an empty file over a read-only result",
     {{"EMPTY.BIN", ""}, {"MD5.TXT", "old"}},
     "MD5.TXT",
     "command=md5\nFILE={R}EMPTY.BIN\nRESULT={R}MD5.TXT\n",
     {{"MD5.TXT", "D41D8CD98F00B204E9800998ECF8427E\r\n"}},
     {}},
    {"FILETOBASE",
     {{"IN.BIN", "foobar"}},
     nullptr,
     "COMMAND=FILETOBASE\r\nSOURCEFILE={R}IN.BIN\r\nTARGETFILE={R}OUT.B64\r\n",
     {{"OUT.B64", "Zm9vYmFy"}},
     {}},
    {"FILETOBASE of an empty file",
     {{"IN.BIN", ""}, {"OUT.B64", "old"}},
     nullptr,
     "COMMAND=FILETOBASE\r\nSOURCEFILE={R}IN.BIN\r\nTARGETFILE={R}OUT.B64\r\n",
     {{"OUT.B64", ""}},
     {}},
    {"CONVUTFTO1250 with bare names and a byte-order mark",
     {{"IN.TXT", "\xEF\xBB\xBF\xC4\x8C"
                 "esk\xC3\xBD\nt\xC3\xA9ma"}},
     nullptr,
     "COMMAND=CONVUTFTO1250\r\nIN.TXT\r\nOUT.TXT\r\n",
     {{"OUT.TXT", "\xC8"
                  "esk\xFD\r\nt\xE9ma\r\n"}},
     {}},
    {"RENAMEFILE with bare names",
     {{"A.TXT", "a"}, {"B.TXT", "b"}},
     nullptr,
     "COMMAND=RENAMEFILE\r\nFROM=A.TXT\r\nTO=B.TXT\r\n",
     {{"B.TXT", "a"}},
     {"A.TXT"}},
    {"RENAMEFILE with a bare list file",
     {{"L.TXT", "{R}A.TXT\r\n{R}C.TXT\r\n"}, {"A.TXT", "a"}},
     nullptr,
     "COMMAND=RENAMEFILE\r\nL.TXT\r\n",
     {{"C.TXT", "a"}},
     {"A.TXT", "L.TXT"}},
    {"FILECOPY over a read-only target",
     {{"A.TXT", "new"}, {"B.TXT", "old"}},
     "B.TXT",
     "COMMAND=FILECOPY\r\nA.TXT\r\nB.TXT\r\n",
     {{"A.TXT", "new"}, {"B.TXT", "new"}},
     {}},
};

TEST_F(FileOutputs, AreWrittenByteExact)
{
    // Gives each case a request file of its own: R1.PAR, R2.PAR and so on.
    int n = 0;
    for (const OutputCase &c : kOutputs) {
        SCOPED_TRACE(c.what);
        place(c.files);
        if (c.readOnly)
            QFile::setPermissions(req(QString::fromUtf8(c.readOnly)), QFileDevice::ReadOwner);
        // The request text is expanded, so its "{R}" paths point into the request folder.
        run(QStringLiteral("R%1.PAR").arg(++n), expand(c.request));
        for (const auto &[name, content] : c.after)
            EXPECT_EQ(bytesOf(req(QString::fromUtf8(name))), QByteArray(content)) << name;
        for (const char *name : c.gone)
            EXPECT_FALSE(QFileInfo::exists(req(QString::fromUtf8(name)))) << name;
        // Removes the checked outputs, so a later case cannot pass on a file an earlier case
        // wrote.
        for (const auto &[name, content] : c.after)
            QFile::remove(req(QString::fromUtf8(name)));
    }
}

// No checks in TearDown, because this test expects messages and error rows.
class FileMessages : public FileRequests
{
protected:
    void SetUp() override { serve(); }
};

TEST_F(FileMessages, MissingSourcesAreReportedAsTheCommandsReportThem)
{
    // The previous result must survive the failing MD5 request.
    writeFile(req(QStringLiteral("MD5.TXT")), "old");
    // Reported with a box.
    run(QStringLiteral("A.PAR"), "COMMAND=FILECOPY\r\nFROM=X.TXT\r\nTO=Y.TXT\r\n");
    // The same request with IGNORENOERROR=NE must stay silent.
    run(QStringLiteral("B.PAR"), "COMMAND=FILECOPY\r\nFROM=X.TXT\r\nTO=Y.TXT\r\nIGNORENOERROR=NE\r\n");
    run(QStringLiteral("C.PAR"),
        expand("COMMAND=FILETOBASE\r\nSOURCEFILE={R}X.BIN\r\nTARGETFILE={R}Y.B64\r\n"));
    // Fails by raising, which shows up as an error row rather than a box.
    run(QStringLiteral("D.PAR"), expand("COMMAND=MD5\r\nFILE={R}X.BIN\r\nRESULT={R}MD5.TXT\r\n"));
    // Exactly two box lines, in the order of the requests: one from the unsilenced FILECOPY and
    // one from FILETOBASE.
    EXPECT_EQ(t_.lines(QStringLiteral("msgbox")),
              (QStringList{QStringLiteral("TESSVAR\t0\tFileCopy - neexistuje soubor X.TXT"),
                           QStringLiteral("TESSVAR\t16\tSoubor [") + req(QStringLiteral("X.BIN")) +
                               QStringLiteral("] pro převod do filebase neexistuje.")}));
    const QStringList errors = t_.lines(QStringLiteral("errors"));
    // Only the MD5 request yields an error row. Just its start is compared.
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].startsWith(QStringLiteral("Chyba ve funkci MD5 "))) << errors[0].toStdString();
    EXPECT_EQ(bytesOf(req(QStringLiteral("MD5.TXT"))), QByteArray("old"));
    EXPECT_FALSE(QFileInfo::exists(req(QStringLiteral("Y.B64"))));
}

// ---- Failures midway ----------------------------------------------------------------------

// The names of a folder, hidden ones included: a temporary file left behind shows.
QStringList Names(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// The RAM disk holds a 3 MiB update file, so that any further 3 MiB file finds it full.
class FullDisk : public RamDiskHost<FileRequests>
{
};

// Copy, move and update on a full disk must each fail without touching the old files.
TEST_F(FullDisk, CopyMoveAndUpdateKeepTheOldFiles)
{
    // 3 MiB, the same size as NOVY.EXE, so writing it again does not fit.
    const QByteArray big(3 << 20, 'n');
    writeFile(inside() + QStringLiteral("/NOVY.EXE"), big);
    writeFile(inside() + QStringLiteral("/B.TXT"), "old");
    writeFile(inside() + QStringLiteral("/Z50.EXE"), "old50");
    writeFile(req(QStringLiteral("A.TXT")), big);

    // Copying the 3 MiB A.TXT onto B.TXT on the full disk fails.
    run(QStringLiteral("1.PAR"), "COMMAND=FILECOPY\r\nFROM=" + req(QStringLiteral("A.TXT")).toUtf8() +
                                     "\r\nTO=" + full_.toUtf8() + "/B.TXT\r\n");
    // Moving A.TXT onto B.TXT must fail as well and must keep A.TXT.
    run(QStringLiteral("2.PAR"), "COMMAND=RENAMEFILE\r\nFROM=" + req(QStringLiteral("A.TXT")).toUtf8() +
                                     "\r\nTO=" + full_.toUtf8() + "/B.TXT\r\n");
    run(QStringLiteral("3.PAR"), "COMMAND=UPDATEEXE\r\nFILE=" + full_.toUtf8() + "/NOVY.EXE\r\n");

    // Exactly the three files written at the start: no temporary file or partial copy remains.
    EXPECT_EQ(Names(inside()),
              (QStringList{QStringLiteral("B.TXT"), QStringLiteral("NOVY.EXE"), QStringLiteral("Z50.EXE")}));
    EXPECT_EQ(bytesOf(inside() + QStringLiteral("/B.TXT")), QByteArray("old"));
    EXPECT_EQ(bytesOf(inside() + QStringLiteral("/Z50.EXE")), QByteArray("old50"));
    EXPECT_TRUE(bytesOf(inside() + QStringLiteral("/NOVY.EXE")) == big);
    EXPECT_TRUE(bytesOf(req(QStringLiteral("A.TXT"))) == big);
    // Only FILECOPY shows a box; the failed move and update add no line here.
    EXPECT_EQ(t_.lines(QStringLiteral("msgbox")),
              QStringList{QStringLiteral("TESSVAR\t0\tNelze překopírovat soubor ") +
                          req(QStringLiteral("A.TXT")) + QStringLiteral(" do ") + full_ +
                          QStringLiteral("/B.TXT")});
}

// The program runs as an ordinary user ("nobody" when the test runs as root); the folder
// "chraneno" and its files belong to another user and are not writable for the program.
class NoWritePermission : public FileRequests
{
protected:
    // The files are written before the folder is locked. A non-root user cannot write into a
    // folder with mode 0555. Root ignores mode bits, so in that case the program runs as user
    // 65534 instead.
    void SetUp() override
    {
        writeFile(protected_ + QStringLiteral("/B.TXT"), "old");
        writeFile(protected_ + QStringLiteral("/Z50.EXE"), "old50");
        writeFile(protected_ + QStringLiteral("/NOVY.EXE"), "new");
        writeFile(req(QStringLiteral("A.TXT")), "a");
        if (::geteuid() != 0) {
            ::chmod(QFile::encodeName(protected_).constData(), 0555);
            serve();
            return;
        }
        // Without setpriv there is no way to drop to another user, so the test is skipped.
        if (QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
            TESSVAR_SKIP_FOR_MISSING("needs setpriv to run the program as another user");
        // Everything but the protected folder is the program's.
        const QString root = QFileInfo(t_.work()).absolutePath();
        // Hands every other folder the program writes in, and the source A.TXT, to user 65534.
        // protected_ stays with the test's user.
        for (const QString &path :
             {root, t_.work(), t_.requests(), t_.runtime(), req(QStringLiteral("A.TXT"))})
            ASSERT_EQ(::chown(QFile::encodeName(path).constData(), kNobody, kNobody), 0);
        ::chmod(QFile::encodeName(root).constData(), 0755);
        // Prefixes the program's command line, so it runs with uid and gid 65534 and no
        // supplementary groups.
        serveThrough({QStringLiteral("setpriv"), QStringLiteral("--reuid=65534"),
                      QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups"),
                      QStringLiteral("--")});
    }
    // Gives the folder back its write permission, so it can be removed afterwards.
    void TearDown() override
    {
        FileRequests::TearDown();
        ::chmod(QFile::encodeName(protected_).constData(), 0755);
    }
    // A request the program can open for writing (it is deleted after its execution).
    void runAsTheProgram(const QString &name, const QByteArray &request)
    {
        // The request is written outside the request folder and made writable for every user, so
        // the program running as another user can delete it after execution.
        const QString temp = QFileInfo(t_.work()).absolutePath() + QLatin1Char('/') + name;
        writeFile(temp, request);
        ::chmod(QFile::encodeName(temp).constData(), 0666);
        // A rename into the request folder, so the program never sees a half-written request.
        ASSERT_TRUE(QFile::rename(temp, req(name)));
        // Waits until the program has consumed the request before the next one is placed.
        ASSERT_TRUE(t_.waitGone(name));
    }

    // Must match the --reuid and --regid values given to setpriv.
    static constexpr uid_t kNobody = 65534;
    // The folder the program may read but not write.
    const QString protected_ = t_.work() + QStringLiteral("/chraneno");
};

// The same three operations as on the full disk, this time failing for lack of permission.
TEST_F(NoWritePermission, CopyMoveAndUpdateKeepTheOldFiles)
{
    const QString from = req(QStringLiteral("A.TXT"));
    const QString to = protected_ + QStringLiteral("/B.TXT");
    runAsTheProgram(QStringLiteral("1.PAR"),
                    "COMMAND=FILECOPY\r\nFROM=" + from.toUtf8() + "\r\nTO=" + to.toUtf8() + "\r\n");
    runAsTheProgram(QStringLiteral("2.PAR"),
                    "COMMAND=RENAMEFILE\r\nFROM=" + from.toUtf8() + "\r\nTO=" + to.toUtf8() + "\r\n");
    runAsTheProgram(QStringLiteral("3.PAR"),
                    "COMMAND=UPDATEEXE\r\nFILE=" + protected_.toUtf8() + "/NOVY.EXE\r\n");

    EXPECT_EQ(Names(protected_),
              (QStringList{QStringLiteral("B.TXT"), QStringLiteral("NOVY.EXE"), QStringLiteral("Z50.EXE")}));
    EXPECT_EQ(bytesOf(to), QByteArray("old"));
    EXPECT_EQ(bytesOf(protected_ + QStringLiteral("/Z50.EXE")), QByteArray("old50"));
    EXPECT_EQ(bytesOf(protected_ + QStringLiteral("/NOVY.EXE")), QByteArray("new"));
    EXPECT_EQ(bytesOf(from), QByteArray("a"));
    // FILECOPY adds two lines, one when the target cannot be removed and one when the copy fails.
    // RENAMEFILE adds one line and UPDATEEXE none.
    EXPECT_EQ(t_.lines(QStringLiteral("msgbox")),
              (QStringList{QStringLiteral("TESSVAR\t0\tNelze odstranit cílový soubor před kopírováním ") +
                               from + QStringLiteral(" do ") + to,
                           QStringLiteral("TESSVAR\t0\tNelze překopírovat soubor ") + from +
                               QStringLiteral(" do ") + to,
                           QStringLiteral("TESSVAR\t0\tNelze odstranit cílový soubor před přejmenováním ") +
                               from + QStringLiteral(" na ") + to}));
}

} // namespace
