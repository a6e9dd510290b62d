// The drive list from a mount table: types, roots and labels against a made-up device tree, and
// the machine's own table.
#include "platform/drives.h"
#include "support/testdir.h"

#include <QFile>

#include <gtest/gtest.h>

namespace drives = platform::drives;

namespace {

// A block device tree in the shape of /sys/class/block and udev's label links.
class DeviceTree : public ::testing::Test
{
protected:
    void SetUp() override
    {
        disk("sda", "0", "0", {"sda1"});
        disk("sdb", "1", "0", {"sdb1"});
        disk("sr0", "1", "5", {});
        label("sda1", "SYSTEM");
        label("sdb1", "DATA\\x20DISK");
        facts_.blockClassDir = dir_.file(QStringLiteral("class/block"));
        facts_.labelDir = dir_.file(QStringLiteral("by-label"));
    }

    void disk(const char *name, const char *removable, const char *scsiType,
              std::initializer_list<const char *> parts)
    {
        const QString disk = QStringLiteral("devices/") + QLatin1String(name);
        dir_.write(disk + QStringLiteral("/removable"), QByteArray(removable) + '\n');
        dir_.write(disk + QStringLiteral("/device/type"), QByteArray(scsiType) + '\n');
        link(QStringLiteral("class/block/") + QLatin1String(name), QStringLiteral("../../") + disk);
        for (const char *part : parts) {
            dir_.write(disk + QLatin1Char('/') + QLatin1String(part) + QStringLiteral("/partition"), "1\n");
            link(QStringLiteral("class/block/") + QLatin1String(part),
                 QStringLiteral("../../") + disk + QLatin1Char('/') + QLatin1String(part));
        }
    }
    void label(const char *device, const char *name)
    {
        link(QStringLiteral("by-label/") + QLatin1String(name),
             QStringLiteral("../../") + QLatin1String(device));
    }
    void link(const QString &at, const QString &target)
    {
        dir_.write(at, {});
        QFile::remove(dir_.file(at));
        ASSERT_TRUE(QFile::link(target, dir_.file(at))) << at.toStdString();
    }

    TestDir dir_;
    drives::DeviceFacts facts_;
};

struct MountCase
{
    const char *line;
    const char *root;
    const char *name;
    int type;
};

const MountCase kMounts[] = {
    {"/dev/sda1 / ext4 rw 0 0", "/", "SYSTEM", drives::DRIVE_FIXED},
    {"/dev/sdb1 /mnt/usb vfat rw 0 0", "/mnt/usb/", "DATA DISK", drives::DRIVE_REMOVABLE},
    {"/dev/sr0 /mnt/cd iso9660 ro 0 0", "/mnt/cd/", "cd", drives::DRIVE_CDROM},
    {"/dev/sr0 /mnt/dvd ext2 ro 0 0", "/mnt/dvd/", "dvd", drives::DRIVE_CDROM},
    {"/dev/loop9 /mnt/image udf ro 0 0", "/mnt/image/", "image", drives::DRIVE_CDROM},
    {"server:/export /mnt/nfs nfs4 rw 0 0", "/mnt/nfs/", "server:/export", drives::DRIVE_REMOTE},
    {"//srv/share /mnt/smb cifs rw 0 0", "/mnt/smb/", "//srv/share", drives::DRIVE_REMOTE},
    {"u@host:/data /home/u/remote fuse.sshfs rw 0 0", "/home/u/remote/", "u@host:/data",
     drives::DRIVE_REMOTE},
    {"tmpfs /run tmpfs rw 0 0", "/run/", "run", drives::DRIVE_RAMDISK},
    {"none /mnt/ram ramfs rw 0 0", "/mnt/ram/", "ram", drives::DRIVE_RAMDISK},
    {"/dev/sdc1 /media/u/STICK ext4 rw 0 0", "/media/u/STICK/", "STICK", drives::DRIVE_REMOVABLE},
    {"/dev/sdc1 /run/media/u/K ext4 rw 0 0", "/run/media/u/K/", "K", drives::DRIVE_REMOVABLE},
    {"/dev/sdc1 /mnt/other ext4 rw 0 0", "/mnt/other/", "other", drives::DRIVE_FIXED},
    {"overlay /var/lib/box overlay rw 0 0", "/var/lib/box/", "box", drives::DRIVE_FIXED},
    {"/dev/sda1 /mnt/my\\040disk\\134x ext4 rw 0 0", "/mnt/my disk\\x/", "SYSTEM", drives::DRIVE_FIXED},
    {"proc /proc proc rw 0 0", "/proc/", "proc", drives::DRIVE_UNKNOWN},
    {"cgroup2 /sys/fs/cgroup cgroup2 rw 0 0", "/sys/fs/cgroup/", "cgroup", drives::DRIVE_UNKNOWN},
    {"portal /run/user/1000/doc fuse.portal rw 0 0", "/run/user/1000/doc/", "doc", drives::DRIVE_UNKNOWN},
};

TEST_F(DeviceTree, TypesRootsAndNamesOfMounts)
{
    for (const MountCase &c : kMounts) {
        SCOPED_TRACE(c.line);
        const QList<drives::Drive> list = drives::drivesOf(drives::parseMountTable(c.line), facts_);
        ASSERT_EQ(list.size(), 1);
        EXPECT_EQ(list[0].root, QString::fromUtf8(c.root));
        EXPECT_EQ(list[0].displayName, QString::fromUtf8(c.name));
        EXPECT_EQ(list[0].type, c.type);
    }
}

TEST_F(DeviceTree, MountPointMountedOverKeepsItsPlaceAndShowsTheLastMount)
{
    const QList<drives::Drive> list =
        drives::drivesOf(drives::parseMountTable("tmpfs /mnt/a tmpfs rw 0 0\n"
                                                 "/dev/sda1 / ext4 rw 0 0\n"
                                                 "\n"
                                                 "/dev/sdb1 /mnt/a vfat rw 0 0\n"),
                         facts_);
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].root, QStringLiteral("/mnt/a/"));
    EXPECT_EQ(list[0].type, drives::DRIVE_REMOVABLE);
    EXPECT_EQ(list[0].displayName, QStringLiteral("DATA DISK"));
    EXPECT_EQ(list[1].root, QStringLiteral("/"));
}

drives::Drive HostDrive(const char *folder, const char *name, int type)
{
    QString root = QString::fromUtf8(folder);
    if (!root.endsWith(QLatin1Char('/')))
        root += QLatin1Char('/');
    return {root, QString::fromUtf8(name), type, QString::fromUtf8(folder)};
}

// A drive as "root|name|type|folder".
QStringList Described(const QList<drives::Drive> &list)
{
    QStringList out;
    for (const drives::Drive &d : list)
        out << d.root + QLatin1Char('|') + d.displayName + QLatin1Char('|') + QString::number(d.type) +
                   QLatin1Char('|') + d.folder;
    return out;
}

TEST(LetteredDrives, DosBoxKeepsItsLettersAndTheHostTakesTheFreeOnesByMountPoint)
{
    const QList<drives::Drive> host = {
        HostDrive("/", "SYSTEM", drives::DRIVE_FIXED),
        HostDrive("/run", "run", drives::DRIVE_RAMDISK),
        HostDrive("/proc", "proc", drives::DRIVE_UNKNOWN),
        HostDrive("/media/u/STICK", "STICK", drives::DRIVE_REMOVABLE),
        HostDrive("/boot", "boot", drives::DRIVE_FIXED),
        HostDrive("/mnt/nfs", "srv:/x", drives::DRIVE_REMOTE),
        HostDrive("/mnt/dosd", "DOSD", drives::DRIVE_FIXED),
    };
    const QMap<QChar, QString> dosbox = {{QLatin1Char('C'), QStringLiteral("/home/u/zavex")},
                                         {QLatin1Char('E'), QStringLiteral("/mnt/dosd/")},
                                         {QLatin1Char('A'), QStringLiteral("/run/floppy")}};
    EXPECT_EQ(Described(drives::letteredDrives(dosbox, host)),
              (QStringList{
                  QStringLiteral("A:\\|floppy|6|/run/floppy"),  // typed by the drive under it
                  QStringLiteral("C:\\|zavex|3|/home/u/zavex"), // a folder keeps its own name
                  QStringLiteral("D:\\|SYSTEM|3|/"),            // free letters from C: on
                  QStringLiteral("E:\\|DOSD|3|/mnt/dosd/"),     // a mount point shows its name
                  QStringLiteral("F:\\|boot|3|/boot"),          // in the order of mount points
                  QStringLiteral("G:\\|STICK|2|/media/u/STICK"),
                  QStringLiteral("H:\\|srv:/x|4|/mnt/nfs"),
                  QStringLiteral("I:\\|run|6|/run"),
              }));
}

TEST(LetteredDrives, HostDrivesBeyondZGetNoLetter)
{
    QList<drives::Drive> host;
    for (int i = 0; i < 30; ++i)
        host << HostDrive(qPrintable(QStringLiteral("/mnt/d%1").arg(i, 2, 10, QLatin1Char('0'))), "d",
                          drives::DRIVE_FIXED);
    const QList<drives::Drive> list =
        drives::letteredDrives({{QLatin1Char('Z'), QStringLiteral("/home/u/zavex")}}, host);
    ASSERT_EQ(list.size(), 24); // C: to Y: for the host, Z: for DOSBox
    EXPECT_EQ(list[0].folder, QStringLiteral("/mnt/d00"));
    EXPECT_EQ(list[22].root, QStringLiteral("Y:\\"));
    EXPECT_EQ(list[22].folder, QStringLiteral("/mnt/d22"));
    EXPECT_EQ(list[23].root, QStringLiteral("Z:\\"));
}

TEST(LogicalDrives, ListsTheRootFolderAndOnlyFolders)
{
    const QList<drives::Drive> list = drives::logicalDrives();
    bool rootSeen = false;
    for (const drives::Drive &drive : list) {
        EXPECT_TRUE(drive.root.endsWith(QLatin1Char('/')));
        EXPECT_TRUE(QFileInfo(drive.root).isDir()) << drive.root.toStdString();
        if (drive.root == QLatin1String("/")) {
            rootSeen = true;
            EXPECT_EQ(drive.type, drives::DRIVE_FIXED);
        }
    }
    EXPECT_TRUE(rootSeen);
}

} // namespace
