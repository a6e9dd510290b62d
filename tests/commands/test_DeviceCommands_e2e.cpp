// The printer and drive lists through the built program: a real CUPS scheduler with two queues,
// and drives mounted for the program alone, listed in the code page the request asks for.
#include "commandhost.h"
#include "support/cupsscheduler.h"
#include "support/skip.h"

namespace {

class Printers : public CommandHost
{
};

TEST_F(Printers, AreListedInCupsOrderAsLinesOfTheOutputFile)
{
    if (!QFile::exists(QString::fromLatin1(kCupsd)))
        TESSVAR_SKIP_FOR_MISSING("cupsd is not installed");
    CupsScheduler cups;
    ASSERT_TRUE(cups.waitUntilRunning());
    ASSERT_TRUE(cups.addQueue(QStringLiteral("Zeta_Laser")));
    ASSERT_TRUE(cups.addQueue(QStringLiteral("alfa-ink")));
    ASSERT_TRUE(cups.addInstance(QStringLiteral("alfa-ink/koncept")));
    serve({QStringLiteral("CUPS_SERVER=") + cups.socket(), QStringLiteral("HOME=") + cups.home()});
    writeFile(req(QStringLiteral("TISK.TXT")), "old");

    run(QStringLiteral("P.PAR"),
        "COMMAND=GETPRINTERS\r\nFILE=" + req(QStringLiteral("TISK.TXT")).toUtf8() + "\r\n");

    EXPECT_EQ(bytesOf(req(QStringLiteral("TISK.TXT"))),
              QByteArray("alfa-ink\r\nalfa-ink/koncept\r\nZeta_Laser\r\n"));
    EXPECT_EQ(t_.lines(QStringLiteral("errors")), QStringList());
}

// The program runs in a mount namespace of its own with a RAM disk mounted at "Účetní data" (which
// DOSBox mounts as D:), a file system of its own mounted below /media, as the desktop mounts a
// stick, and RAM disks over /run/lock and /dev/shm, as the system mounts them; DOSBox mounts the
// work folder as C:.
class Drives : public CommandHost
{
protected:
    void SetUp() override
    {
        QDir().mkpath(ram_);
        writeFile(t_.work() + QStringLiteral("/DOSBOX/dosbox.cfg"),
                  "[autoexec]\nmount c \"" + t_.work().toUtf8() + "\"\nmount d \"" + ram_.toUtf8() +
                      "\"\nc:\n");
        const QString script = QStringLiteral(
            "mount -t tmpfs -o size=64k tmpfs \"$0\" && mount -t tmpfs -o size=64k tmpfs /media && "
            "mkdir -p /run/lock && mount -t tmpfs -o size=64k tmpfs /run/lock && "
            "mount -t tmpfs -o size=64k tmpfs /dev/shm && truncate -s 1M \"$1\" && mkfs.ext2 -q -F \"$1\" && "
            "mkdir \"/media/KLÍČ\" && mount -o loop \"$1\" \"/media/KLÍČ\" && shift && exec \"$@\"");
        if (!serveWithMounts(script, {ram_, stickImage_}))
            TESSVAR_SKIP_FOR_MISSING(
                "needs root, unshare, mkfs.ext2 and the right to mount drives of its own");
    }

    // A file on the stick, as the program sees it.
    [[nodiscard]] QByteArray stickFile(const QString &name) const
    {
        return bytesOf(QStringLiteral("/proc/%1/root/media/KLÍČ/").arg(program_->processId()) + name);
    }

    // The root ("X:\\") of the listed drive of that display name (as the list writes it).
    [[nodiscard]] QByteArray rootOf(const QByteArray &name) const
    {
        for (const QByteArray &line : listLines()) {
            const QList<QByteArray> fields = line.split('\x07');
            if (fields.size() >= 2 && fields[1] == name)
                return fields[0];
        }
        return QByteArray();
    }
    static bool isLetterRoot(const QByteArray &root)
    {
        return root.size() == 3 && root[0] >= 'A' && root[0] <= 'Z' && root.endsWith(":\\");
    }
    void TearDown() override
    {
        CommandHost::TearDown();
        EXPECT_EQ(t_.lines(QStringLiteral("errors")), QStringList());
    }

    // The lines of the drive list, split at CR LF.
    [[nodiscard]] QList<QByteArray> listLines() const
    {
        QList<QByteArray> lines = bytesOf(req(QStringLiteral("DISKY.TXT"))).split('\n');
        EXPECT_TRUE(lines.last().isEmpty());
        lines.removeLast();
        for (QByteArray &line : lines) {
            EXPECT_TRUE(line.endsWith('\r'));
            line.chop(1);
        }
        return lines;
    }

    const QString root_ = QFileInfo(t_.work()).absolutePath();
    const QString ram_ = root_ + QStringLiteral("/Účetní data");
    const QString stickImage_ = root_ + QStringLiteral("/stick.img");
};

TEST_F(Drives, AreWrittenInTheCodePageOfTheRequest)
{
    const struct
    {
        const char *codePage;
        QByteArray name; // "Účetní data"
    } cases[] = {
        {"852", "\xE9\x9F"
                "etn\xA1 data"},
        {"latin", "\xE9\x9F"
                  "etn\xA1 data"},
        {"LAT", "\xE9\x9F"
                "etn\xA1 data"},
        {"895", "\x97\x87"
                "etn\xA1 data"},
        {"Kamenicky", "\x97\x87"
                      "etn\xA1 data"},
        {"KAM", "\x97\x87"
                "etn\xA1 data"},
        {"850", "\xE9?etn\xA1 data"},
        {"ASCII", "\xE9?etn\xA1 data"},
        {"", "\xDA\xE8"
             "etn\xED data"},
        {"1250", "\xDA\xE8"
                 "etn\xED data"},
        {"UTF8", "\xDA\xE8"
                 "etn\xED data"},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.codePage);
        run(QStringLiteral("D%1.PAR").arg(++n),
            "COMMAND=GETDISCS\r\nDISKY.TXT\r\nALL\r\n1\r\n" + QByteArray(c.codePage) + "\r\n");
        const QByteArray root = rootOf(c.name);
        EXPECT_EQ(root, QByteArray("D:\\")) << bytesOf(req(QStringLiteral("DISKY.TXT"))).toStdString();
        EXPECT_TRUE(listLines().contains(root + "\x07" + c.name +
                                         "\x07"
                                         "DRIVE_RAMDISK"));
    }
}

TEST_F(Drives, RemovableDrivesAreListedByDefault)
{
    run(QStringLiteral("D1.PAR"),
        "COMMAND=GETDISCS\r\nFILE=DISKY.TXT\r\nWITHDISCTYPE=ANO\r\nCODEPAGE=852\r\n");
    const QList<QByteArray> lines = listLines();
    ASSERT_FALSE(lines.isEmpty());
    bool stickSeen = false;
    for (const QByteArray &line : lines) {
        const QList<QByteArray> fields = line.split('\x07');
        ASSERT_EQ(fields.size(), 3) << line.toStdString();
        EXPECT_EQ(fields[2], QByteArray("DRIVE_REMOVABLE"));
        stickSeen = stickSeen || (isLetterRoot(fields[0]) && fields[1] == QByteArray("KL\xD6\xAC"));
    }
    EXPECT_TRUE(stickSeen);

    run(QStringLiteral("D2.PAR"),
        "COMMAND=GETDISCS\r\nFILE=DISKY.TXT\r\nTYPE=NEZNAMY\r\nWITHDISCTYPE=NO\r\n");
    stickSeen = false;
    for (const QByteArray &line : listLines()) {
        EXPECT_EQ(line.count('\x07'), 1) << line.toStdString();
        stickSeen = stickSeen || (isLetterRoot(line.left(3)) && line.endsWith("\x07KL\xCD\xC8"));
    }
    EXPECT_TRUE(stickSeen);
}

TEST_F(Drives, ALetterKeepsItsMeaningWhateverTypeIsAskedAndReachesItsDrive)
{
    run(QStringLiteral("D1.PAR"), "COMMAND=GETDISCS\r\nFILE=DISKY.TXT\r\nTYPE=ALL\r\nWITHDISCTYPE=ANO\r\n");
    const QList<QByteArray> all = listLines();
    ASSERT_FALSE(all.isEmpty());
    EXPECT_TRUE(all[0].startsWith("C:\\\x07work\x07")) << all[0].toStdString(); // DOSBox's C: first
    const QByteArray stick = rootOf("KL\xCD\xC8");
    ASSERT_TRUE(isLetterRoot(stick)) << stick.toStdString();
    for (const QByteArray &line : all)
        EXPECT_TRUE(isLetterRoot(line.left(3))) << line.toStdString();

    run(QStringLiteral("D2.PAR"), "COMMAND=GETDISCS\r\nFILE=DISKY.TXT\r\nTYPE=REMOVABLE\r\n");
    EXPECT_EQ(rootOf("KL\xCD\xC8"), stick);

    // Our own commands write to the stick by its letter.
    writeFile(req(QStringLiteral("A.TXT")), "obsah");
    run(QStringLiteral("C1.PAR"), "COMMAND=FILECOPY\r\nFROM=A.TXT\r\nTO=" + stick + "ZALOHA.TXT\r\n");
    EXPECT_EQ(stickFile(QStringLiteral("ZALOHA.TXT")), QByteArray("obsah"));
    EXPECT_EQ(t_.lines(QStringLiteral("msgbox")), QStringList());
}

// A file manager shows the stick but neither the RAM disks of the system nor a RAM disk of
// the user's, so only the stick gets a letter of its own; DOSBox's D: keeps the user's RAM disk.
TEST_F(Drives, OnlyPlacesOfTheDesktopGetLettersOfTheirOwn)
{
    run(QStringLiteral("D1.PAR"), "COMMAND=GETDISCS\r\nFILE=DISKY.TXT\r\nTYPE=ALL\r\nWITHDISCTYPE=ANO\r\n");
    const QList<QByteArray> lines = listLines();
    const QByteArray list = bytesOf(req(QStringLiteral("DISKY.TXT")));
    EXPECT_TRUE(isLetterRoot(rootOf("KL\xCD\xC8"))) << list.toStdString();
    EXPECT_EQ(rootOf("lock"), QByteArray()) << list.toStdString();
    EXPECT_EQ(rootOf("shm"), QByteArray()) << list.toStdString();
    int ramDisks = 0;
    for (const QByteArray &line : lines)
        ramDisks += line.endsWith("\x07"
                                  "DRIVE_RAMDISK")
                        ? 1
                        : 0;
    EXPECT_EQ(ramDisks, 1) << list.toStdString(); // D:
}

} // namespace
