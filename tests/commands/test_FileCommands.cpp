// Rename, copy, UTF-8 to 1250, Base64 and MD5 of files, called as the dispatcher calls them.
#include "commands/FileCommands.h"
#include "commandtest.h"
#include "inhouse/Exception.h"
#include "platform/hostfs.h"
#include "support/randombytes.h"
#include "support/specialfiles.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <thread>

#include <unistd.h>

namespace {

// Adds no member to CommandTest; each test below uses the fixture only through what CommandTest
// provides.
class FileCommands : public CommandTest
{
};

// ---- RENAMEFILE ---------------------------------------------------------------------------

struct RenameCase
{
    // Label passed to SCOPED_TRACE, so a failing expectation names its case.
    const char *what;
    // Files and their contents written into the case folder by put before the call.
    FileList before;
    const char *readOnly; // a file made read-only first, or nullptr
    // Passed through expand before the call. With an empty "to", the call reads this file as a
    // list whose lines name the source and the target.
    const char *from;
    const char *to;
    // The whole tree expected after the call. A folder appears as its name with a trailing slash
    // and empty contents, beside the files it holds.
    FileList after;
};

// Each case runs in a folder of its own. For example, in "list file names both files", L.TXT holds
// the lines "@/A.TXT" and "@/C.TXT", so A.TXT is moved to C.TXT and L.TXT is gone. A list file
// with one line names no target, so only the list file goes and A.TXT stays.
const RenameCase kRenames[] = {
    {"moves over an existing target",
     {{"A.TXT", "new"}, {"B.TXT", "old"}},
     nullptr,
     "@/A.TXT",
     "@/B.TXT",
     {{"B.TXT", "new"}}},
    {"moves over a read-only target",
     {{"A.TXT", "new"}, {"B.TXT", "old"}},
     "B.TXT",
     "@/A.TXT",
     "@/B.TXT",
     {{"B.TXT", "new"}}},
    {"moves into another folder",
     {{"A.TXT", "a"}, {"SUB/.keep", ""}},
     nullptr,
     "@/A.TXT",
     "@/SUB/C.TXT",
     {{"SUB/", ""}, {"SUB/.keep", ""}, {"SUB/C.TXT", "a"}}},
    {"same name does nothing", {{"A.TXT", "a"}}, nullptr, "@/A.TXT", "@/A.TXT", {{"A.TXT", "a"}}},
    {"other letter case renames the file", {{"A.TXT", "a"}}, nullptr, "@/A.TXT", "@/a.txt", {{"a.txt", "a"}}},
    {"other letter case of a bare name in the request folder",
     {{"Faktura.TXT", "f"}},
     nullptr,
     "@/FAKTURA.TXT",
     "@/FAKTURA.txt",
     {{"FAKTURA.txt", "f"}}},
    {"missing source leaves the target",
     {{"B.TXT", "old"}},
     nullptr,
     "@/A.TXT",
     "@/B.TXT",
     {{"B.TXT", "old"}}},
    {"a folder as target stays",
     {{"A.TXT", "a"}, {"D/x", "x"}},
     nullptr,
     "@/A.TXT",
     "@/D",
     {{"A.TXT", "a"}, {"D/", ""}, {"D/x", "x"}}},
    {"list file names both files",
     {{"L.TXT", "@/A.TXT\r\n@/C.TXT\r\n"}, {"A.TXT", "a"}},
     nullptr,
     "@/L.TXT",
     "",
     {{"C.TXT", "a"}}},
    {"list file with one line is only deleted",
     {{"L.TXT", "@/A.TXT\n"}, {"A.TXT", "a"}},
     nullptr,
     "@/L.TXT",
     "",
     {{"A.TXT", "a"}}},
    {"list file in UTF-8 with its mark",
     {{"L.TXT", "\xEF\xBB\xBF@/Účet.TXT\n@/Ú2.TXT"}, {"Účet.TXT", "u"}},
     nullptr,
     "@/L.TXT",
     "",
     {{"Ú2.TXT", "u"}}},
    {"empty source name does nothing", {{"B.TXT", "b"}}, nullptr, "", "@/B.TXT", {{"B.TXT", "b"}}},
};

TEST_F(FileCommands, RenameFile)
{
    // Counts the cases from 1, so each case gets a separate folder and no file left by one case is
    // seen by the next.
    int i = 0;
    for (const RenameCase &c : kRenames) {
        SCOPED_TRACE(c.what);
        useCaseFolder(++i);
        put(c.before);
        // Runs after put, because the file to protect must exist first.
        if (c.readOnly)
            makeReadOnly(expand("@/") + QString::fromUtf8(c.readOnly));
        // The call returns nothing the test checks; the outcome is judged only by the tree.
        MyRenameFile(expand(c.from), expand(c.to));
        EXPECT_EQ(tree(), expected(c.after));
    }
    // Checked once after all cases: none of them, not even a missing source or a folder as target,
    // may show a message box.
    EXPECT_TRUE(boxes_.isEmpty());
    // Nothing may be shown through the other recorded channel either.
    EXPECT_EQ(seen().shown, 0);
}

// A FIFO, a socket or a device node named as RENAMEFILE's list file, its source or target, or
// FILECOPY's target, stays as it is: it is neither read, deleted, replaced nor moved away.
TEST_F(FileCommands, AFifoASocketOrADeviceIsNeitherDeletedReplacedNorMoved)
{
    // Makes every kind of special node it can under root_. The same four calls then run against
    // each node in turn.
    const std::vector<specialfiles::Special> specials = specialfiles::makeAll(root_, QStringLiteral("NODE"));
    ASSERT_GE(specials.size(), 2u) << "a FIFO and a socket at least";
    put({{"A.TXT", "a"}});
    for (const specialfiles::Special &special : specials) {
        SCOPED_TRACE(special.kind.toStdString());
        // An empty target makes the node the list file.
        MyRenameFile(special.path, QString()); // as a list file
        // The node as the target of a move.
        MyRenameFile(path("A.TXT"), special.path);
        // The node as the source of a move to B.TXT.
        MyRenameFile(special.path, path("B.TXT"));
        // Copying onto the node must report failure rather than replace it.
        EXPECT_FALSE(
            FileCopy(request({QStringLiteral("FROM=") + path("A.TXT"), QStringLiteral("TO=") + special.path}),
                     requestDir()));
        // Checked after all four calls, so a node replaced by any one of them shows up as a
        // different kind.
        EXPECT_EQ(specialfiles::kindOf(special.path), special.kind);
        // The source of the move onto the node is still in place with its contents.
        EXPECT_EQ(read("A.TXT"), QByteArray("a"));
        EXPECT_FALSE(exists("B.TXT"));
    }
}

// ---- FILECOPY -----------------------------------------------------------------------------

struct CopyCase
{
    // Label for SCOPED_TRACE.
    const char *what;
    FileList before;
    const char *readOnly;
    // Request lines after whatever request({}) supplies. Each line is passed through expand, and
    // lines without a key are taken by position.
    std::initializer_list<const char *> request;
    // Value FileCopy must return.
    bool result;
    FileList after;
    // The text is passed through expand, so "@/" in a message names the case folder.
    const char *box; // nullptr: none
};

// Keys FROM and TO, or the first two lines by position. A missing source is reported in a box
// unless IGNORENOERROR is given: by key with "NE", or as the third line with "0". The result is
// false either way.
const CopyCase kCopies[] = {
    {"copies to a new name",
     {{"A.TXT", "a"}},
     nullptr,
     {"FROM=@/A.TXT", "TO=@/B.TXT"},
     true,
     {{"A.TXT", "a"}, {"B.TXT", "a"}},
     nullptr},
    {"replaces a read-only target",
     {{"A.TXT", "new"}, {"B.TXT", "old"}},
     "B.TXT",
     {"FROM=@/A.TXT", "TO=@/B.TXT"},
     true,
     {{"A.TXT", "new"}, {"B.TXT", "new"}},
     nullptr},
    {"bare names by position in the request folder",
     {{"A.TXT", "a"}, {"B.TXT", "b"}},
     nullptr,
     {"A.TXT", "B.TXT"},
     true,
     {{"A.TXT", "a"}, {"B.TXT", "a"}},
     nullptr},
    {"copy onto itself keeps the file",
     {{"A.TXT", "a"}},
     nullptr,
     {"FROM=@/A.TXT", "TO=@/A.TXT"},
     true,
     {{"A.TXT", "a"}},
     nullptr},
    {"missing source is reported",
     {{"B.TXT", "b"}},
     nullptr,
     {"FROM=X.TXT", "TO=@/B.TXT"},
     false,
     {{"B.TXT", "b"}},
     "FileCopy - neexistuje soubor X.TXT"},
    {"missing source with a negative word set is silent",
     {},
     nullptr,
     {"FROM=@/X.TXT", "TO=@/B.TXT", "IGNORENOERROR=NE"},
     false,
     {},
     nullptr},
    {"missing source with IGNORENOERROR by position",
     {},
     nullptr,
     {"@/X.TXT", "@/B.TXT", "0"},
     false,
     {},
     nullptr},
};

// Runs each copy case in its own folder and compares the result, the tree and the boxes.
TEST_F(FileCommands, FileCopy)
{
    int i = 0;
    for (const CopyCase &c : kCopies) {
        SCOPED_TRACE(c.what);
        useCaseFolder(++i);
        put(c.before);
        if (c.readOnly)
            makeReadOnly(expand("@/") + QString::fromUtf8(c.readOnly));
        // Starts from the request list request gives for no lines, then appends the expanded case
        // lines to it.
        TStringList list = request({});
        for (const char *line : c.request)
            list.Add(expand(line));
        // Called the way the dispatcher calls it: with the request list and the request folder,
        // against which bare names resolve.
        EXPECT_EQ(FileCopy(list, requestDir()), c.result);
        EXPECT_EQ(tree(), expected(c.after));
        // Each case must leave exactly its one expected box, or none at all.
        EXPECT_EQ(boxes_, c.box ? QList<Box>{box(expand(c.box))} : QList<Box>{});
    }
    EXPECT_EQ(seen().shown, 0);
}

// A source three times the allowed file size makes the copy fail partway. The old target must keep
// "old", no partial or temporary file may remain, and exactly one box reports the failure.
TEST_F(FileCommands, FileCopyThatRunsOutOfSpaceKeepsTheOldTarget)
{
    // 3 << 20 is 3145728 bytes, while the limit below is 1 << 20, which is 1048576.
    QByteArray big(3 << 20, 'x');
    write("A.TXT", big);
    write("B.TXT", "old");
    bool copied = true;
    {
        // Scoped to the inner block, so only the copy runs under the limit.
        const FileSizeLimit limit(1 << 20);
        copied = FileCopy(request({QStringLiteral("A.TXT"), QStringLiteral("B.TXT")}), requestDir());
    }
    EXPECT_FALSE(copied);
    EXPECT_EQ(read("B.TXT"), QByteArray("old"));
    // Only the two original names, so no temporary file was left behind.
    EXPECT_EQ(entries(), (QStringList{QStringLiteral("A.TXT"), QStringLiteral("B.TXT")}));
    EXPECT_EQ(boxes_, QList<Box>{box(QStringLiteral("Nelze překopírovat soubor ") + path("A.TXT") +
                                     QStringLiteral(" do ") + path("B.TXT"))});
}

// A bare target name that does not exist in the request folder resolves against the process's
// current folder.
TEST_F(FileCommands, FileCopyTakesABareTargetMissingInTheRequestFolderInTheCurrentFolder)
{
    TestDir current;
    const QString previous = QDir::currentPath();
    // Switches to a fresh empty folder, so the only way NEW.TXT can appear there is through this
    // copy.
    ASSERT_TRUE(QDir::setCurrent(current.path()));
    write("A.TXT", "a");
    const bool copied =
        FileCopy(request({QStringLiteral("FROM=A.TXT"), QStringLiteral("TO=NEW.TXT")}), requestDir());
    // Restored before the checks, so later tests run in the previous folder.
    QDir::setCurrent(previous);
    EXPECT_TRUE(copied);
    EXPECT_EQ(current.read(QStringLiteral("NEW.TXT")), QByteArray("a"));
    // The request folder must not get the new file as well.
    EXPECT_FALSE(exists("NEW.TXT"));
}

// ---- CONVUTFTO1250 ------------------------------------------------------------------------

TEST_F(FileCommands, ConvUtfTo1250WritesCodePage1250LinesWithCrLf)
{
    // Pairs of UTF-8 input and the expected code page 1250 output. In the first pair, the
    // byte-order mark that starts the input is absent from the output. In the line-end pairs,
    // "a\rb\nc\r\nd" turns CR, LF and CR LF each into CR LF and gives the last line an end of its
    // own. "\n\n" yields two CR LF, and an empty input yields an empty output.
    const struct
    {
        QByteArray utf8;
        QByteArray cp1250;
    } cases[] = {
        {"\xEF\xBB\xBFP\xC5\x99\xC3\xADli\xC5\xA1 \xC5\xBElu\xC5\xA5ou\xC4\x8Dk\xC3\xBD k\xC5\xAF\xC5\x88\n",
         "P\xF8\xEDli\x9A \x9Elu\x9Dou\xE8k\xFD k\xF9\xF2\r\n"},
        {"\xE2\x82\xAC \xD0\xB6", "\x80 ?\r\n"},
        {"a\rb\nc\r\nd", "a\r\nb\r\nc\r\nd\r\n"},
        {"\n\n", "\r\n\r\n"},
        {"", ""},
    };
    // Every case rewrites IN.TXT and writes over the OUT.TXT of the case before.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.utf8.toStdString());
        write("IN.TXT", c.utf8);
        EXPECT_TRUE(ConvFileUtfTo1250(request({QStringLiteral("FROM=IN.TXT"), QStringLiteral("TO=OUT.TXT")}),
                                      requestDir()));
        EXPECT_EQ(read("OUT.TXT"), c.cp1250);
    }
}

// The file is read a piece at a time: a character or a CR LF that the end of a piece cuts in
// two, and a mark that is no mark after the start, convert as in a short file.
TEST_F(FileCommands, ConvUtfTo1250OfALargeFileReadsAsOneText)
{
    // 1 << 20 is 1048576. With pad being 1048575 bytes, the first byte after it is the last byte
    // of the first piece. So the two-byte "ř" in the first case is split: one byte in each piece.
    // In the third case, a pad one byte shorter puts the first two of the three bytes of "€" in
    // the first piece.
    constexpr qsizetype kPiece = 1 << 20;
    const QByteArray pad(kPiece - 1, 'x');
    const struct
    {
        QByteArray utf8;
        QByteArray cp1250;
    } cases[] = {
        {pad + "\xC5\x99z", pad + "\xF8z\r\n"}, // "ř" cut after its first byte
        {pad + "\r\nz", pad + "\r\nz\r\n"},     // CR LF cut in two
        {pad.left(kPiece - 2) + "\xE2\x82\xAC", pad.left(kPiece - 2) + "\x80\r\n"}, // "€" at the end
        {pad + "\xC5", pad + "?\r\n"},           // a sequence the file cuts short
        {pad + "\xEF\xBB\xBFz", pad + "?z\r\n"}, // a mark inside the text is a character
    };
    for (const auto &c : cases) {
        write("BIG.TXT", c.utf8);
        ASSERT_TRUE(ConvFileUtfTo1250(request({QStringLiteral("FROM=BIG.TXT"), QStringLiteral("TO=OUT.TXT")}),
                                      requestDir()));
        const QByteArray out = read("OUT.TXT");
        // Size and the last eight bytes as hex are checked first, so a failure prints something
        // readable. The full comparison goes through EXPECT_TRUE, so a mismatch does not print
        // megabytes of output.
        EXPECT_EQ(out.size(), c.cp1250.size());
        EXPECT_EQ(out.right(8).toHex(), c.cp1250.right(8).toHex());
        EXPECT_TRUE(out == c.cp1250);
    }
}

// A missing source file, named by position, and a request with no FROM at all must both return
// false and create no OUT.TXT.
TEST_F(FileCommands, ConvUtfTo1250WithoutItsSourceWritesNothing)
{
    EXPECT_FALSE(
        ConvFileUtfTo1250(request({QStringLiteral("IN.TXT"), QStringLiteral("OUT.TXT")}), requestDir()));
    EXPECT_FALSE(ConvFileUtfTo1250(request({QStringLiteral("TO=OUT.TXT")}), requestDir()));
    EXPECT_TRUE(entries().isEmpty());
}

// ---- FILETOBASE ---------------------------------------------------------------------------

QByteArray SomeBytes(qsizetype size)
{
    // Filled in full below, so it needs no initial value.
    QByteArray bytes(size, Qt::Uninitialized);
    // Seeded with the size, so one size always gives the same bytes from run to run.
    QRandomGenerator generator(size);
    for (char &b : bytes)
        b = static_cast<char>(generator.bounded(256));
    return bytes;
}

TEST_F(FileCommands, FileToBaseWritesOneBase64TextWithoutALineEnd)
{
    // Every byte value once, in order.
    QByteArray all(256, 0);
    for (int i = 0; i < 256; ++i)
        all[i] = static_cast<char>(i);
    // More than two batches of the encoder, each in slices on several threads, ending mid-group.
    const QByteArray large = SomeBytes((24 << 20) + 2);
    // The short cases cover each remainder of the length modulo 3. The large source is 25165826
    // bytes: 25165824 is divisible by 3, so the last group has two bytes and ends with one "=".
    const struct
    {
        QByteArray source;
        QByteArray base64;
    } cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"foobar", "Zm9vYmFy"},
        {all, all.toBase64()},
        {large, large.toBase64()},
    };
    // Made read-only once before all cases, so every case, including the empty one, has to replace
    // a read-only target.
    write("OUT.B64", "old");
    makeReadOnly(path("OUT.B64"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.source.size());
        write("IN.BIN", c.source);
        FileToBase(request({QStringLiteral("SOURCEFILE=") + path("IN.BIN"),
                            QStringLiteral("TARGETFILE=") + path("OUT.B64")}));
        // EXPECT_TRUE keeps a mismatch of the large case from printing both arrays.
        EXPECT_TRUE(read("OUT.B64") == c.base64);
    }
    // After the loop IN.BIN holds the large source, so the string form must agree with the file
    // form.
    EXPECT_TRUE(FileToBase64String(path("IN.BIN")) == large.toBase64());
    EXPECT_TRUE(boxes_.isEmpty());
}

// The ids of this process's threads.
std::set<int> ThreadIds()
{
    // On Linux, /proc/self/task has one entry per thread of the process, named by the thread id.
    std::set<int> ids;
    for (const auto &entry : std::filesystem::directory_iterator("/proc/self/task"))
        ids.insert(std::stoi(entry.path().filename().string()));
    return ids;
}

TEST_F(FileCommands, FileToBaseOfALargeFileStartsNoMoreThreadsThanThereAreCores)
{
    // Five batches of the encoder, each in many pieces: a thread per piece would start dozens.
    const QByteArray source = RandomBytes((60 << 20) + 1, 7); // ends mid-group
    // (60 << 20) + 1 is 62914561 bytes. 62914560 is divisible by 3, so the last group has one byte
    // and ends with "==".
    write("IN.BIN", source);
    std::atomic<bool> done = false;
    std::atomic<int> watcherId = 0;
    std::set<int> seen;
    // Polls the thread list until done is set and collects every id seen. The set is read by this
    // thread only until join, after which the main thread uses it.
    std::thread watcher([&] {
        watcherId = int(::gettid());
        while (!done) {
            const std::set<int> now = ThreadIds();
            seen.insert(now.begin(), now.end());
        }
    });
    // Counted from here: the threads a first thread start brings along (a sanitizer's) are there.
    while (watcherId == 0)
        std::this_thread::yield();
    const std::set<int> before = ThreadIds();
    FileToBase(request(
        {QStringLiteral("SOURCEFILE=") + path("IN.BIN"), QStringLiteral("TARGETFILE=") + path("OUT.B64")}));
    done = true;
    watcher.join();
    // Leaves only the threads that appeared during FileToBase, minus the watcher itself.
    std::erase_if(seen, [&](int id) { return before.contains(id) || id == watcherId; });
    // hardware_concurrency may return 0, hence the floor of 1.
    EXPECT_LE(seen.size(), std::max(1u, std::thread::hardware_concurrency()));
    EXPECT_TRUE(read("OUT.B64") == source.toBase64());
}

TEST_F(FileCommands, FileToBaseWithoutItsSourceSaysSoAndKeepsTheTarget)
{
    // The target exists and must survive a request whose source is missing.
    write("OUT.B64", "old");
    // By key only: the positional lines are not read.
    FileToBase(request({path("IN.BIN"), QStringLiteral("SOURCEFILE= ") + path("IN.BIN") + QStringLiteral(" "),
                        QStringLiteral("TARGETFILE=") + path("OUT.B64")}));
    // The message names the path without the blanks that surround it in the SOURCEFILE value, and
    // uses the error icon.
    EXPECT_EQ(boxes_, QList<Box>{box(QStringLiteral("Soubor [") + path("IN.BIN") +
                                         QStringLiteral("] pro převod do filebase neexistuje."),
                                     platform::msgbox::MB_ICONERROR)});
    EXPECT_EQ(read("OUT.B64"), QByteArray("old"));
}

// ---- MD5 ----------------------------------------------------------------------------------

TEST_F(FileCommands, Md5WritesTheUpperCaseDigestAndCrLf)
{
    // 6291461 bytes, which goes past twice 3 MiB by five bytes.
    const QByteArray large = SomeBytes((3 << 20) * 2 + 5);
    const struct
    {
        QByteArray source;
        QByteArray digest;
    } cases[] = {
        {"", "D41D8CD98F00B204E9800998ECF8427E"},
        {"a", "0CC175B9C0F1B6A831C399E269772661"},
        {"abc", "900150983CD24FB0D6963F7D28E17F72"},
        {"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57EDF4A22BE3C955AC49DA2E2107B67A"},
        {large, QCryptographicHash::hash(large, QCryptographicHash::Md5).toHex().toUpper()},
    };
    // The read-only result file must still be replaced by every case.
    write("MD5.TXT", "old");
    makeReadOnly(path("MD5.TXT"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.source.size());
        write("IN.BIN", c.source);
        // Positional form: the first line is the file to hash, the second the result file.
        MD5(request({path("IN.BIN"), path("MD5.TXT")}));
        EXPECT_EQ(read("MD5.TXT"), c.digest + "\r\n");
    }
}

// A missing input raises Exception and leaves the previous result in place.
TEST_F(FileCommands, Md5OfAMissingFileRaisesAndKeepsTheOldResult)
{
    write("MD5.TXT", "old");
    EXPECT_THROW(
        MD5(request({QStringLiteral("FILE=") + path("IN.BIN"), QStringLiteral("RESULT=") + path("MD5.TXT")})),
        Exception);
    EXPECT_EQ(read("MD5.TXT"), QByteArray("old"));
}

TEST_F(FileCommands, Md5OfAFileOnADriveDosBoxDoesNotMountSaysItIsMissing)
{
    // Saved so the table can be put back once the check is done.
    const auto drives = platform::hostfs::driveTable();
    // An empty table, so the drive letter Q: maps to no host folder.
    platform::hostfs::setDriveTable({});
    try {
        MD5(request({QStringLiteral("FILE=Q:\\IN.BIN"), QStringLiteral("RESULT=") + path("MD5.TXT")}));
        // Reached only if MD5 returned without throwing.
        ADD_FAILURE() << "no exception";
    } catch (const Exception &e) {
        // The tail is the system's own text for ENOENT, so the expected message matches whatever
        // locale wording strerror gives.
        EXPECT_EQ(e.Message(), QStringLiteral("Nelze otevřít soubor \"Q:\\IN.BIN\". ") +
                                   QString::fromLocal8Bit(std::strerror(ENOENT)));
    }
    platform::hostfs::setDriveTable(drives);
}

} // namespace
