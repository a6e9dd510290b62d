// The built program end to end: requests dropped into a temporary work folder's request folder.
#include "support/RequestBytes.h"
#include "support/TessvarProcess.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Start of every error-list row for an unknown command. As the cases show, the command's name
// follows upper-cased, then a tab.
const QString Unknown = QString::fromUtf8("Neznámý parametr pro TESSVAR64.EXE: ");

// Fixture with one serving instance per test. TearDown quits it and checks that no message box
// appeared during the test.
class RequestHost : public ::testing::Test
{
protected:
    void SetUp() override
    {
        program_ = t_.startServing();
        // A fatal failure in SetUp skips the test body, but TearDown still runs and quits the
        // instance.
        ASSERT_EQ(program_->state(), QProcess::Running);
    }
    void TearDown() override
    {
        EXPECT_TRUE(t_.quit(program_));
        EXPECT_EQ(t_.lines(QStringLiteral("msgbox")), QStringList()) << "no message box expected";
    }

    TessvarProcess t_;
    QProcess *program_ = nullptr;
};

// One row of the parameter table. PrintTo makes test output name the row by its name instead of
// dumping the request bytes.
struct OpenCase
{
    const char *name;
    QByteArray request;
    const char *opened; // what the desktop is asked to open; {DIR}: the request folder, {CWD}: ours
    friend void PrintTo(const OpenCase &c, std::ostream *os) { *os << c.name; }
};

class ShellCommands : public RequestHost, public ::testing::WithParamInterface<OpenCase>
{
};

TEST_P(ShellCommands, OpenTheirTarget)
{
    const OpenCase &c = GetParam();
    // Copies the binary only so that an existing KNIHA.XLS is present for the case that needs one.
    QFile::copy(QStringLiteral(TESSVAR_BINARY), t_.request(QStringLiteral("KNIHA.XLS"))); // any existing file
    t_.put(QStringLiteral("R.PAR"), c.request);
    ASSERT_TRUE(t_.waitGone(QStringLiteral("R.PAR")));
    ASSERT_TRUE(t_.waitLines(QStringLiteral("opened"), 1));
    QString expected = QString::fromUtf8(c.opened);
    // The placeholders become the request folder or the current folder, each with a trailing '/'.
    expected.replace(QStringLiteral("{DIR}"), t_.requests() + QLatin1Char('/'));
    expected.replace(QStringLiteral("{CWD}"), QDir::currentPath() + QLatin1Char('/'));
    EXPECT_EQ(t_.lines(QStringLiteral("opened")), QStringList{expected}) << c.name;
    EXPECT_EQ(t_.lines(QStringLiteral("errors")), QStringList());
}

// The rows show these rules. The value is found by key or, failing that, by the line after
// COMMAND. Command and value may differ in case and carry blanks. A UTF-8 or UTF-16 mark of either
// byte order selects the decoding, and a lone '\r' also ends a line. Without a mark, the bytes are
// read in the 8-bit encoding the row expects. MAIL gains "mailto:". An existing bare EXCEL name is
// resolved in the request folder, while a missing one is passed on bare.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShellCommands,
    ::testing::Values(
        OpenCase{"www by key", "COMMAND=WWW\r\nWWW=http://127.0.0.1/a?b=1&c=2\r\n",
                 "http://127.0.0.1/a?b=1&c=2"},
        OpenCase{"www by position", "COMMAND=WWW\r\nhttp://127.0.0.1/b\r\n", "http://127.0.0.1/b"},
        OpenCase{"lower-case command with blanks", "command=  www \nwww= http://127.0.0.1/c \n",
                 "http://127.0.0.1/c"},
        OpenCase{"utf-8 mark",
                 "\xEF\xBB\xBF"
                 "COMMAND=WWW\r\nWWW=http://127.0.0.1/\xC5\xBE\r\n",
                 "http://127.0.0.1/ž"},
        OpenCase{"utf-16 mark",
                 Utf16WithMark(QString::fromUtf8("COMMAND=WWW\r\nWWW=http://127.0.0.1/ťž\r\n"), false),
                 "http://127.0.0.1/ťž"},
        OpenCase{"utf-16 big-endian mark",
                 Utf16WithMark(QString::fromUtf8("COMMAND=WWW\rhttp://127.0.0.1/č"), true),
                 "http://127.0.0.1/č"},
        OpenCase{"ansi without mark", "COMMAND=WWW\r\nWWW=http://127.0.0.1/\x9D\x9E\r\n",
                 "http://127.0.0.1/ťž"},
        OpenCase{"mail", "COMMAND=MAIL\r\nMAIL=ucetni@example.invalid\r\n", "mailto:ucetni@example.invalid"},
        OpenCase{"mail by position", "COMMAND=MAIL\r\nx@example.invalid", "mailto:x@example.invalid"},
        OpenCase{"excel: a bare existing name is taken in the request folder",
                 "COMMAND=EXCEL\r\nFILE=KNIHA.XLS\r\n", "{DIR}KNIHA.XLS"},
        OpenCase{"excel: a bare missing name stays bare (and is taken where we run)",
                 "COMMAND=EXCEL\r\nNENI.XLS\r\n", "{CWD}NENI.XLS"}));

TEST_F(RequestHost, UnknownAndBlankCommandsAreRowsOfTheErrorList)
{
    const struct
    {
        const char *file;
        QByteArray request;
        // The name is upper-cased ("nesmysl" gives "NESMYSL"). A blank command, a missing COMMAND
        // key, and a key with a blank before '=' all give an empty name. So the key is not
        // trimmed, unlike the value of "command=  www ".
        QString row;
    } cases[] = {
        {"U1.PAR", "COMMAND=nesmysl\r\n", Unknown + QStringLiteral("NESMYSL\t")},
        {"U2.PAR", "COMMAND=   \r\n", Unknown + QLatin1Char('\t')},
        {"U3.PAR", "FILE=X\r\n", Unknown + QLatin1Char('\t')},
        {"U4.PAR", "COMMAND =WWW\r\nWWW=http://127.0.0.1/\r\n", Unknown + QLatin1Char('\t')},
    };
    qsizetype rows = 0;
    for (const auto &c : cases) {
        const QString name = QString::fromLatin1(c.file);
        t_.put(name, c.request);
        ASSERT_TRUE(t_.waitGone(name));
        // The expected count rises by one per file, so each wait is for this file's own row, and
        // last() is that row.
        ASSERT_TRUE(t_.waitLines(QStringLiteral("errors"), ++rows));
        EXPECT_EQ(t_.lines(QStringLiteral("errors")).last(), c.row) << c.file;
    }
    EXPECT_EQ(t_.lines(QStringLiteral("opened")), QStringList());
}

TEST_F(RequestHost, SeveralFilesAtOnceAreAllExecuted)
{
    // Written outside and moved in together, so that one pass finds them all.
    const QString staging = t_.work() + QStringLiteral("/staging");
    QDir().mkpath(staging);
    for (const char *name : {"A", "B", "C"}) {
        QFile f(staging + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".PAR"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("COMMAND=") + name + "\r\n");
    }
    for (const char *name : {"A", "B", "C"}) {
        const QString file = QLatin1String(name) + QStringLiteral(".PAR");
        // The staging folder lies in the work folder and the request folder lies under it too, so
        // each file arrives whole, with no partly written state for a pass to see.
        ASSERT_TRUE(QFile::rename(staging + QLatin1Char('/') + file, t_.request(file)));
    }
    for (const char *name : {"A.PAR", "B.PAR", "C.PAR"})
        EXPECT_TRUE(t_.waitGone(QString::fromLatin1(name)));
    ASSERT_TRUE(t_.waitLines(QStringLiteral("errors"), 3));
    QStringList rows = t_.lines(QStringLiteral("errors"));
    // Sorted because the test does not fix the order in which one pass runs the three files.
    rows.sort();
    EXPECT_EQ(rows, (QStringList{Unknown + QStringLiteral("A\t"), Unknown + QStringLiteral("B\t"),
                                 Unknown + QStringLiteral("C\t")}));
}

TEST_F(RequestHost, AFileHeldByItsWriterWaitsForItsClose)
{
    QFile writer(t_.request(QStringLiteral("HELD.PAR")));
    ASSERT_TRUE(writer.open(QIODevice::WriteOnly));
    writer.write("COMMAND=DRZENY\r\n");
    ASSERT_TRUE(writer.flush());
    t_.sync(); // a pass that has seen the held file
    t_.sync();
    EXPECT_TRUE(QFileInfo::exists(writer.fileName())) << "a held request must not be deleted";
    EXPECT_EQ(t_.lines(QStringLiteral("errors")), QStringList()) << "nor executed";

    // Data added after the passes, then the close. The single row for DRZENY shows the file was
    // run once, only after the close.
    writer.write("X=1\r\n");
    writer.close();
    EXPECT_TRUE(t_.waitGone(QStringLiteral("HELD.PAR")));
    ASSERT_TRUE(t_.waitLines(QStringLiteral("errors"), 1));
    EXPECT_EQ(t_.lines(QStringLiteral("errors")), QStringList{Unknown + QStringLiteral("DRZENY\t")});
}

TEST_F(RequestHost, ReadOnlyAndEmptyRequestsAreDeletedUnread)
{
    t_.put(QStringLiteral("RO.PAR"), "COMMAND=JENCIST\r\n");
    // The same file made read-only before the program may take it: put it in place read-only.
    const QString staging = t_.work() + QStringLiteral("/RO2.tmp");
    QFile f(staging);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("COMMAND=JENCIST\r\n");
    f.close();
    // Made read-only before it is moved in, so the program never sees RO2.PAR writable.
    ASSERT_EQ(::chmod(QFile::encodeName(staging).constData(), 0444), 0);
    ASSERT_TRUE(QFile::rename(staging, t_.request(QStringLiteral("RO2.PAR"))));
    t_.put(QStringLiteral("EMPTY.PAR"), QByteArray());
    for (const char *name : {"RO2.PAR", "EMPTY.PAR"})
        EXPECT_TRUE(t_.waitGone(QString::fromLatin1(name))) << name;
    ASSERT_TRUE(t_.waitGone(QStringLiteral("RO.PAR")));
    // LAST.PAR is dropped only after the other three are gone. Its row therefore closes the list,
    // and exactly two rows prove RO2.PAR and EMPTY.PAR ran nothing.
    t_.put(QStringLiteral("LAST.PAR"), "COMMAND=POSLEDNI\r\n");
    ASSERT_TRUE(t_.waitLines(QStringLiteral("errors"), 2));
    // RO.PAR was writable and ran; the read-only and the empty request only disappeared.
    EXPECT_EQ(t_.lines(QStringLiteral("errors")),
              (QStringList{Unknown + QStringLiteral("JENCIST\t"), Unknown + QStringLiteral("POSLEDNI\t")}));
}

TEST_F(RequestHost, QuitAndStatistikaOnlyDisappear)
{
    // Both commands, in either case, are deleted without an error row. QUIT as a request does not
    // end the instance.
    for (const char *command : {"QUIT", "STATISTIKA", "quit"}) {
        t_.put(QStringLiteral("Q.PAR"), QByteArray("COMMAND=") + command + "\r\n");
        ASSERT_TRUE(t_.waitGone(QStringLiteral("Q.PAR"))) << command;
    }
    t_.sync();
    EXPECT_EQ(program_->state(), QProcess::Running);
    EXPECT_EQ(t_.lines(QStringLiteral("errors")), QStringList());
}

TEST_F(RequestHost, OtherFilesAndFoldersAreLeftAlone)
{
    QDir().mkpath(t_.request(QStringLiteral("DIR.PAR")));
    t_.put(QStringLiteral("X.TXT"), "COMMAND=NEBRAT\r\n");
    // One sync is enough for a pass to have seen them. The directory named DIR.PAR and the file
    // X.TXT are both left as they were.
    t_.sync();
    EXPECT_TRUE(QFileInfo(t_.request(QStringLiteral("DIR.PAR"))).isDir());
    EXPECT_TRUE(QFileInfo::exists(t_.request(QStringLiteral("X.TXT"))));
    EXPECT_EQ(t_.lines(QStringLiteral("errors")), QStringList());
}

// Whether the process has this file open.
bool HoldsOpen(qint64 pid, const QString &file)
{
    // Looks through the process's descriptor links under /proc and reports whether any points at
    // exactly this path, so the spelling must match what the kernel reports.
    const QString fds = QStringLiteral("/proc/%1/fd").arg(pid);
    const QStringList entries = QDir(fds).entryList(QDir::System | QDir::NoDotAndDotDot);
    for (const QString &fd : entries) {
        if (QFile::symLinkTarget(fds + QLatin1Char('/') + fd) == file)
            return true;
    }
    return false;
}

// A request written while a pass runs is taken by the pass that follows. The error-list log is a
// full pipe here, so the pass that reports the first request stays in that report until the
// test drains the pipe.
TEST(RequestHostPass, ARequestWrittenDuringAPassIsTakenAfterIt)
{
    TessvarProcess t;
    const QString fifo = t.log(QStringLiteral("rows"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // O_RDWR makes the open succeed without a separate reader, and the test holds both ends.
    // O_NONBLOCK lets the loop below fill the pipe until write fails.
    const int pipe = ::open(QFile::encodeName(fifo).constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(pipe, 0);
    // The filler is only newlines. The reader below skips empty rows, so the filler never counts
    // as a row.
    const QByteArray filler(4096, '\n');
    while (::write(pipe, filler.constData(), filler.size()) > 0) {
    }
    QProcess *p =
        t.start({QStringLiteral("-P") + t.work()}, {QStringLiteral("TESSVAR_ERRORLIST_LOG=") + fifo});
    t.waitUntilServing(p);

    t.put(QStringLiteral("FIRST.PAR"), "COMMAND=PRVNI\r\n");
    // Once the instance holds the fifo open, it is inside FIRST's report. SECOND is therefore
    // written during that pass.
    ASSERT_TRUE(TessvarProcess::waitFor([&] { return HoldsOpen(p->processId(), fifo); }));
    // The pass now waits in its report of FIRST.
    t.put(QStringLiteral("SECOND.PAR"), "COMMAND=DRUHY\r\n");
    QStringList rows;
    QByteArray row;
    const bool both = TessvarProcess::waitFor([&] {
        char buffer[8192];
        // Each read drains the pipe a little and unblocks the writer. Bytes are gathered up to
        // each newline, and std::exchange hands over the row and empties the buffer. The second
        // row can appear only after the blocked pass ends and a later pass takes SECOND.
        const ssize_t n = ::read(pipe, buffer, sizeof buffer);
        for (ssize_t i = 0; i < n; ++i) {
            if (buffer[i] != '\n')
                row.append(buffer[i]);
            else if (!row.isEmpty())
                rows << QString::fromUtf8(std::exchange(row, {}));
        }
        return rows.size() >= 2;
    });
    ::close(pipe);
    EXPECT_TRUE(both);
    EXPECT_EQ(rows, (QStringList{Unknown + QStringLiteral("PRVNI\t"), Unknown + QStringLiteral("DRUHY\t")}));
    EXPECT_TRUE(t.waitGone(QStringLiteral("SECOND.PAR")));
    EXPECT_TRUE(t.quit(p));
}

// A status value of the process, in kB.
qint64 statusKib(QProcess *p, const char *name)
{
    // Reads the named line of /proc/<pid>/status and returns its first number, or -1 if the file
    // or line is missing. Trace: "VmRSS:   5120 kB" loses "VmRSS:", is trimmed to "5120 kB", and
    // yields 5120.
    QFile status(QStringLiteral("/proc/%1/status").arg(p->processId()));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(QByteArray(QByteArray(name) + ':')))
            return line.mid(qsizetype(qstrlen(name)) + 1).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

TEST(RequestHostMemory, ABigRequestIsReadInOnePassAndItsMemoryGivenBack)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // Under a sanitizer the process's memory figures do not show the program's own use, so the
    // test cannot measure anything.
    GTEST_SKIP() << "a sanitizer's allocator and shadow memory say nothing of ours";
#endif
    TessvarProcess t;
    QProcess *p = t.startServing();
    // Syncs before measuring, so the baseline comes after the start-up work.
    t.sync();
    const qint64 before = statusKib(p, "VmRSS");
    ASSERT_GT(before, 0);
    QByteArray big = "COMMAND=STATISTIKA\r\n";
    const QByteArray line = "K=" + QByteArray(90, 'k') + "\r\n";
    // 96 << 20 is 100663296 bytes, which is 98304 kB. Each line is 94 bytes ("K=", 90 k's, CRLF).
    // The reserve prevents reallocations while appending.
    constexpr qsizetype Size = 96 << 20;
    big.reserve(Size + line.size());
    while (big.size() < Size)
        big += line;
    t.put(QStringLiteral("BIG.PAR"), big);
    // Frees the test's own copy. The limits below concern the instance's memory, measured through
    // its pid.
    big = QByteArray();
    ASSERT_TRUE(t.waitGone(QStringLiteral("BIG.PAR")));
    const qint64 sizeKib = Size / 1024;
    // About twice its size at the peak (its characters take two bytes each), nothing kept after.
    EXPECT_LE(statusKib(p, "VmHWM") - before, 3 * sizeKib);
    EXPECT_LE(statusKib(p, "VmRSS") - before, sizeKib / 4);
    EXPECT_EQ(t.lines(QStringLiteral("errors")), QStringList());
    EXPECT_TRUE(t.quit(p));
}

TEST(RequestHostStart, StaleRequestsAreDeletedAtStart)
{
    TessvarProcess t;
    QDir().mkpath(t.requests());
    QFile old(t.request(QStringLiteral("OLD.PAR")));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("COMMAND=STARY\r\n");
    old.close();
    QProcess *p = t.startServing();
    // Checked right after startServing returns, so the stale file was gone by then. The empty
    // error list after a sync shows OLD.PAR was deleted rather than run.
    EXPECT_FALSE(QFileInfo::exists(old.fileName()));
    t.sync();
    EXPECT_EQ(t.lines(QStringLiteral("errors")), QStringList());
    EXPECT_TRUE(t.quit(p));
}

} // namespace
