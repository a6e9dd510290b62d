// The drive list from a mount table: types, roots, labels and places against a made-up device tree,
// and the machine's own table.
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
    // SetUp builds three disks under the test folder. sda is not removable and has partition sda1,
    // labelled SYSTEM. sdb is removable and has partition sdb1, whose label link name keeps an
    // escape sequence. sr0 is removable, has device type 5 and no partitions. It then points
    // facts_ at the two folders the code under test reads.
    void SetUp() override
    {
        disk("sda", "0", "0", {"sda1"});
        disk("sdb", "1", "0", {"sdb1"});
        disk("sr0", "1", "5", {});
        label("sda1", "SYSTEM");
        // The table below expects this label to show as "DATA DISK", so the escape in the link
        // name must be undone when the drive is named.
        label("sdb1", "DATA\\x20DISK");
        // These two paths are all that tie facts_ to the test tree. The devices/ folder is reached
        // only through the relative links made by disk().
        facts_.blockClassDir = dir_.file(QStringLiteral("class/block"));
        facts_.labelDir = dir_.file(QStringLiteral("by-label"));
    }

    // Each attribute is written with a trailing newline, in the form of a sysfs attribute file.
    // class/block/<name> links back to devices/<name>. Each partition gets a subfolder holding
    // partition=1 and its own class/block link. The "../../" targets resolve from class/block/ to
    // the test folder, so the tree works wherever the TestDir lives.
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
    // The relative target has the shape of udev's by-label links. From by-label/ it resolves to a
    // place outside the test tree, so only its last component names the device.
    void label(const char *device, const char *name)
    {
        link(QStringLiteral("by-label/") + QLatin1String(name),
             QStringLiteral("../../") + QLatin1String(device));
    }
    // The empty write followed by a removal leaves behind the parent folders, which QFile::link
    // does not make. A failed ASSERT here ends only this helper, and the test then goes on from
    // its caller.
    void link(const QString &at, const QString &target)
    {
        dir_.write(at, {});
        QFile::remove(dir_.file(at));
        ASSERT_TRUE(QFile::link(target, dir_.file(at))) << at.toStdString();
    }

    TestDir dir_;
    // This is the only input besides the mount list that drivesOf reads in these tests, so its two
    // folders decide every device lookup.
    drives::DeviceFacts facts_;
};

// One mount entry given alone, with the root, display name and type expected for it.
struct MountCase
{
    drives::MountEntry mount;
    const char *root;
    const char *name;
    int type;
};

// The mount is built from the device, mount point and file system type in that order. Its other
// fields keep their defaults, which the places test overrides.
drives::MountEntry Mount(const char *device, const char *mountPoint, const char *fsType)
{
    return {QString::fromUtf8(device), QString::fromUtf8(mountPoint), QString::fromUtf8(fsType)};
}

// Both sr0 rows come out as CDROM whatever their file system, while loop9 has no entry in the tree
// and is CDROM through udf. /dev/sdc1 has no entry either: it is removable only under /media/ or
// /run/media/, and fixed elsewhere. A drive with no label is named by the last component of its
// mount point, and a network mount is named by its source. Every root gains one trailing slash,
// and the backslash in "/mnt/my disk\x" is kept as it stands.
const MountCase kMounts[] = {
    {Mount("/dev/sda1", "/", "ext4"), "/", "SYSTEM", drives::DRIVE_FIXED},
    {Mount("/dev/sdb1", "/mnt/usb", "vfat"), "/mnt/usb/", "DATA DISK", drives::DRIVE_REMOVABLE},
    {Mount("/dev/sr0", "/mnt/cd", "iso9660"), "/mnt/cd/", "cd", drives::DRIVE_CDROM},
    {Mount("/dev/sr0", "/mnt/dvd", "ext2"), "/mnt/dvd/", "dvd", drives::DRIVE_CDROM},
    {Mount("/dev/loop9", "/mnt/image", "udf"), "/mnt/image/", "image", drives::DRIVE_CDROM},
    {Mount("server:/export", "/mnt/nfs", "nfs4"), "/mnt/nfs/", "server:/export", drives::DRIVE_REMOTE},
    {Mount("//srv/share", "/mnt/smb", "cifs"), "/mnt/smb/", "//srv/share", drives::DRIVE_REMOTE},
    {Mount("u@host:/data", "/home/u/remote", "fuse.sshfs"), "/home/u/remote/", "u@host:/data",
     drives::DRIVE_REMOTE},
    {Mount("tmpfs", "/run", "tmpfs"), "/run/", "run", drives::DRIVE_RAMDISK},
    {Mount("none", "/mnt/ram", "ramfs"), "/mnt/ram/", "ram", drives::DRIVE_RAMDISK},
    {Mount("/dev/sdc1", "/media/u/STICK", "ext4"), "/media/u/STICK/", "STICK", drives::DRIVE_REMOVABLE},
    {Mount("/dev/sdc1", "/run/media/u/K", "ext4"), "/run/media/u/K/", "K", drives::DRIVE_REMOVABLE},
    {Mount("/dev/sdc1", "/mnt/other", "ext4"), "/mnt/other/", "other", drives::DRIVE_FIXED},
    {Mount("overlay", "/var/lib/box", "overlay"), "/var/lib/box/", "box", drives::DRIVE_FIXED},
    {Mount("/dev/sda1", "/mnt/my disk\\x", "ext4"), "/mnt/my disk\\x/", "SYSTEM", drives::DRIVE_FIXED},
    {Mount("proc", "/proc", "proc"), "/proc/", "proc", drives::DRIVE_UNKNOWN},
    {Mount("cgroup2", "/sys/fs/cgroup", "cgroup2"), "/sys/fs/cgroup/", "cgroup", drives::DRIVE_UNKNOWN},
    {Mount("portal", "/run/user/1000/doc", "fuse.portal"), "/run/user/1000/doc/", "doc",
     drives::DRIVE_UNKNOWN},
};

TEST_F(DeviceTree, TypesRootsAndNamesOfMounts)
{
    // Each row is listed on its own so that no mount can change another's result. SCOPED_TRACE
    // tags any failure with that row's root.
    for (const MountCase &c : kMounts) {
        SCOPED_TRACE(c.root);
        const QList<drives::Drive> list = drives::drivesOf({c.mount}, facts_);
        ASSERT_EQ(list.size(), 1);
        EXPECT_EQ(list[0].root, QString::fromUtf8(c.root));
        EXPECT_EQ(list[0].displayName, QString::fromUtf8(c.name));
        EXPECT_EQ(list[0].type, c.type);
    }
}

TEST_F(DeviceTree, MountPointMountedOverKeepsItsPositionAndShowsTheLastMount)
{
    // /mnt/a is mounted twice, first as tmpfs and later over it as sdb1. The test expects one
    // entry for it, still ahead of "/", with the type and label of the later mount.
    const QList<drives::Drive> list =
        drives::drivesOf({Mount("tmpfs", "/mnt/a", "tmpfs"), Mount("/dev/sda1", "/", "ext4"),
                          Mount("/dev/sdb1", "/mnt/a", "vfat")},
                         facts_);
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].root, QStringLiteral("/mnt/a/"));
    EXPECT_EQ(list[0].type, drives::DRIVE_REMOVABLE);
    EXPECT_EQ(list[0].displayName, QStringLiteral("DATA DISK"));
    EXPECT_EQ(list[1].root, QStringLiteral("/"));
}

// What GIO says of a mount (the system's own; shown by the desktop) and the drive's type decide
// whether it is a place.
TEST_F(DeviceTree, PlacesAreTheRootAndWhatTheDesktopShowsOrADiskOrShareOfTheUsers)
{
    // Each row sets the two flags the mount entry carries. place is the result expected from
    // drivesOf for that combination and that mount.
    const struct
    {
        drives::MountEntry mount;
        bool systemInternal, desktopShows, place;
    } cases[] = {
        {Mount("overlay", "/", "overlay"), true, false, true}, // the root, whatever GIO says
        {Mount("tmpfs", "/dev/shm", "tmpfs"), true, false, false},
        {Mount("tmpfs", "/run/user/1000", "tmpfs"), true, false, false},
        {Mount("/dev/sda1", "/boot", "ext4"), true, false, false}, // seen through the root
        {Mount("/dev/sdb1", "/media/u/STICK", "vfat"), false, true, true},
        {Mount("/dev/sdc1", "/mnt/data", "ext4"), false, false, true},
        {Mount("server:/export", "/mnt/nfs", "nfs4"), false, false, true},
        {Mount("/dev/sr0", "/mnt/cd", "iso9660"), false, false, true},
        {Mount("vault", "/home/u/Private", "fuse.encfs"), false, true, true},
        {Mount("portal", "/run/user/1000/doc", "fuse.portal"), false, false, false},
        {Mount("none", "/mnt/ram", "ramfs"), false, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mount.mountPoint.toStdString());
        // The row is copied, because Mount() leaves both flags at their defaults and the flags are
        // set here.
        drives::MountEntry mount = c.mount;
        mount.systemInternal = c.systemInternal;
        mount.desktopShows = c.desktopShows;
        const QList<drives::Drive> list = drives::drivesOf({mount}, facts_);
        ASSERT_EQ(list.size(), 1);
        EXPECT_EQ(list[0].place, c.place);
    }
}

// The drive is built as drivesOf would report it. The root gets exactly one trailing slash, and
// the folder is kept as given: "/mnt/data" gives root "/mnt/data/" and folder "/mnt/data".
drives::Drive HostDrive(const char *folder, const char *name, int type, bool place = true)
{
    QString root = QString::fromUtf8(folder);
    if (!root.endsWith(QLatin1Char('/')))
        root += QLatin1Char('/');
    return {root, QString::fromUtf8(name), type, QString::fromUtf8(folder), place};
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

// The host drives with place false (/run, /proc, /boot) get no letter. /mnt/dosd is reached
// through E:, so it is not lettered again. The mapped letters A:, C: and E: keep their folders as
// written, with or without a trailing slash. Free letters are handed out upward from C:, skipping
// taken ones, so "/" gets D:. The result is ordered by letter, and each root has the form "X:\".
TEST(LetteredDrives, DosBoxKeepsItsLettersAndTheHostTakesTheFreeOnesByMountPoint)
{
    const QList<drives::Drive> host = {
        HostDrive("/", "SYSTEM", drives::DRIVE_FIXED),
        HostDrive("/run", "run", drives::DRIVE_RAMDISK, false),
        HostDrive("/proc", "proc", drives::DRIVE_UNKNOWN, false),
        HostDrive("/media/u/STICK", "STICK", drives::DRIVE_REMOVABLE),
        HostDrive("/boot", "boot", drives::DRIVE_FIXED, false),
        HostDrive("/mnt/data", "DATA", drives::DRIVE_FIXED),
        HostDrive("/mnt/nfs", "srv:/x", drives::DRIVE_REMOTE),
        HostDrive("/mnt/dosd", "DOSD", drives::DRIVE_FIXED),
    };
    const QMap<QChar, QString> dosbox = {{QLatin1Char('C'), QStringLiteral("/home/u/zavex")},
                                         {QLatin1Char('E'), QStringLiteral("/mnt/dosd/")},
                                         {QLatin1Char('A'), QStringLiteral("/run/floppy")}};
    EXPECT_EQ(Described(drives::letteredDrives(dosbox, host)),
              (QStringList{
                  QStringLiteral("A:\\|floppy|6|/run/floppy"),   // typed by the drive under it
                  QStringLiteral("C:\\|zavex|3|/home/u/zavex"),  // a folder keeps its own name
                  QStringLiteral("D:\\|SYSTEM|3|/"),             // free letters from C: on
                  QStringLiteral("E:\\|DOSD|3|/mnt/dosd/"),      // a mount point shows its name
                  QStringLiteral("F:\\|STICK|2|/media/u/STICK"), // places in the order of mount points
                  QStringLiteral("G:\\|DATA|3|/mnt/data"),
                  QStringLiteral("H:\\|srv:/x|4|/mnt/nfs"),
              }));
}

TEST(LetteredDrives, HostDrivesBeyondZGetNoLetter)
{
    QList<drives::Drive> host;
    // The index is zero-padded to two digits, so mount-point order is the same as loop order.
    for (int i = 0; i < 30; ++i)
        host << HostDrive(qPrintable(QStringLiteral("/mnt/d%1").arg(i, 2, 10, QLatin1Char('0'))), "d",
                          drives::DRIVE_FIXED);
    const QList<drives::Drive> list =
        drives::letteredDrives({{QLatin1Char('Z'), QStringLiteral("/home/u/zavex")}}, host);
    // With Z: taken, C: to Y: leaves 23 letters. d00 to d22 get them and d23 to d29 are dropped.
    // That gives 23 host drives plus Z:, for 24 in all.
    ASSERT_EQ(list.size(), 24); // C: to Y: for the host, Z: for DOSBox
    EXPECT_EQ(list[0].folder, QStringLiteral("/mnt/d00"));
    EXPECT_EQ(list[22].root, QStringLiteral("Y:\\"));
    EXPECT_EQ(list[22].folder, QStringLiteral("/mnt/d22"));
    EXPECT_EQ(list[23].root, QStringLiteral("Z:\\"));
}

TEST(LogicalDrives, ListsTheRootFolderAndOnlyFoldersAndMakesNoPlaceOfThePlumbing)
{
    // The list comes from this machine's own mount table, so only properties that must hold on any
    // host are checked.
    const QList<drives::Drive> list = drives::logicalDrives();
    bool rootSeen = false;
    for (const drives::Drive &drive : list) {
        SCOPED_TRACE(drive.root.toStdString());
        EXPECT_TRUE(drive.root.endsWith(QLatin1Char('/')));
        EXPECT_TRUE(QFileInfo(drive.root).isDir());
        if (drive.root == QLatin1String("/")) {
            rootSeen = true;
            EXPECT_EQ(drive.type, drives::DRIVE_FIXED);
            EXPECT_TRUE(drive.place);
        }
        if (drive.type == drives::DRIVE_RAMDISK || drive.root.startsWith(QLatin1String("/dev/")) ||
            drive.root.startsWith(QLatin1String("/proc/")) || drive.root.startsWith(QLatin1String("/sys/"))) {
            EXPECT_FALSE(drive.place);
        }
    }
    // The root folder must be listed even when nothing else is.
    EXPECT_TRUE(rootSeen);
}

} // namespace
