/*
 * Turns the mount table into drives and hands out DOS letters. logicalDrives reads GIO's table
 * into MountEntry values, and drivesOf makes one Drive per mount point, with driveType judging by
 * file-system type and the sysfs flags of the block device and displayName preferring the udev
 * label. letteredDrives then types each DOSBox folder by the host drive that holds it and gives
 * the remaining places the letters DOSBox leaves free. dosDrives and hostDriveFolder rebuild all
 * of this on each call, so they follow the current mounts. DeviceFacts carries the sysfs and udev
 * folders that are read.
 */
#include "platform/drives.h"

#include "platform/hostfs.h"

// GLib's headers name a field "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <gio/gunixmounts.h>
#pragma pop_macro("signals")

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <memory>

namespace platform::drives {

namespace {

// Exact, case-sensitive comparison with whole names, so "fuse.sshfs" must match in full and a
// prefix never does.
bool inSet(const QString &fsType, std::initializer_list<const char *> set)
{
    for (const char *name : set) {
        if (fsType == QLatin1String(name))
            return true;
    }
    return false;
}

bool isNetworkType(const QString &fsType)
{
    return inSet(fsType, {"nfs", "nfs4", "cifs", "smb3", "smbfs", "ncpfs", "afs", "coda", "ceph", "glusterfs",
                          "lustre", "davfs", "9p", "fuse.sshfs", "fuse.davfs", "fuse.rclone", "fuse.s3fs",
                          "fuse.glusterfs", "fuse.cephfs"});
}

bool isDiskType(const QString &fsType)
{
    return inSet(fsType, {"ext2", "ext3", "ext4", "xfs", "btrfs", "zfs", "jfs", "reiserfs", "f2fs", "vfat",
                          "msdos", "exfat", "ntfs", "ntfs3", "fuseblk", "hfs", "hfsplus", "overlay"});
}

// GIO's mount table and its entries, released together.
struct FreeMountList
{
    void operator()(GList *list) const noexcept
    {
        g_list_free_full(
            list, [](gpointer entry) noexcept { g_unix_mount_free(static_cast<GUnixMountEntry *>(entry)); });
    }
};

// udev's label links write unsafe bytes as \xHH.
QString unescapeHex(const QString &name)
{
    // Works on UTF-8 bytes, so decoded bytes can join into multibyte characters again:
    // "My\x20Stick" gives "My Stick". A hit advances i by 3 plus the loop's step, past the
    // backslash, the 'x' and both digits; when the digits are not hex, ok stays false and the
    // backslash is copied as it is.
    const QByteArray in = name.toUtf8();
    QByteArray out;
    for (qsizetype i = 0; i < in.size(); ++i) {
        bool ok = false;
        const int code = in[i] == '\\' && in.mid(i + 1, 1) == "x" && in.mid(i + 2, 2).size() == 2
                             ? in.mid(i + 2, 2).toInt(&ok, 16)
                             : 0;
        if (ok) {
            out += static_cast<char>(code);
            i += 3;
        } else {
            out += in[i];
        }
    }
    return QString::fromUtf8(out);
}

// The kernel's name of the block device behind a mounted source ("sdb1", "dm-0"); '' when the
// source is no device path.
QString blockName(const QString &device)
{
    if (!device.startsWith(QLatin1Char('/')))
        return QString();
    // Resolving links turns "/dev/mapper/x" or a by-uuid link into "/dev/dm-0", so the last part
    // is the kernel's name; a device that cannot be resolved falls back to its own last part.
    const QString canonical = QFileInfo(device).canonicalFilePath();
    return QFileInfo(canonical.isEmpty() ? device : canonical).fileName();
}

QString readLine(const QString &path)
{
    QFile f(path);
    // A missing or unreadable file gives '', which equals neither "1" nor "5", so such a flag
    // stays false.
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readLine()).trimmed() : QString();
}

struct BlockFacts
{
    bool exists = false;
    bool removable = false;
    bool optical = false;
};

BlockFacts blockFacts(const QString &name, const DeviceFacts &facts)
{
    BlockFacts result;
    if (name.isEmpty())
        return result;
    // The class entry is a link into the device tree; resolving it lets absolutePath reach the
    // disk above a partition. No entry leaves exists false.
    QString dir = QFileInfo(facts.blockClassDir + QLatin1Char('/') + name).canonicalFilePath();
    if (dir.isEmpty())
        return result;
    result.exists = true;
    if (QFileInfo::exists(dir + QStringLiteral("/partition")))
        dir = QFileInfo(dir).absolutePath(); // the whole disk holds the flags
    result.removable = readLine(dir + QStringLiteral("/removable")) == QLatin1String("1");
    // SCSI peripheral type 5 is a CD/DVD drive.
    result.optical = name.startsWith(QLatin1String("sr")) ||
                     readLine(dir + QStringLiteral("/device/type")) == QLatin1String("5");
    return result;
}

bool underDesktopMedia(const QString &mountPoint)
{
    return mountPoint.startsWith(QLatin1String("/media/")) ||
           mountPoint.startsWith(QLatin1String("/run/media/"));
}

QString labelOf(const QString &name, const DeviceFacts &facts)
{
    if (name.isEmpty())
        return QString();
    // Each link's target is compared by its last part, so "../../sdb1" matches "sdb1"; the first
    // matching link in listing order gives the label.
    const QFileInfoList links =
        QDir(facts.labelDir).entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &link : links) {
        if (link.isSymLink() && QFileInfo(link.symLinkTarget()).fileName() == name)
            return unescapeHex(link.fileName());
    }
    return QString();
}

QString rootOf(QChar Letter)
{
    // 'D' gives "D:\".
    return QString(Letter) + QStringLiteral(":\\");
}

QString realFolder(const QString &folder)
{
    // Resolving links lets a DOSBox folder reached through a link match a mount point; a folder
    // that does not exist is only cleaned as text.
    const QString real = QFileInfo(folder).canonicalFilePath();
    return real.isEmpty() ? QDir::cleanPath(folder) : real;
}

// The host drive that holds a folder: the one with the deepest mount point around it.
const Drive *holderOf(const QString &folder, const QList<Drive> &hostDrives)
{
    const Drive *best = nullptr;
    for (const Drive &d : hostDrives) {
        // Matches only at a separator: "/mnt/data" holds "/mnt/data/x" but not "/mnt/database".
        // The longest mount point wins, so "/media/u/stick/games" goes to "/media/u/stick", not to
        // "/".
        const bool inside = d.folder == QLatin1String("/") || folder == d.folder ||
                            folder.startsWith(d.folder + QLatin1Char('/'));
        if (inside && (best == nullptr || d.folder.size() > best->folder.size()))
            best = &d;
    }
    return best;
}

// DOSBox's drives, each typed by the host drive under its folder.
QMap<QChar, Drive> dosBoxDrives(const QMap<QChar, QString> &mounts, const QList<Drive> &hostDrives)
{
    QMap<QChar, Drive> byLetter;
    for (auto it = mounts.cbegin(); it != mounts.cend(); ++it) {
        const QString folder = realFolder(it.value());
        const QString name = QFileInfo(folder).fileName();
        // The name is the folder's last part, or the whole path for "/", whose last part is empty;
        // the folder kept is the one DOSBox gave, not the resolved one.
        Drive drive{rootOf(it.key()), name.isEmpty() ? folder : name, DRIVE_UNKNOWN, it.value()};
        if (const Drive *host = holderOf(folder, hostDrives)) {
            drive.type = host->type;
            if (host->folder == folder)
                drive.displayName = host->displayName;
        }
        byLetter.insert(it.key(), drive);
    }
    return byLetter;
}

} // namespace

int driveType(const MountEntry &mount, const DeviceFacts &facts)
{
    if (isNetworkType(mount.fsType))
        return DRIVE_REMOTE;
    // Block facts are read before any type check, so an optical device counts as a CD-ROM whatever
    // its file system says.
    const BlockFacts block = blockFacts(blockName(mount.device), facts);
    if (mount.fsType == QLatin1String("iso9660") || mount.fsType == QLatin1String("udf") || block.optical)
        return DRIVE_CDROM;
    if (mount.fsType == QLatin1String("tmpfs") || mount.fsType == QLatin1String("ramfs"))
        return DRIVE_RAMDISK;
    // Neither a block device nor a disk type, as with proc or devpts, gives unknown; overlay has
    // no block device but is in the disk list, so it counts as fixed.
    if (!block.exists && !isDiskType(mount.fsType))
        return DRIVE_UNKNOWN;
    // A USB disk whose removable flag is 0 still counts as removable when it is mounted under
    // /media.
    return block.removable || underDesktopMedia(mount.mountPoint) ? DRIVE_REMOVABLE : DRIVE_FIXED;
}

QString displayName(const MountEntry &mount, const DeviceFacts &facts)
{
    const QString label = labelOf(blockName(mount.device), facts);
    if (!label.isEmpty())
        return label;
    if (isNetworkType(mount.fsType))
        return mount.device;
    const QString last = QFileInfo(mount.mountPoint).fileName();
    return last.isEmpty() ? mount.mountPoint : last;
}

bool isPlace(const MountEntry &mount, int type)
{
    // The root is a place even when GIO counts it as the system's own.
    if (mount.mountPoint == QLatin1String("/"))
        return true;
    if (mount.systemInternal)
        return false;
    // RAM disks and unknown types become places only when GIO shows them.
    return mount.desktopShows || type == DRIVE_FIXED || type == DRIVE_REMOVABLE || type == DRIVE_CDROM ||
           type == DRIVE_REMOTE;
}

QList<Drive> drivesOf(const QList<MountEntry> &mounts, const DeviceFacts &facts)
{
    QList<Drive> drives;
    QHash<QString, qsizetype> placeOf;
    for (const MountEntry &mount : mounts) {
        // The root with its trailing '/' is also the key, so a point mounted again is found by it.
        QString root = mount.mountPoint;
        if (!root.endsWith(QLatin1Char('/')))
            root += QLatin1Char('/');
        const int type = driveType(mount, facts);
        const Drive drive{root, displayName(mount, facts), type, mount.mountPoint, isPlace(mount, type)};
        // A later mount on the same point replaces the drive at its first index: "/mnt" A, "/home"
        // B, "/mnt" C gives "/mnt" C, "/home" B.
        const auto place = placeOf.constFind(root);
        if (place != placeOf.constEnd()) {
            drives[*place] = drive;
        } else {
            placeOf.insert(root, drives.size());
            drives.append(drive);
        }
    }
    return drives;
}

QList<Drive> logicalDrives()
{
    // The deleter frees every entry and the list on any way out of this function.
    const std::unique_ptr<GList, FreeMountList> table(g_unix_mounts_get(nullptr));
    QList<MountEntry> folders;
    for (const GList *item = table.get(); item != nullptr; item = item->next) {
        auto *entry = static_cast<GUnixMountEntry *>(item->data);
        MountEntry mount{QFile::decodeName(g_unix_mount_get_device_path(entry)),
                         QFile::decodeName(g_unix_mount_get_mount_path(entry)),
                         QString::fromUtf8(g_unix_mount_get_fs_type(entry)),
                         g_unix_mount_is_system_internal(entry) != FALSE,
                         g_unix_mount_guess_should_display(entry) != FALSE};
        // Mount points that are not folders, such as a file mounted over a file, are dropped.
        if (QFileInfo(mount.mountPoint).isDir())
            folders.append(std::move(mount));
    }
    return drivesOf(folders, DeviceFacts{});
}

QList<Drive> letteredDrives(const QMap<QChar, QString> &DosBoxMounts, const QList<Drive> &HostDrives)
{
    QMap<QChar, Drive> byLetter = dosBoxDrives(DosBoxMounts, HostDrives);
    // Resolved folders are compared with the host drives' mount points, so a host drive that
    // DOSBox mounts does not get a second letter.
    QSet<QString> taken;
    for (const QString &folder : DosBoxMounts)
        taken.insert(realFolder(folder));
    QList<Drive> others;
    for (const Drive &d : HostDrives) {
        if (d.place && !taken.contains(d.folder))
            others.append(d);
    }
    // Compares the strings code unit by code unit, so "/" sorts first and the letters do not
    // change while the mounts stay the same.
    std::stable_sort(others.begin(), others.end(),
                     [](const Drive &a, const Drive &b) { return a.folder < b.folder; });
    // The letter only moves forward: with DOSBox on C: and D:, the host drives get E:, F: and on;
    // A: and B: never go to host drives.
    char16_t letter = u'C';
    for (Drive d : others) {
        while (letter <= u'Z' && byLetter.contains(QChar(letter)))
            ++letter;
        if (letter > u'Z')
            break;
        d.root = rootOf(QChar(letter));
        byLetter.insert(QChar(letter), d);
    }
    // QMap gives its values in key order, that is, by letter.
    return byLetter.values();
}

QList<Drive> dosDrives()
{
    return letteredDrives(hostfs::driveTable(), logicalDrives());
}

QString hostDriveFolder(QChar Letter)
{
    // A lower-case letter works too; DOSBox's own letters return '' before the mount table is
    // read.
    const QChar letter = Letter.toUpper();
    if (hostfs::driveTable().contains(letter))
        return QString();
    for (const Drive &d : dosDrives()) {
        if (d.root == rootOf(letter))
            return d.folder;
    }
    return QString();
}

} // namespace platform::drives
