// TZip against Info-ZIP: what we pack passes `unzip -t` and comes back byte for byte through
// `unzip`, what `zip` packs comes back byte for byte through us; result and progress files, failed
// items, damaged archives, a full disk, hostile entry names, overlapping entries, read-only files
// in the target, dates outside the DOS range and the older archive kept by a failed run.
#include "archive/Zip.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "support/filesizelimit.h"
#include "support/randombytes.h"
#include "support/skip.h"
#include "support/testdir.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <tuple>
#include <vector>

namespace {

// A folder's content: name (folders end with '/') and content, a long content as its size and
// check sum, so a difference prints readably.
using Tree = std::map<QString, QByteArray>;

// Keeps a content of up to 64 bytes as it is and turns a longer one into its size and MD5, so the
// 307200-byte B.DAT prints as "307200 bytes, md5 " and 32 hex digits instead of raw bytes.
QByteArray Shown(const QByteArray &Content)
{
    if (Content.size() <= 64)
        return Content;
    return QByteArray::number(Content.size()) + " bytes, md5 " +
           QCryptographicHash::hash(Content, QCryptographicHash::Md5).toHex();
}

// Gives one "name = content" line per entry in the map's sorted order, so two trees that print
// alike match in every name and shown content.
std::string Print(const Tree &T)
{
    std::string s;
    for (const auto &[name, content] : T)
        s += name.toStdString() + " = " + Shown(content).toStdString() + "\n";
    return s;
}

// Comparing the printed strings rather than the maps makes a failed check show both trees line by
// line.
#define EXPECT_TREE(Actual, Expected) EXPECT_EQ(Print(Actual), Print(Expected))

// Builds the Tree recursively, with names relative to Folder and hidden and system entries
// included, sorted by name.
Tree TreeOf(const QString &Folder)
{
    Tree t;
    const QDir dir(Folder);
    for (const QFileInfo &fi : dir.entryInfoList(
             QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name)) {
        // The link test comes first because QFileInfo::isDir follows links: a link, even to a
        // folder, is recorded as "name -> link" with empty content and is never entered, so a test
        // sees a planted link without reading through it.
        if (fi.isSymLink()) {
            t[fi.fileName() + QStringLiteral(" -> link")] = {};
        } else if (fi.isDir()) {
            // A folder gets its own key ending in '/', and its content follows under the same
            // prefix.
            t[fi.fileName() + u'/'] = {};
            for (const auto &[name, content] : TreeOf(fi.filePath()))
                t[fi.fileName() + u'/' + name] = content;
        } else {
            QFile f(fi.filePath());
            // A file that cannot be opened still shows up, marked "(unreadable)", so a comparison
            // fails visibly instead of losing the entry.
            t[fi.fileName()] = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable)");
        }
    }
    return t;
}

// Keeps only file keys, for comparisons that care about files and their bytes but not about which
// folder entries exist.
Tree FilesOnly(const Tree &T)
{
    Tree files;
    for (const auto &[name, content] : T)
        if (!name.endsWith(u'/'))
            files[name] = content;
    return files;
}

class ZipTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Every test runs at least one of these tools to check or build archives, so a missing one
        // skips the test.
        for (const char *tool : {"zip", "unzip", "python3"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                TESSVAR_SKIP_FOR_MISSING(tool);
        // TMPDIR is saved and pointed at a "tmp" folder inside the test folder, so a scratch
        // folder made under it lands where TearDown can check that none is left.
        oldTmp_ = qgetenv("TMPDIR");
        qputenv("TMPDIR", t_.file(QStringLiteral("tmp")).toUtf8());
        QDir().mkpath(t_.file(QStringLiteral("tmp")));
        // Error boxes are recorded as "Caption|Text" instead of shown; tests read boxes_ to see
        // what TZip reported when it had no result file.
        ui_.ErrorBox = [this](const QString &Text, const QString &Caption) {
            boxes_ << Caption + u'|' + Text;
        };
    }
    void TearDown() override
    {
        // TMPDIR is restored before the check. The "tmp" folder must be empty, so a test that
        // plants entries there has to remove them itself.
        qputenv("TMPDIR", oldTmp_);
        EXPECT_TREE(TreeOf(t_.file(QStringLiteral("tmp"))), Tree()) << "no scratch folder is left behind";
    }

    QString path(const char *Name) const { return t_.file(QString::fromUtf8(Name)); }
    QString write(const char *Name, const QByteArray &Bytes) const
    {
        return t_.write(QString::fromUtf8(Name), Bytes);
    }
    QByteArray read(const char *Name) const { return t_.read(QString::fromUtf8(Name)); }

    // The sample tree below "src".
    Tree MakeSource() const
    {
        // B.DAT's size and seed are repeated in the damaged-archive test to find its bytes inside
        // an archive, so both must change together.
        const Tree tree{
            {QStringLiteral("a.txt"), "first\r\nline\r\n"},
            {QStringLiteral("B.DAT"), RandomBytes(300 * 1024, 1)},
            {QStringLiteral("empty.bin"), {}},
            {QStringLiteral("noext"), QByteArray(200000, 'z')},
            {QStringLiteral("žluťoučký kůň.txt"), "k\xC5\xAFn"},
            {QStringLiteral("sub/c.txt"), "c"},
            {QStringLiteral("sub/deeper/d.bin"), RandomBytes(70000, 2)},
        };
        // Writing below "src" creates sub and sub/deeper on the way; the returned map is what a
        // restored tree is compared with.
        for (const auto &[name, content] : tree)
            t_.write(QStringLiteral("src/") + name, content);
        return tree;
    }

    // The sample tree without its name outside ASCII, for Info-ZIP's packing (such names have a
    // test of their own).
    Tree MakeAsciiSource() const
    {
        Tree source = MakeSource();
        const QString czech = QStringLiteral("žluťoučký kůň.txt");
        // The file goes both from disk and from the map, so the map still describes "src".
        EXPECT_TRUE(QFile::remove(path("src/") + czech));
        source.erase(czech);
        return source;
    }

    // Runs Program in Dir and returns its exit code, or -1 when it does not finish within 120000
    // ms or does not exit normally.
    static int Run(const QString &Program, const QStringList &Args, const QString &Dir = QString(),
                   QByteArray *Output = nullptr)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // A fixed locale keeps the tools' handling of names and messages from depending on the
        // machine's settings.
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(Dir);
        // Merged channels put standard output and standard error together in Output, so a check
        // can look for a message such as unzip's complaint about overlapped components.
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(Program, Args);
        if (!p.waitForFinished(120000))
            return -1;
        if (Output)
            *Output = p.readAll();
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

    // Names in an archive, as Info-ZIP lists them.
    static QStringList Listing(const QString &Archive)
    {
        QByteArray out;
        // unzip -Z1 prints bare names one per line; its exit code is not checked, so a failed
        // listing shows up as an empty or different list.
        Run(QStringLiteral("unzip"), {QStringLiteral("-Z1"), Archive}, QString(), &out);
        QStringList names = QString::fromUtf8(out).split(u'\n', Qt::SkipEmptyParts);
        // Sorted so a comparison does not depend on the order of entries in the archive.
        names.sort();
        return names;
    }

    // A zip made by Python's zipfile from (name, content, unix mode or 0) entries, names as given;
    // kDosMade for an entry made on MS-DOS.
    static constexpr int kDosMade = -1;
    void PythonZip(const QString &Archive, const QList<std::tuple<QString, QByteArray, int>> &Entries) const
    {
        // The script is built as text and run with python3 -c; names and contents go in
        // hex-encoded, so quotes, backslashes and bytes outside ASCII reach Python unchanged.
        QString script = QStringLiteral("import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1], 'w')\n");
        for (const auto &[name, content, mode] : Entries) {
            script += QStringLiteral("i = zipfile.ZipInfo(bytes.fromhex('%1').decode())\n")
                          .arg(QString::fromLatin1(name.toUtf8().toHex()));
            // create_system 0 marks the entry as made on MS-DOS; a nonzero mode goes into the
            // upper 16 bits of external_attr with create_system 3 (Unix), so 0120777 gives a
            // symbolic link whose content is its target.
            if (mode == kDosMade)
                script += QStringLiteral("i.create_system = 0\n");
            else if (mode != 0)
                script += QStringLiteral("i.external_attr = %1 << 16\ni.create_system = 3\n").arg(mode);
            script += QStringLiteral("z.writestr(i, bytes.fromhex('%1'))\n")
                          .arg(QString::fromLatin1(content.toHex()));
        }
        script += QStringLiteral("z.close()\n");
        // ASSERT_EQ here only returns from PythonZip, so the calling test goes on; the printed
        // script shows which entries were asked for.
        ASSERT_EQ(Run(QStringLiteral("python3"), {QStringLiteral("-c"), script, Archive}), 0)
            << script.toStdString();
    }

    // Each call uses a fresh TZip on the shared ui_ and writes its result to result.txt; Check is
    // passed as TestArchiv, the self-test after packing.
    bool Pack(const QString &Source, const QString &Target, const QString &Mask, bool Recurse, bool StorePath,
              bool Check, const QString &Progress = QString())
    {
        TZip zip(ui_);
        return zip.Archive({.SourceDirectory = Source,
                            .TargetFile = Target,
                            .IncludeFileMask = Mask,
                            .ResultFile = path("result.txt"),
                            .ProgressFile = Progress,
                            .Recurse = Recurse,
                            .StorePath = StorePath,
                            .TestArchiv = Check});
    }
    // Result "@" stands for the default result.txt; an empty Result gives TZip no result file,
    // which the tests use to send failures to the error box.
    bool Unpack(const QString &Source, const QString &Target, const QString &Mask, bool RestorePath,
                bool TestOnly = false, const QString &Result = QStringLiteral("@"))
    {
        TZip zip(ui_);
        return zip.UnArchive({.SourceFile = Source,
                              .TargetDirectory = Target,
                              .IncludeFileMask = Mask,
                              .ResultFile = Result == QLatin1String("@") ? path("result.txt") : Result,
                              .RestorePath = RestorePath,
                              .TestOnly = TestOnly});
    }
    // The result file, in the ANSI code page.
    QString Result() const { return platform::codepage::fromAnsi(read("result.txt")); }

    // The test's own folder; every path the helpers build lies inside it.
    TestDir t_;
    // TMPDIR as it was before SetUp changed it.
    QByteArray oldTmp_;
    // Shared by every TZip a test makes; tests set NewWindow on it before making a TZip that shows
    // progress.
    TZipUi ui_;
    // Filled by ErrorBox in the order the boxes come.
    QStringList boxes_;
};

TEST_F(ZipTest, PackedTreesPassInfoZipAndComeBackByteForByte)
{
    const Tree source = MakeSource();
    // The target folder "out" does not exist yet, so packing has to create it.
    ASSERT_TRUE(Pack(path("src"), path("out/zaloha.zip"), QString(), true, true, true, path("progress.txt")))
        << Result().toStdString();
    EXPECT_EQ(Result(), QStringLiteral("RESULT=OK\r\n"));
    QByteArray out;
    // Info-ZIP's integrity test of every entry must pass; its output is printed on failure.
    EXPECT_EQ(Run(QStringLiteral("unzip"), {QStringLiteral("-t"), path("out/zaloha.zip")}, QString(), &out),
              0)
        << out.data();
    ASSERT_EQ(Run(QStringLiteral("unzip"),
                  {QStringLiteral("-q"), path("out/zaloha.zip"), QStringLiteral("-d"), path("restored")}),
              0);
    // FilesOnly, because the restored tree has "sub/" and "sub/deeper/" keys that the source map
    // lacks.
    EXPECT_TREE(FilesOnly(TreeOf(path("restored"))), source);
    EXPECT_EQ(QDir(path("out")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("zaloha.zip")})
        << "no temporary file is left beside the archive";

    // One line per item as it starts, in the code page of the system, as Zavex names them.
    const QString src = path("src") + u'/';
    // In the expected order "B.DAT" comes before "a.txt", and a folder's own files come before
    // those in its subfolders.
    QStringList expected;
    for (const char *name :
         {"B.DAT", "a.txt", "empty.bin", "noext", "žluťoučký kůň.txt", "sub/c.txt", "sub/deeper/d.bin"})
        expected << src + QString::fromUtf8(name);
    // Every line ends with CRLF, so the split leaves an empty last part, which is taken off and
    // checked to be empty.
    QStringList progress = platform::codepage::fromAnsi(read("progress.txt")).split(QStringLiteral("\r\n"));
    EXPECT_EQ(progress.takeLast(), QString());
    EXPECT_EQ(progress, expected);

    // Without Recurse only the folder's own files; an existing archive is replaced entry by entry.
    ASSERT_TRUE(Pack(path("src"), path("flat.zip"), QStringLiteral("*.txt, *.DAT"), false, false, true));
    // The listing is sorted, which puts the uppercase "B.DAT" first.
    EXPECT_EQ(Listing(path("flat.zip")), (QStringList{QStringLiteral("B.DAT"), QStringLiteral("a.txt"),
                                                      QStringLiteral("žluťoučký kůň.txt")}));
}

// A progress window that records what TZip asks of it. Each ProcessMessages moves the test clock
// on by StepMs, as if every step of an item took that long.
class RecordingWindow : public TZipWindow
{
public:
    // Holds references to the test's clock, list and counter, so those must outlive the window;
    // StepMs defaults to 300 ms.
    RecordingWindow(platform::clock::TestClock &Clock, QStringList &Texts, int &Pumps,
                    std::function<void(const QString &)> OnText = {}, qint64 StepMs = 300)
        : Clock_(Clock), Texts_(Texts), Pumps_(Pumps), OnText_(std::move(OnText)), StepMs_(StepMs)
    {}
    void SetCaption(const QString &) override {}
    void Start() override {}
    void SetValue(int) override {}
    // OnText runs after the text is recorded, so a test can act at the moment an item starts, such
    // as removing a file or counting progress lines.
    void SetText(const QString &Text) override
    {
        Texts_ << Text;
        if (OnText_)
            OnText_(Text);
    }
    // Time passes for TZip only through these pumps; with StepMs 0 the test clock never moves.
    void ProcessMessages() override
    {
        ++Pumps_;
        Clock_.advance(StepMs_);
    }
    // Never reports a break, so every run goes to its end.
    [[nodiscard]] bool Breaked() const override { return false; }
    void Close() override {}

private:
    platform::clock::TestClock &Clock_;
    QStringList &Texts_;
    int &Pumps_;
    std::function<void(const QString &)> OnText_;
    qint64 StepMs_;
};

TEST_F(ZipTest, TheWindowIsAskedOnEveryStepAndShowsTheShareOfAnItemAfterASecond)
{
    // A test clock started at a fixed moment; it moves only when RecordingWindow pumps.
    platform::clock::TestClock clock(QDateTime(QDate(2026, 12, 12), QTime(10, 0)));
    QStringList texts;
    int pumps = 0;
    // Each TZip made from ui_ from here on gets a window recording into texts and pumps.
    ui_.NewWindow = [&] { return std::make_unique<RecordingWindow>(clock, texts, pumps); };
    write("src/a.txt", "a");
    // 2 << 20 is 2 MiB, so this item takes many 300 ms steps and runs past the one second after
    // which its share is shown.
    write("src/big.bin", RandomBytes(2 << 20, 3));
    const QString a = path("src/a.txt");
    const QString big = path("src/big.bin");
    // Checks one run and then clears the records, so the unpacking run is judged on its own texts
    // and pumps.
    const auto check = [&](const char *Run) {
        // The small item is done before a second passed; the big one shows its share after that.
        EXPECT_EQ(texts.first(), a) << Run;
        EXPECT_EQ(texts[1], big) << Run;
        // The last text is big.bin's path followed by three spaces and "("; all texts are printed
        // on failure.
        EXPECT_TRUE(texts.last().startsWith(big + QStringLiteral("   ("))) << texts.join(u'|').toStdString();
        EXPECT_GE(pumps, 10) << Run << ": the window is asked on every step, it decides when to pump";
        texts.clear();
        pumps = 0;
    };
    {
        // TZip lives in its own block, so it is destroyed before check reads the records.
        TZip zip(ui_);
        ASSERT_TRUE(zip.Archive({.SourceDirectory = path("src"),
                                 .TargetFile = path("w.zip"),
                                 .ResultFile = path("result.txt"),
                                 .Showprogress = true}))
            << Result().toStdString();
    }
    check("packing");
    {
        TZip zip(ui_);
        // Unpacks back into src, over the files just packed.
        ASSERT_TRUE(zip.UnArchive({.SourceFile = path("w.zip"),
                                   .TargetDirectory = path("src"),
                                   .ResultFile = path("result.txt"),
                                   .Showprogress = true}))
            << Result().toStdString();
    }
    check("unpacking");
}

TEST_F(ZipTest, ProgressLinesOfQuickItemsComeTogetherAndNeverATenthOfASecondLate)
{
    // Each file's content is its own relative path, such as "src/a.txt".
    for (const char *name : {"src/a.txt", "src/b.txt", "src/c.txt", "src/d.txt"})
        write(name, name);
    // How many lines the progress file holds as each item shows, when every step of an item takes
    // StepMs: quick items wait for the batch, slower ones are there at once; at the end all are.
    const struct
    {
        qint64 stepMs;
        QList<int> linesSeen;
    } cases[] = {{0, {0, 1, 1, 1}}, {100, {0, 1, 2, 3}}};
    for (const auto &c : cases) {
        platform::clock::TestClock clock(QDateTime(QDate(2026, 12, 12), QTime(10, 0)));
        QStringList texts;
        int pumps = 0;
        QList<int> seen;
        // A new window per case; seen records the CRLF count of progress.txt each time a new text
        // arrives.
        ui_.NewWindow = [&] {
            return std::make_unique<RecordingWindow>(
                clock, texts, pumps,
                [&](const QString &) { seen << int(read("progress.txt").count("\r\n")); }, c.stepMs);
        };
        // Each case rewrites z.zip and progress.txt.
        TZip zip(ui_);
        ASSERT_TRUE(zip.Archive({.SourceDirectory = path("src"),
                                 .TargetFile = path("z.zip"),
                                 .ResultFile = path("result.txt"),
                                 .ProgressFile = path("progress.txt"),
                                 .Showprogress = true}));
        EXPECT_EQ(seen, c.linesSeen) << "step " << c.stepMs << " ms";
        // Whatever the step, all four lines are there once the run ends.
        EXPECT_EQ(read("progress.txt").count("\r\n"), 4) << "step " << c.stepMs << " ms";
    }
}

TEST_F(ZipTest, AFileGoneWhenItsTurnComesFailsTheRun)
{
    platform::clock::TestClock clock(QDateTime(QDate(2026, 12, 12), QTime(10, 0)));
    QStringList texts;
    int pumps = 0;
    write("src/a.txt", "a");
    write("src/b.txt", "b");
    write("src/c.txt", "c");
    // A first archive made without window or self-test, to compare with after the failed run.
    ASSERT_TRUE(Pack(path("src"), path("z.zip"), QString(), false, false, false));
    const QByteArray before = read("z.zip");
    // b.txt goes while a.txt is packed.
    ui_.NewWindow = [&] {
        // The removal happens when a.txt's text arrives; the result still names b.txt, so it was
        // among the items to pack and was gone when its turn came.
        return std::make_unique<RecordingWindow>(clock, texts, pumps, [this](const QString &Text) {
            if (Text == path("src/a.txt"))
                QFile::remove(path("src/b.txt"));
        });
    };
    TZip zip(ui_);
    EXPECT_FALSE(zip.Archive({.SourceDirectory = path("src"),
                              .TargetFile = path("z.zip"),
                              .ResultFile = path("result.txt"),
                              .ProgressFile = path("progress.txt"),
                              .Showprogress = true}));
    // The failed item is named relative to the source folder, before the final RESULT line.
    EXPECT_EQ(Result(), QStringLiteral("ERROR=b.txt\r\nRESULT=ERROR\r\n"));
    const QStringList progress =
        platform::codepage::fromAnsi(read("progress.txt")).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(progress.size(), 3) << progress.join(u'|').toStdString();
    EXPECT_EQ(progress[0], path("src/a.txt"));
    // The failed item's line starts with "CHYBA ", its full path and the character 7; what follows
    // is not checked.
    EXPECT_TRUE(progress[1].startsWith(QStringLiteral("CHYBA ") + path("src/b.txt") + QChar(7)));
    // The run goes on after the failure, so c.txt still gets its line.
    EXPECT_EQ(progress[2], path("src/c.txt"));
    EXPECT_EQ(read("z.zip"), before) << "the older archive stays as it was";
    // z.zip sits in the test folder itself, so that is where a hidden ".z.zip..." leftover would
    // be.
    EXPECT_EQ(QDir(t_.path()).entryList({QStringLiteral(".z.zip*")}, QDir::Files | QDir::Hidden),
              QStringList())
        << "no temporary archive stays";
}

TEST_F(ZipTest, NamesPlantedInTheTemporaryFolderChangeNothing)
{
    // Another user's folder and link under the names a predictable scratch folder would take.
    MakeSource();
    // outside/victim.txt is what must stay untouched; #ZIP1 is a real folder with a file, and
    // #ZIP2 and #ZIP3.tmp are links to outside.
    write("outside/victim.txt", "victim");
    write("tmp/#ZIP1/theirs.txt", "theirs");
    ASSERT_TRUE(QFile::link(path("outside"), path("tmp/#ZIP2")));
    ASSERT_TRUE(QFile::link(path("outside"), path("tmp/#ZIP3.tmp")));
    // Both packing with self-test and a test-only unpack run while TMPDIR points at the planted
    // folder.
    EXPECT_TRUE(Pack(path("src"), path("z.zip"), QString(), true, true, true)) << Result().toStdString();
    EXPECT_TRUE(Unpack(path("z.zip"), path("t"), QString(), true, true));
    EXPECT_TREE(TreeOf(path("outside")), (Tree{{QStringLiteral("victim.txt"), "victim"}}));
    // tmp must hold exactly what was planted, with nothing added or changed.
    EXPECT_TREE(TreeOf(path("tmp")), (Tree{{QStringLiteral("#ZIP1/"), {}},
                                           {QStringLiteral("#ZIP1/theirs.txt"), "theirs"},
                                           {QStringLiteral("#ZIP2 -> link"), {}},
                                           {QStringLiteral("#ZIP3.tmp -> link"), {}}}));
    // rm -rf removes the links themselves and #ZIP1, leaving tmp empty for TearDown's check.
    ASSERT_EQ(Run(QStringLiteral("rm"),
                  {QStringLiteral("-rf"), path("tmp/#ZIP1"), path("tmp/#ZIP2"), path("tmp/#ZIP3.tmp")}),
              0);
}

TEST_F(ZipTest, MasksMatchWithoutRegardToCase)
{
    MakeSource();
    // Without Recurse the files of sub never appear, and the expected names are sorted before
    // comparing.
    const struct
    {
        const char *mask;
        std::vector<const char *> names;
    } cases[] = {
        {"", {"B.DAT", "a.txt", "empty.bin", "noext", "žluťoučký kůň.txt"}},
        {"*.*", {"B.DAT", "a.txt", "empty.bin", "noext", "žluťoučký kůň.txt"}},
        {"*.TXT", {"a.txt", "žluťoučký kůň.txt"}},
        {"*.dat,EMPTY.*", {"B.DAT", "empty.bin"}},
        {"?.txt;noext", {"a.txt", "noext"}},
    };
    int i = 0;
    for (const auto &c : cases) {
        // A new archive per case, m0.zip to m4.zip, so no entries carry over from an earlier case.
        const QString archive = path("m") + QString::number(i++) + QStringLiteral(".zip");
        ASSERT_TRUE(Pack(path("src"), archive, QString::fromUtf8(c.mask), false, false, false)) << c.mask;
        QStringList want;
        for (const char *name : c.names)
            want << QString::fromUtf8(name);
        want.sort();
        EXPECT_EQ(Listing(archive), want) << c.mask;
    }
}

TEST_F(ZipTest, InfoZipArchivesUnpackByteForByte)
{
    // Info-ZIP here writes names as they are on disk without the UTF-8 flag; those outside ASCII
    // have a test of their own below.
    const Tree source = MakeAsciiSource();
    Tree flat; // without the stored folders every file lands in the target folder
    // section(u'/', -1) keeps the last name, so "sub/deeper/d.bin" becomes "d.bin"; the sample has
    // no two files with the same last name.
    for (const auto &[name, content] : source)
        flat[name.section(u'/', -1)] = content;
    const struct
    {
        const char *options;
        bool restorePath;
    } cases[] = {{"-r -0", true}, {"-r -6", true}, {"-r -9 -D", true}, {"-r -6", false}};
    int i = 0;
    for (const auto &c : cases) {
        const QString archive = path("z") + QString::number(i) + QStringLiteral(".zip");
        // zip runs inside src and packs ".", so the names are relative to it; the options are
        // split on spaces and followed by -q, the archive and ".".
        ASSERT_EQ(Run(QStringLiteral("zip"),
                      QString::fromLatin1(c.options).split(u' ')
                          << QStringLiteral("-q") << archive << QStringLiteral("."),
                      path("src")),
                  0);
        // i is incremented only here, so archive z<i> and target u<i> share a number.
        const QString target = path("u") + QString::number(i++);
        EXPECT_TRUE(Unpack(archive, target, QString(), c.restorePath)) << c.options;
        EXPECT_EQ(Result(), QStringLiteral("RESULT=OK\r\n"));
        EXPECT_TREE(FilesOnly(TreeOf(target)), c.restorePath ? source : flat) << c.options;
    }
}

TEST_F(ZipTest, NamesWithoutTheUtf8FlagAreReadAsCodePage852UnlessTheyAreUtf8)
{
    // Info-ZIP stores the names' bytes as they are, without the UTF-8 flag: "Účet.txt" and
    // "Šek.dat" in code page 852, as a Czech Windows tool stores them, and "Čaj.txt" and
    // "žluťoučký.dat" in UTF-8, as Linux tools store them.
    const struct
    {
        const char *folder;
        // The raw bytes of each file's name, also written as its content.
        QByteArray names[2];
        // The names expected after unpacking, in UTF-8.
        const char *unpacked[2];
    } cases[] = {
        {"cp852",
         {QByteArray("\xE9\x9F"
                     "et.txt"),
          QByteArray("\xE6"
                     "ek.dat")},
         {"Účet.txt", "Šek.dat"}},
        {"utf8", {QByteArray("Čaj.txt"), QByteArray("žluťoučký.dat")}, {"Čaj.txt", "žluťoučký.dat"}},
    };
    for (const auto &c : cases) {
        const QString folder = path(c.folder);
        QDir().mkpath(folder);
        Tree expected;
        for (int i = 0; i < 2; ++i) {
            // The name's bytes are joined to the encoded folder as bytes, so the file gets exactly
            // these bytes as its name, which a QString path could not give for bytes that are not
            // UTF-8.
            const QByteArray full = QFile::encodeName(folder) + '/' + c.names[i];
            FILE *out = std::fopen(full.constData(), "wb");
            ASSERT_NE(out, nullptr);
            // The content is the raw name, so the expected tree maps each decoded name to its raw
            // bytes.
            std::fputs(c.names[i].constData(), out);
            std::fclose(out);
            expected[QString::fromUtf8(c.unpacked[i])] = c.names[i];
        }
        QProcess zip;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // LC_ALL=C here instead of the C.UTF-8 that Run sets; sh -c lets the shell expand * into
        // the file names.
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
        zip.setProcessEnvironment(env);
        zip.setWorkingDirectory(folder);
        zip.start(QStringLiteral("sh"),
                  {QStringLiteral("-c"), QStringLiteral("zip -q ../%1.zip *").arg(QLatin1String(c.folder))});
        ASSERT_TRUE(zip.waitForFinished(60000));
        ASSERT_EQ(zip.exitCode(), 0);
        // The target is "<folder>-out", beside the folder.
        const QString target = folder + QStringLiteral("-out");
        ASSERT_TRUE(Unpack(folder + QStringLiteral(".zip"), target, QString(), true)) << c.folder;
        // The whole tree is compared, since both names sit at the top and there are no folders.
        EXPECT_TREE(TreeOf(target), expected) << c.folder;
        // Names that are no UTF-8 are beyond QDir's clean-up.
        EXPECT_EQ(Run(QStringLiteral("rm"), {QStringLiteral("-rf"), folder}), 0);
    }
}

TEST_F(ZipTest, AFailedItemFailsTheRunAndKeepsTheOlderArchive)
{
    write("src/OLD.TXT", "old");
    // The first archive holds OLD.TXT only.
    ASSERT_TRUE(Pack(path("src"), path("out/z.zip"), QString(), false, false, true));
    QFile::remove(path("src/OLD.TXT"));
    write("src/NEW.TXT", "new");
    // A file the system lets us open but not read.
    ASSERT_TRUE(QFile::link(QStringLiteral("/proc/self/mem"), path("src/BAD.DAT")));
    const QByteArray before = read("out/z.zip");

    // The second run sees NEW.TXT and BAD.DAT, with self-test and a progress file.
    EXPECT_FALSE(Pack(path("src"), path("out/z.zip"), QString(), false, false, true, path("progress.txt")));
    const QStringList result = Result().split(QStringLiteral("\r\n"));
    EXPECT_EQ(result.first(), QStringLiteral("ERROR=BAD.DAT"));
    // The result ends with CRLF, so the RESULT line is second to last; lines between are not
    // checked.
    EXPECT_EQ(result.at(result.size() - 2), QStringLiteral("RESULT=ERROR"));
    EXPECT_TRUE(platform::codepage::fromAnsi(read("progress.txt"))
                    .contains(QStringLiteral("CHYBA ") + path("src/BAD.DAT") + QChar(7)));
    EXPECT_EQ(read("out/z.zip"), before) << "the older archive stays as it was";
    EXPECT_EQ(QDir(path("out")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("z.zip")});

    // A run that succeeds carries the older entries over.
    QFile::remove(path("src/BAD.DAT"));
    // OLD.TXT was removed from src but is still listed, so its entry came over from the older
    // archive.
    ASSERT_TRUE(Pack(path("src"), path("out/z.zip"), QString(), false, false, true));
    EXPECT_EQ(Listing(path("out/z.zip")),
              (QStringList{QStringLiteral("NEW.TXT"), QStringLiteral("OLD.TXT")}));

    // An empty folder makes an empty archive.
    QDir().mkpath(path("emptysrc"));
    EXPECT_TRUE(Pack(path("emptysrc"), path("out/empty.zip"), QString(), true, true, true));
    // 22 bytes is the size of a bare end-of-central-directory record, the whole of a zip with no
    // entries.
    EXPECT_EQ(QFileInfo(path("out/empty.zip")).size(), 22);

    // A failed run makes no archive where there was none.
    ASSERT_TRUE(QFile::link(QStringLiteral("/proc/self/mem"), path("src/BAD.DAT")));
    // BAD.DAT is back, so this run fails, and none.zip never existed.
    EXPECT_FALSE(Pack(path("src"), path("out/none.zip"), QString(), false, false, false));
    EXPECT_FALSE(QFileInfo::exists(path("out/none.zip")));
}

TEST_F(ZipTest, TheSelfTestFailsWhenTheFoldersAreNotRestored)
{
    MakeSource();
    // Recurse without StorePath packs the files of sub and sub/deeper without their folders, so
    // the self-test's unpacked copy cannot match the source tree.
    EXPECT_FALSE(Pack(path("src"), path("out/z.zip"), QString(), true, false, true));
    EXPECT_EQ(Result(), QStringLiteral("RESULT=ERROR\r\n"));
    // The archive that failed its self-test is not kept.
    EXPECT_FALSE(QFileInfo::exists(path("out/z.zip")));
    EXPECT_EQ(boxes_, QStringList()) << "the self-test unpacked well; only the comparison failed";
}

TEST_F(ZipTest, AFailedCheckEndsTheRunWithItsLine)
{
    write("src/a.txt", "a");
    // arch.zip exists, though empty, so the unpacking case without a target fails on the target,
    // not on a missing archive.
    write("arch.zip", "");
    const struct
    {
        // Whether the case packs, then the folder, the file and the expected error line.
        bool pack;
        QString dir;
        QString file;
        QString error;
    } cases[] = {
        {true, QString(), path("x.zip"),
         QStringLiteral("Zadejte zdrojový adresář se soubory pro zálohování!")},
        {true, path("missing"), path("x.zip"),
         QStringLiteral("Neexistující zdrojový adresář se soubory pro zálohování!")},
        {true, path("src"), QString(), QStringLiteral("Zadejte cílový adresář pro archivní soubor!")},
        {true, path("src"), path("src/x.zip"),
         QStringLiteral("Zdrojový a cílový adresář nemůže být shodný!")},
        {false, QString(), path("arch.zip"), QStringLiteral("Zadejte cílový adresář se soubory pro obnovu!")},
        {false, path("t"), path("nic.zip"),
         QStringLiteral("Neexistující zdrojový soubor ") + path("nic.zip") +
             QStringLiteral(" pro rozbalení!")},
    };
    for (const auto &c : cases) {
        // For unpacking, file is the archive and dir the target.
        const bool ok = c.pack ? Pack(c.dir, c.file, QString(), false, false, false)
                               : Unpack(c.file, c.dir, QString(), true);
        EXPECT_FALSE(ok) << c.error.toStdString();
        // Each failed check gives exactly its line followed by the RESULT line.
        EXPECT_EQ(Result(), QStringLiteral("ERROR=") + c.error + QStringLiteral("\r\nRESULT=ERROR\r\n"));
    }
    // An archive inside its own source folder is refused before anything is written there.
    EXPECT_FALSE(QFileInfo::exists(path("src/x.zip")));

    // Without a result file a failed unpacking run shows its lines in the "ZZIP" box.
    EXPECT_FALSE(Unpack(path("nic.zip"), path("t"), QString(), true, false, QString()));
    // The box's caption is "ZZIP"; its text is a heading naming the archive, then the error line,
    // each ended with CRLF, with no RESULT line.
    EXPECT_EQ(boxes_, QStringList{QStringLiteral("ZZIP|Rozbalení souboru ") + path("nic.zip") +
                                  QStringLiteral("\r\nERROR=Neexistující zdrojový soubor ") +
                                  path("nic.zip") + QStringLiteral(" pro rozbalení!\r\n")});
}

TEST_F(ZipTest, ADamagedArchiveGivesErrorLines)
{
    MakeSource();
    // -0 stores the entries as they are, so B.DAT's bytes appear verbatim in the archive.
    ASSERT_EQ(Run(QStringLiteral("zip"),
                  {QStringLiteral("-q"), QStringLiteral("-0"), path("z.zip"), QStringLiteral("a.txt"),
                   QStringLiteral("B.DAT")},
                  path("src")),
              0);
    // Bytes in the middle of B.DAT's data turned over: its check sum fails, a.txt comes out.
    QByteArray bytes = read("z.zip");
    // RandomBytes with B.DAT's size and seed gives its content again; 64 bytes from offset 1000
    // are enough to find them in the archive.
    const qsizetype at = bytes.indexOf(RandomBytes(300 * 1024, 1).mid(1000, 64));
    ASSERT_GT(at, 0);
    // Inverting 16 data bytes leaves every header intact, so only B.DAT's check sum fails.
    for (qsizetype i = at; i < at + 16; ++i)
        bytes[i] = static_cast<char>(~bytes[i]);
    write("bad.zip", bytes);
    EXPECT_FALSE(Unpack(path("bad.zip"), path("out"), QString(), true));
    EXPECT_EQ(Result(), QStringLiteral("ERROR=B.DAT\r\nRESULT=ERROR\r\n"));
    EXPECT_TREE(TreeOf(path("out")), (Tree{{QStringLiteral("a.txt"), "first\r\nline\r\n"}}))
        << "no half file stays";

    // Not an archive at all; without a result file, the box.
    write("junk.zip", RandomBytes(5000, 9));
    // 5000 random bytes with no zip structure, unpacked without a result file.
    EXPECT_FALSE(Unpack(path("junk.zip"), path("out2"), QString(), true, false, QString()));
    // Exactly one box, for the unreadable archive.
    ASSERT_EQ(boxes_.size(), 1);
    EXPECT_EQ(boxes_[0], QStringLiteral("ZZIP|Rozbalení souboru ") + path("junk.zip") +
                             QStringLiteral("\r\nERROR=Archiv ") + path("junk.zip") +
                             QStringLiteral(": Not a zip archive\r\n"));
    // Nothing is unpacked; TreeOf gives an empty tree whether or not out2 was created.
    EXPECT_TREE(TreeOf(path("out2")), Tree());
}

TEST_F(ZipTest, AFullDiskFailsTheItemAndLeavesNoPart)
{
    MakeSource();
    // Packed without self-test, so only the unpacking below meets the limit.
    ASSERT_TRUE(Pack(path("src"), path("z.zip"), QString(), true, true, false));
    {
        // The limit holds only inside this block: 150 * 1024 is 153600 bytes, so B.DAT (307200)
        // and noext (200000) cannot be written, while d.bin (70000) and the small files can.
        const FileSizeLimit limit(150 * 1024);
        EXPECT_FALSE(Unpack(path("z.zip"), path("out"), QString(), true));
    }
    // Both failures are listed before the RESULT line.
    EXPECT_EQ(Result(), QStringLiteral("ERROR=B.DAT\r\nERROR=noext\r\nRESULT=ERROR\r\n"));
    // The expected tree is the source's files without the two that could not be written.
    Tree expected = FilesOnly(TreeOf(path("src")));
    expected.erase(QStringLiteral("B.DAT"));
    expected.erase(QStringLiteral("noext"));
    EXPECT_TREE(FilesOnly(TreeOf(path("out"))), expected) << "the other items are unpacked, no part stays";

    // Packing onto a full disk: no archive, nothing left beside it.
    write("big/r.bin", RandomBytes(400 * 1024, 4));
    {
        // 400 KiB of random bytes barely compress, so the archive passes 153600 bytes while it is
        // written.
        const FileSizeLimit limit(150 * 1024);
        EXPECT_FALSE(Pack(path("big"), path("full/z.zip"), QString(), false, false, false));
    }
    // Only the start and end of the result are checked; the text after "Archiv <path>: " comes
    // from the failed write.
    EXPECT_TRUE(
        Result().startsWith(QStringLiteral("ERROR=Archiv ") + path("full/z.zip") + QStringLiteral(": ")))
        << Result().toStdString();
    EXPECT_TRUE(Result().endsWith(QStringLiteral("RESULT=ERROR\r\n")));
    // The "full" folder holds neither an archive nor a leftover.
    EXPECT_TREE(TreeOf(path("full")), Tree());
}

TEST_F(ZipTest, AHostileArchiveNeverWritesOutside)
{
    write("outside/victim.txt", "victim");
    QDir().mkpath(path("target"));
    // A link to a folder and a link to a file are planted in the target before unpacking.
    ASSERT_TRUE(QFile::link(path("outside"), path("target/planted")));
    ASSERT_TRUE(QFile::link(path("outside/victim.txt"), path("target/plantedfile")));
    const QString abs = path("outside/abs.txt");
    // "..\\inside.txt" is made on Unix, so its backslash is part of the name; "link" is a symbolic
    // link entry to outside, and link/through.txt follows it in the archive.
    PythonZip(path("evil.zip"), {
                                    {QStringLiteral("good.txt"), "good", 0},
                                    {QStringLiteral("../escape.txt"), "x", 0},
                                    {abs, "x", 0},
                                    {QStringLiteral("sub/../../escape2.txt"), "x", 0},
                                    {QStringLiteral("..\\escape3.txt"), "x", kDosMade},
                                    {QStringLiteral("..\\inside.txt"), "inside", 0}, // made on Unix
                                    {QStringLiteral("link"), path("outside").toUtf8(), 0120777},
                                    {QStringLiteral("link/through.txt"), "through", 0},
                                    {QStringLiteral("planted/w.txt"), "x", 0},
                                    {QStringLiteral("plantedfile"), "replaced", 0},
                                    {QStringLiteral("sub/ok.txt"), "ok", 0},
                                });
    EXPECT_FALSE(Unpack(path("evil.zip"), path("target"), QString(), true));
    // The errors come in archive order; "plantedfile" is not among them, because that entry
    // replaces the planted link with a regular file while victim.txt stays as it was.
    EXPECT_EQ(Result(),
              QStringLiteral("ERROR=../escape.txt\r\nERROR=") + abs +
                  QStringLiteral("\r\nERROR=sub/../../escape2.txt\r\nERROR=..\\escape3.txt\r\nERROR=link\r\n"
                                 "ERROR=planted/w.txt\r\nRESULT=ERROR\r\n"));
    EXPECT_TREE(TreeOf(path("outside")), (Tree{{QStringLiteral("victim.txt"), "victim"}}));
    // link/ is a real folder, since the link entry was refused; "planted" stays a link and gets
    // nothing through it.
    EXPECT_TREE(TreeOf(path("target")), (Tree{{QStringLiteral("..\\inside.txt"), "inside"},
                                              {QStringLiteral("good.txt"), "good"},
                                              {QStringLiteral("link/"), {}},
                                              {QStringLiteral("link/through.txt"), "through"},
                                              {QStringLiteral("planted -> link"), {}},
                                              {QStringLiteral("plantedfile"), "replaced"},
                                              {QStringLiteral("sub/"), {}},
                                              {QStringLiteral("sub/ok.txt"), "ok"}}));
    // TreeOf's keys are relative to the test folder, so this checks that no "escape.txt" sits at
    // its top.
    EXPECT_EQ(TreeOf(t_.path()).count(QStringLiteral("escape.txt")), 0u);

    // Without the stored folders every entry lands in the target folder by its last name.
    EXPECT_FALSE(Unpack(path("evil.zip"), path("flat"), QString(), false));
    // Unpacking by last names must not write outside either.
    EXPECT_TREE(TreeOf(path("outside")), (Tree{{QStringLiteral("victim.txt"), "victim"}}));
    // The link entry does not become a link named "link" in the flat target.
    EXPECT_FALSE(QFileInfo(path("flat/link")).isSymLink());
}

TEST_F(ZipTest, AnEntryThatInflatesBeyondItsDeclaredSizeFails)
{
    // 10 MiB of zeros deflated to a few KiB, its declared size then set to 100 bytes in both headers.
    const QString script = QStringLiteral("import sys, zipfile, struct\n"
                                          "z = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)\n"
                                          "z.writestr('big.bin', bytes(10 << 20))\n"
                                          "z.writestr('ok.txt', b'ok')\n"
                                          "z.close()\n"
                                          "d = bytearray(open(sys.argv[1], 'rb').read())\n"
                                          "struct.pack_into('<I', d, 22, 100)\n"
                                          "struct.pack_into('<I', d, d.find(b'PK\\x01\\x02') + 24, 100)\n"
                                          "open(sys.argv[1], 'wb').write(d)\n");
    // Offset 22 of the local header at the start of the file, big.bin's as it was written first,
    // holds the uncompressed size; the first central record found is big.bin's too, with that size
    // at +24.
    ASSERT_EQ(Run(QStringLiteral("python3"), {QStringLiteral("-c"), script, path("bomb.zip")}), 0);
    // The declared 100 bytes against the 10 MiB that inflate must fail this entry.
    EXPECT_FALSE(Unpack(path("bomb.zip"), path("out"), QString(), true));
    EXPECT_EQ(Result(),
              QStringLiteral("ERROR=big.bin: rozbalená data jsou delší než 100 B uvedených v archivu\r\n"
                             "RESULT=ERROR\r\n"));
    // ok.txt, after the failed entry, is still unpacked, and nothing of big.bin stays.
    EXPECT_TREE(TreeOf(path("out")), (Tree{{QStringLiteral("ok.txt"), "ok"}}));
}

TEST_F(ZipTest, AnArchiveWhoseEntriesOverlapIsRefusedWhole)
{
    // One deflated MiB of zeros, then its central-directory record repeated under further names
    // (or under its own), all pointing at the same local header: a few KiB that would unpack to
    // many MiB.
    const QString script = QStringLiteral(
        "import sys, zipfile, struct, io\n"
        "b = io.BytesIO()\n"
        "z = zipfile.ZipFile(b, 'w', zipfile.ZIP_DEFLATED)\n"
        "z.writestr('ok.txt', b'ok')\n"
        "z.writestr('big.bin', bytes(1 << 20))\n"
        "z.close()\n"
        "d = b.getvalue()\n"
        "e = d.rfind(b'PK\\x05\\x06')\n"
        "size, at = struct.unpack_from('<II', d, e + 12)\n"
        "cd = d[at:at + size]\n"
        "first = 46 + sum(struct.unpack_from('<HHH', cd, 28))\n"
        "rec = cd[first:]\n"
        "recs = [cd[:first], rec]\n"
        "for i in range(8):\n"
        "    name = b'big.bin' if sys.argv[2] == 'same' else b'b%03d.bin' % i\n"
        "    r = bytearray(rec[:46]) + name + rec[46 + 7:]\n"
        "    struct.pack_into('<H', r, 28, len(name))\n"
        "    recs.append(bytes(r))\n"
        "new = b''.join(recs)\n"
        "open(sys.argv[1], 'wb').write(d[:at] + new + struct.pack('<4sHHHHIIH', b'PK\\x05\\x06', 0, 0,\n"
        "    len(recs), len(recs), len(new), at, 0))\n");
    // "other" gives the copies the names b000.bin to b007.bin; "same" repeats big.bin; the word
    // reaches the script as its second argument.
    for (const char *names : {"other", "same"}) {
        const QString archive = path("bomb-") + QString::fromLatin1(names) + QStringLiteral(".zip");
        // The script takes the central directory's size and offset from 12 bytes past the end
        // record, skips ok.txt's record (46 fixed bytes plus name, extra and comment lengths),
        // appends big.bin's record 8 times with its 7-byte name swapped and the name length at 28
        // set, and writes an end record counting 10 entries.
        ASSERT_EQ(Run(QStringLiteral("python3"),
                      {QStringLiteral("-c"), script, archive, QString::fromLatin1(names)}),
                  0);
        // The archive stays under 16 KiB.
        ASSERT_LT(QFileInfo(archive).size(), 16 * 1024);
        QByteArray out;
        // Info-ZIP refuses these archives too, and says why.
        EXPECT_NE(Run(QStringLiteral("unzip"), {QStringLiteral("-t"), archive}, QString(), &out), 0)
            << out.data();
        EXPECT_TRUE(out.contains("overlapped components")) << out.data();

        const QString refused =
            QStringLiteral("ERROR=Archiv ") + archive +
            QStringLiteral(": položky archivu se překrývají (možná zip bomba)\r\nRESULT=ERROR\r\n");
        const QString target = path("out-") + QString::fromLatin1(names);
        // A full run and a test-only run without paths both stop with the same line before
        // unpacking anything.
        EXPECT_FALSE(Unpack(archive, target, QString(), true)) << names;
        EXPECT_EQ(Result(), refused);
        EXPECT_TREE(TreeOf(target), Tree()) << "nothing is unpacked";
        EXPECT_FALSE(Unpack(archive, target, QString(), false, true)) << names;
        EXPECT_EQ(Result(), refused);
    }

    // Archives whose entries end in data descriptors or carry Zip64 fields do not overlap.
    const Tree source = MakeAsciiSource();
    // The first maker streams the archive to standard output through the shell, the second forces
    // Zip64 fields with -fz; both run inside src with names relative to it.
    const char *makers[] = {"zip -q -r - . > ../%1", "zip -q -r -fz ../%1 ."};
    int i = 0;
    for (const char *maker : makers) {
        const QString name = QStringLiteral("sound%1.zip").arg(i++);
        ASSERT_EQ(Run(QStringLiteral("sh"), {QStringLiteral("-c"), QString::fromLatin1(maker).arg(name)},
                      path("src")),
                  0);
        // i has already been incremented, so archives sound0 and sound1 go to sound-out1 and
        // sound-out2.
        const QString target = path("sound-out") + QString::number(i);
        EXPECT_TRUE(Unpack(t_.file(name), target, QString(), true)) << maker;
        EXPECT_EQ(Result(), QStringLiteral("RESULT=OK\r\n")) << maker;
        EXPECT_TREE(FilesOnly(TreeOf(target)), source) << maker;
    }
}

TEST_F(ZipTest, ATestOnlyUnpackLeavesTheTargetAlone)
{
    MakeSource();
    ASSERT_TRUE(Pack(path("src"), path("z.zip"), QString(), true, true, false));
    write("target/mine.txt", "mine");
    // A test-only run with paths over a target that already holds a file of its own.
    EXPECT_TRUE(Unpack(path("z.zip"), path("target"), QString(), true, true));
    EXPECT_EQ(Result(), QStringLiteral("RESULT=OK\r\n"));
    EXPECT_TREE(TreeOf(path("target")), (Tree{{QStringLiteral("mine.txt"), "mine"}}));
    EXPECT_TRUE(Unpack(path("z.zip"), path("new/folder"), QString(), true, true));
    // A missing target is still created in a test-only run, but nothing is written into it.
    EXPECT_TREE(TreeOf(path("new")), (Tree{{QStringLiteral("folder/"), {}}})) << "created, left empty";
}

TEST_F(ZipTest, AReadOnlyFileIsNeverReplaced)
{
    const Tree source = MakeSource();
    ASSERT_TRUE(Pack(path("src"), path("z.zip"), QString(), true, true, false));
    // Read for owner, group and others, no write.
    const QFileDevice::Permissions readOnly =
        QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    const struct
    {
        const char *name;
        QByteArray content;
        QFileDevice::Permissions permissions;
    } present[] = {
        {"a.txt", "mine", readOnly},
        {"sub/c.txt", "mine too", QFileDevice::ReadOwner},
        {"noext", "writable", readOnly | QFileDevice::WriteOwner},
    };
    Tree expected = FilesOnly(source);
    for (const auto &p : present) {
        // Writing creates out and out/sub on the way.
        write((QStringLiteral("out/") + QString::fromUtf8(p.name)).toUtf8().constData(), p.content);
        ASSERT_TRUE(QFile::setPermissions(path("out/") + QString::fromUtf8(p.name), p.permissions));
        // The writable file is expected with the archive's content, so its source entry stays in
        // expected.
        if (p.permissions == (readOnly | QFileDevice::WriteOwner))
            continue; // a writable file is replaced
        expected[QString::fromUtf8(p.name)] = p.content;
    }
    EXPECT_FALSE(Unpack(path("z.zip"), path("out"), QString(), true));
    EXPECT_EQ(Result(), QStringLiteral("ERROR=a.txt: soubor je jen pro čtení\r\n"
                                       "ERROR=sub/c.txt: soubor je jen pro čtení\r\nRESULT=ERROR\r\n"));
    EXPECT_TREE(FilesOnly(TreeOf(path("out"))), expected) << "the read-only files stay, the rest is unpacked";
    // Only the nine owner, group and other bits are compared, because QFile::permissions also
    // reports the User flags.
    constexpr QFileDevice::Permissions bits =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup |
        QFileDevice::WriteGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther |
        QFileDevice::ExeOther;
    for (const auto &p : present) {
        // Each read-only file keeps its permissions; the writable one was replaced and is not
        // checked.
        if (p.content != "writable") {
            EXPECT_EQ(QFile::permissions(path("out/") + QString::fromUtf8(p.name)) & bits, p.permissions)
                << p.name;
        }
    }
    // No name holding '#', such as a scratch file, is left in out.
    EXPECT_EQ(QDir(path("out"))
                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                  .filter(QStringLiteral("#")),
              QStringList())
        << "no temporary file stays";
}

TEST_F(ZipTest, DatesOutsideTheDosRangeAreClampedToIt)
{
    const struct
    {
        const char *name;
        QDateTime written;
        const char *stored; // as Info-ZIP lists it
        QDateTime restored;
    } cases[] = {
        {"early.txt", QDateTime(QDate(1970, 6, 15), QTime(12, 0)), "19800101.000000",
         QDateTime(QDate(1980, 1, 1), QTime(0, 0))},
        {"late.txt", QDateTime(QDate(2150, 6, 15), QTime(12, 0)), "21071231.235958",
         QDateTime(QDate(2107, 12, 31), QTime(23, 59, 58))},
        {"within.txt", QDateTime(QDate(2020, 3, 4), QTime(5, 6, 8)), "20200304.050608",
         QDateTime(QDate(2020, 3, 4), QTime(5, 6, 8))},
    };
    for (const auto &c : cases) {
        // write returns the full path; each file holds its own name.
        QFile f(write((QStringLiteral("src/") + QString::fromLatin1(c.name)).toUtf8().constData(), c.name));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // The modification time is set through the open file.
        ASSERT_TRUE(f.setFileTime(c.written, QFileDevice::FileModificationTime));
    }
    ASSERT_TRUE(Pack(path("src"), path("z.zip"), QString(), false, false, true)) << Result().toStdString();
    QByteArray listing;
    // unzip -Z -T prints each time as yyyymmdd.hhmmss, the form of "stored".
    ASSERT_EQ(Run(QStringLiteral("unzip"), {QStringLiteral("-Z"), QStringLiteral("-T"), path("z.zip")},
                  QString(), &listing),
              0);
    ASSERT_TRUE(Unpack(path("z.zip"), path("out"), QString(), true));
    for (const auto &c : cases) {
        // The stored date is followed by a space and the name in the listing line.
        EXPECT_TRUE(listing.contains(QByteArray(c.stored).append(' ').append(c.name))) << c.name << "\n"
                                                                                       << listing.data();
        // The unpacked file's time must equal the clamped value.
        EXPECT_EQ(QFileInfo(path("out/") + QString::fromLatin1(c.name)).lastModified(), c.restored) << c.name;
    }
}

TEST_F(ZipTest, ABackslashInAFileNameStaysInTheName)
{
    // As Info-ZIP does it on Unix: a backslash in a name packed here is part of the name, both
    // ways; in an archive made on MS-DOS it separates folders.
    const Tree source{{QStringLiteral("a.txt"), "a"},
                      {QStringLiteral("odd\\name.txt"), "odd"},
                      {QStringLiteral("odd\\dir/f.txt"), "f"},
                      {QStringLiteral("sub/x\\y.txt"), "xy"}};
    for (const auto &[name, content] : source)
        t_.write(QStringLiteral("src/") + name, content);
    // Packed with self-test, so our own unpacking already had to restore these names.
    ASSERT_TRUE(Pack(path("src"), path("z.zip"), QString(), true, true, true)) << Result().toStdString();
    EXPECT_EQ(Result(), QStringLiteral("RESULT=OK\r\n"));
    // The listing shows the names as stored, backslashes kept and only '/' parting folders.
    EXPECT_EQ(Listing(path("z.zip")),
              (QStringList{QStringLiteral("a.txt"), QStringLiteral("odd\\dir/f.txt"),
                           QStringLiteral("odd\\name.txt"), QStringLiteral("sub/x\\y.txt")}));
    // Info-ZIP on Unix must give back the same tree as ours.
    ASSERT_EQ(Run(QStringLiteral("unzip"),
                  {QStringLiteral("-q"), path("z.zip"), QStringLiteral("-d"), path("infozip")}),
              0);
    EXPECT_TREE(FilesOnly(TreeOf(path("infozip"))), source);
    EXPECT_TRUE(Unpack(path("z.zip"), path("ours"), QString(), true));
    EXPECT_TREE(FilesOnly(TreeOf(path("ours"))), source);

    // An entry made on MS-DOS, where the backslash parts folders.
    PythonZip(path("dos.zip"), {{QStringLiteral("dir\\f.txt"), "f", kDosMade}});
    EXPECT_TRUE(Unpack(path("dos.zip"), path("dos"), QString(), true));
    // The entry unpacks as folder dir with file f.txt.
    EXPECT_TREE(TreeOf(path("dos")),
                (Tree{{QStringLiteral("dir/"), {}}, {QStringLiteral("dir/f.txt"), "f"}}));
}

TEST_F(ZipTest, AMaskUnpacksOnlyTheFoldersOfTheEntriesItSelects)
{
    // Info-ZIP stores every folder as an entry of its own.
    Tree source = MakeAsciiSource();
    // An empty folder and other/x.dat, which the mask below does not select.
    QDir().mkpath(path("src/empty"));
    write("src/other/x.dat", "x");
    ASSERT_EQ(Run(QStringLiteral("zip"),
                  {QStringLiteral("-q"), QStringLiteral("-r"), path("z.zip"), QStringLiteral(".")},
                  path("src")),
              0);
    // Only folders of selected files are made: sub/ for c.txt, but not sub/deeper, empty or other.
    EXPECT_TRUE(Unpack(path("z.zip"), path("txt"), QStringLiteral("*.txt"), true));
    EXPECT_TREE(TreeOf(path("txt")), (Tree{{QStringLiteral("a.txt"), source[QStringLiteral("a.txt")]},
                                           {QStringLiteral("sub/"), {}},
                                           {QStringLiteral("sub/c.txt"), "c"}}));
    EXPECT_TRUE(Unpack(path("z.zip"), path("all"), QString(), true));
    // Without a mask the whole tree comes back, the empty folder included.
    EXPECT_TREE(TreeOf(path("all")), TreeOf(path("src")));
}

} // namespace
