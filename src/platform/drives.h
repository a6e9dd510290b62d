#pragma once
// The drives of the machine: every mounted folder of the mount table is a drive, its mount point
// (with the trailing '/') the drive's root, the file system's label its display name.
//
// Zavex sees drives by letter ("X:\"): the folders that DOSBox mounts keep their letters, and
// the host's places get the free letters from C: on, in the order of their mount points. So a
// letter keeps its meaning whichever types of drive a request lists, and the path layer (hostfs)
// reaches a host drive by the letter that the drive list gave it.
//
// A place is a drive that the desktop's file manager shows, by GLib GIO's rule (the rule that
// file managers use): the root; no mount that GIO counts as the system's own, by its file system
// type (proc, sysfs, cgroup, tmpfs, overlay, ...), its device or its mount point (/boot, /home,
// /var, everything under /dev, /proc and /sys, ...); of the others, what GIO shows (mounts below
// /media, /run/media/<user> and the home folder) and every disk, CD-ROM and network share. So a
// stick does not move to a later letter whenever the system mounts some of its plumbing.
//
// Types, as Windows numbers them:
//  - remote: network file systems (nfs, cifs, smb, sshfs, ...);
//  - CD-ROM: iso9660 and udf, or an optical device;
//  - RAM disk: tmpfs and ramfs;
//  - removable: a disk file system on a removable block device, or mounted below /media or
//    /run/media (where the desktop mounts what is plugged in);
//  - fixed: any other disk file system (a block device, or overlay, btrfs, zfs, ...);
//  - not determined: everything else (proc, sysfs, cgroup, devpts, ...).
#include <QList>
#include <QMap>
#include <QString>

namespace platform::drives {

enum DriveType : int {
    DRIVE_UNKNOWN = 0,
    DRIVE_NO_ROOT_DIR = 1,
    DRIVE_REMOVABLE = 2,
    DRIVE_FIXED = 3,
    DRIVE_REMOTE = 4,
    DRIVE_CDROM = 5,
    DRIVE_RAMDISK = 6,
};

struct Drive
{
    QString root;        // the mount point with its trailing '/', or "X:\" for a lettered drive
    QString displayName; // the label, else a name made from the mount
    int type = DRIVE_UNKNOWN;
    QString folder;     // the host folder of the drive
    bool place = false; // a place of the desktop (see above): only places get letters
};

struct MountEntry
{
    QString device; // the mounted source: "/dev/sdb1", "server:/export", "tmpfs", ...
    QString mountPoint;
    QString fsType;
    bool systemInternal = false; // GIO counts it as the system's own (g_unix_mount_is_system_internal)
    bool desktopShows = false;   // GIO shows it (g_unix_mount_guess_should_display)
};

// Where block devices and labels are looked up; tests point these at folders of their own.
struct DeviceFacts
{
    QString blockClassDir = QStringLiteral("/sys/class/block"); // one entry per block device
    QString labelDir = QStringLiteral("/dev/disk/by-label");    // udev's label links
};

[[nodiscard]] int driveType(const MountEntry &mount, const DeviceFacts &facts);
[[nodiscard]] QString displayName(const MountEntry &mount, const DeviceFacts &facts);
// One drive per mount point in the table's order; a mount point mounted over again keeps its
// first position and takes the facts of its last mount, which is the one visible there.
[[nodiscard]] QList<Drive> drivesOf(const QList<MountEntry> &mounts, const DeviceFacts &facts);

// The drives of this machine: the folders of its mount table, as GIO reads and judges it.
[[nodiscard]] QList<Drive> logicalDrives();

// The drives by letter, in the order of their letters: each folder of DosBoxMounts (letter ->
// host folder) typed and named by the host drive that holds it (its name is the folder's own
// when the folder is no mount point), then each host drive that is a place and whose folder DOSBox
// does not mount, in the order of the mount points, under the letters from C: on that DOSBox
// leaves free. Host drives beyond Z: get no letter.
[[nodiscard]] QList<Drive> letteredDrives(const QMap<QChar, QString> &DosBoxMounts,
                                          const QList<Drive> &HostDrives);
// The same for this machine: DOSBox's drive table (hostfs) and the mount table.
[[nodiscard]] QList<Drive> dosDrives();
// The host folder of a host drive's letter, as dosDrives gives it; '' when that letter is
// DOSBox's or no host drive has it.
[[nodiscard]] QString hostDriveFolder(QChar Letter);

} // namespace platform::drives
