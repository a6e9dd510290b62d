// The drive table, DOSBox's mount lines, and the mapping between request paths and host paths.
#include "platform/hostfs.h"

#include "platform/drives.h"
#include "platform/hostfs_internal.h"
#include "platform/pathform.h"
#include "platform/syscalls_internal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>

#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::hostfs {

namespace {

QMutex tableMutex;
DriveTable &tableStorage()
{
    static DriveTable table;
    return table;
}

QString joinPath(const QString &dir, const QString &name)
{
    return dir.endsWith(QLatin1Char('/')) ? QString(dir + name) : QString(dir + QLatin1Char('/') + name);
}

bool entryExists(const QString &hostPath)
{
    struct stat st;
    return ::lstat(encodeName(hostPath).constData(), &st) == 0;
}

bool folderExists(const QString &hostPath)
{
    struct stat st;
    return ::stat(encodeName(hostPath).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool folderAt(int folderFd, const QString &name)
{
    struct stat st;
    return ::fstatat(folderFd, encodeName(name).constData(), &st, 0) == 0 && S_ISDIR(st.st_mode);
}

// The entry of hostDir that `name` denotes among its folders only: matched without regard to
// case, else by its DOS name; '' when no folder matches.
QString findFolderEntry(const QString &hostDir, const QString &name)
{
    const QStringList names = detail::listNames(hostDir);
    for (const QString &n : names) {
        if (n.compare(name, Qt::CaseInsensitive) == 0 && folderExists(joinPath(hostDir, n)))
            return n;
    }
    const QList<QByteArray> dos = detail::dosNames(names);
    for (qsizetype i = 0; i < dos.size(); ++i) {
        if (detail::isDosName(name, dos[i]) && folderExists(joinPath(hostDir, names[i])))
            return names[i];
    }
    return QString();
}

bool isDriveLetter(QChar c)
{
    return c.unicode() < 0x80 && c.isLetter();
}

// A path split the way it is resolved: a host folder taken as it stands, and the components
// below it, with "." and ".." already applied.
struct Parsed
{
    QString base;
    QStringList parts;
    QString prefix;  // what a DOS form starts with: "C:\", "/", "", "..\"
    QChar separator; // of the DOS form
    bool trailing = false;
};

// Applies "." and ".."; a ".." at the top is dropped when `clamp` is set (a drive or the host's
// root cannot be left), otherwise counted in `up`.
QStringList normalise(const QStringList &raw, bool clamp, int &up)
{
    QStringList parts;
    up = 0;
    for (const QString &p : raw) {
        if (p.isEmpty() || p == QLatin1String("."))
            continue;
        if (p != QLatin1String("..")) {
            parts.append(p);
        } else if (!parts.isEmpty()) {
            parts.removeLast();
        } else if (!clamp) {
            ++up;
        }
    }
    return parts;
}

bool parse(const QString &path, Parsed &out)
{
    if (path.isEmpty() || path.startsWith(QLatin1String("\\\\")))
        return false; // nothing, or a network share: no such thing on this host
    QString p = path;
    out.separator = pathform::separatorFor(path);
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    out.trailing = p.endsWith(QLatin1Char('/'));
    int up = 0;
    if (p.size() >= 2 && p[1] == QLatin1Char(':') && isDriveLetter(p[0])) {
        out.base = driveTable().value(p[0].toUpper());
        if (out.base.isEmpty())
            out.base = drives::hostDriveFolder(p[0]); // a host drive under a free letter
        if (out.base.isEmpty())
            return false;
        out.prefix = p.left(2) + QLatin1Char('\\');
        out.parts = normalise(p.mid(2).split(QLatin1Char('/')), true, up);
    } else if (p.startsWith(QLatin1Char('/'))) {
        out.base = QStringLiteral("/");
        out.prefix = QString(out.separator);
        out.parts = normalise(p.split(QLatin1Char('/')), true, up);
    } else {
        out.parts = normalise(p.split(QLatin1Char('/')), false, up);
        QDir base = QDir::current();
        for (int i = 0; i < up; ++i) {
            base.cdUp();
            out.prefix += QLatin1String("..") + out.separator;
        }
        out.base = base.absolutePath();
    }
    out.trailing = out.trailing && !out.parts.isEmpty();
    return true;
}

QString withTrailing(const QString &path, bool trailing)
{
    return trailing && !path.endsWith(QLatin1Char('/')) ? path + QLatin1Char('/') : path;
}

QString joinAll(const QString &base, const QStringList &names)
{
    QString out = base;
    for (const QString &n : names) {
        if (!out.endsWith(QLatin1Char('/')))
            out += QLatin1Char('/');
        out += n;
    }
    return out;
}

// The existing entry for each component, matched without regard to case or by its DOS name;
// the components from the first one that does not exist on stay as written. `found` counts
// the components that exist. Each component is looked up in the folder reached so far, through
// a descriptor of it, so the cost grows with the number of components, not with its square.
QStringList resolveParts(const Parsed &p, qsizetype &found, QString *hostPath)
{
    QStringList names;
    QString current = p.base;
    UniqueFd folder = sys::open(encodeName(p.base).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    found = 0;
    for (const QString &part : p.parts) {
        QString name = part;
        if (folder) {
            // A component with more below it, or the last one before a trailing separator, must
            // be a folder and matches folders only: a file "tessvar" is not the folder "TESSVAR\".
            const bool mustBeFolder = names.size() + 1 < p.parts.size() || p.trailing;
            struct stat st;
            bool exists =
                ::fstatat(folder.get(), encodeName(part).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                (!mustBeFolder || folderAt(folder.get(), part));
            if (!exists) {
                QString entry = detail::findEntry(current, part, folder.get());
                if (!entry.isEmpty() && mustBeFolder && !folderAt(folder.get(), entry))
                    entry = findFolderEntry(current, part);
                exists = !entry.isEmpty();
                if (exists)
                    name = entry;
            }
            found += exists ? 1 : 0;
            folder = exists ? sys::openat(folder.get(), encodeName(name).constData(),
                                          O_PATH | O_DIRECTORY | O_CLOEXEC)
                            : UniqueFd();
        }
        names.append(name);
        if (!current.endsWith(QLatin1Char('/')))
            current += QLatin1Char('/');
        current += name;
    }
    if (hostPath)
        *hostPath = current;
    return names;
}

// Splits a mount line into words; double quotes group a word and are dropped.
QStringList words(const QString &line)
{
    QStringList out;
    QString word;
    bool quoted = false, any = false;
    for (const QChar c : line) {
        if (c == QLatin1Char('"')) {
            quoted = !quoted;
            any = true;
        } else if (!quoted && c.isSpace()) {
            if (any)
                out.append(word);
            word.clear();
            any = false;
        } else {
            word.append(c);
            any = true;
        }
    }
    if (any)
        out.append(word);
    return out;
}

QString mountFolder(QString folder, const QString &configDir)
{
    if (folder == QLatin1String("~") || folder.startsWith(QLatin1String("~/")))
        folder = QDir::homePath() + folder.mid(1);
    folder = QDir::cleanPath(QDir(configDir).absoluteFilePath(folder));
    return folder;
}

// One line of [autoexec]: "mount X folder [options]" in any letter case, options anywhere.
// "-t", "-label", "-size", "-freesize" and "-usecd" take a value; "mount -u X" unmounts X.
// DOSBox refuses to mount a letter twice, so the first mount of a letter stands.
void applyMountLine(const QString &line, const QString &configDir, DriveTable &table)
{
    QStringList w = words(line);
    if (w.isEmpty())
        return;
    QString command = w.takeFirst().toLower();
    if (command.startsWith(QLatin1Char('@')))
        command.remove(0, 1);
    if (command != QLatin1String("mount"))
        return;
    static const QStringList withValue = {QStringLiteral("-t"), QStringLiteral("-label"),
                                          QStringLiteral("-size"), QStringLiteral("-freesize"),
                                          QStringLiteral("-usecd")};
    QStringList args;
    bool unmount = false;
    for (qsizetype i = 0; i < w.size(); ++i) {
        const QString option = w[i].toLower();
        if (!option.startsWith(QLatin1Char('-')) || option.size() < 2) {
            args.append(w[i]);
        } else if (option == QLatin1String("-u")) {
            unmount = true;
        } else if (withValue.contains(option)) {
            ++i;
        }
    }
    if (args.isEmpty())
        return;
    QString letter = args[0].toUpper();
    if (letter.endsWith(QLatin1Char(':')))
        letter.chop(1);
    if (letter.size() != 1 || letter[0] < QLatin1Char('A') || letter[0] > QLatin1Char('Z'))
        return;
    if (unmount) {
        table.remove(letter[0]);
        return;
    }
    if (args.size() < 2 || table.contains(letter[0]))
        return;
    table.insert(letter[0], mountFolder(args[1], configDir));
}

// "X:\\..." for an absolute, clean host path inside the folder of a drive (the deepest
// folder when mounts nest); '' when no drive holds it.
QString dosPathIn(const QString &clean, const DriveTable &table)
{
    QChar best;
    qsizetype bestLength = -1;
    for (auto it = table.cbegin(); it != table.cend(); ++it) {
        const QString &root = it.value();
        const bool inside = !root.isEmpty() && (clean == root || root == QLatin1String("/") ||
                                                clean.startsWith(root + QLatin1Char('/')));
        if (inside && root.size() > bestLength) {
            best = it.key();
            bestLength = root.size();
        }
    }
    if (bestLength < 0)
        return QString();
    QString rest = clean.mid(bestLength);
    while (rest.startsWith(QLatin1Char('/')))
        rest.remove(0, 1);
    return QString(best) + QLatin1String(":\\") + rest.replace(QLatin1Char('/'), QLatin1Char('\\'));
}

} // namespace

void setDriveTable(const DriveTable &table)
{
    DriveTable clean;
    for (auto it = table.cbegin(); it != table.cend(); ++it) {
        QString folder = QDir::cleanPath(it.value());
        clean.insert(it.key().toUpper(), folder);
    }
    const QMutexLocker lock(&tableMutex);
    tableStorage() = clean;
}

DriveTable driveTable()
{
    const QMutexLocker lock(&tableMutex);
    return tableStorage();
}

DriveTable parseDosboxMounts(const QString &dosboxCfgPath)
{
    DriveTable table;
    QString host = toHostPath(dosboxCfgPath);
    if (host.isEmpty())
        host = dosboxCfgPath;
    QFile file(host);
    if (!file.open(QIODevice::ReadOnly))
        return table;
    const QString configDir = QFileInfo(host).absolutePath();
    bool inAutoexec = false;
    while (!file.atEnd()) {
        const QString line = QString::fromLocal8Bit(file.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('[')))
            inAutoexec = line.compare(QLatin1String("[autoexec]"), Qt::CaseInsensitive) == 0;
        else if (inAutoexec && !line.startsWith(QLatin1Char('#')))
            applyMountLine(line, configDir, table);
    }
    return table;
}

QString toHostPath(const QString &path, int *error)
{
    int ignored = 0;
    int &why = error ? *error : ignored;
    why = 0;
    Parsed p;
    if (path.size() >= PATH_MAX) { // each character is at least one byte of the host path
        why = ENAMETOOLONG;
        return QString();
    }
    if (!parse(path, p)) {
        why = ENOENT;
        return QString();
    }
    QString host = joinAll(p.base, p.parts);
    if (!(p.trailing ? folderExists(host) : entryExists(host))) {
        qsizetype found = 0;
        (void)resolveParts(p, found, &host);
    }
    host = withTrailing(host, p.trailing);
    if (encodeName(host).size() >= PATH_MAX) {
        why = ENAMETOOLONG;
        return QString();
    }
    return host;
}

QString canonicalPath(const QString &path)
{
    const QString host = toHostPath(path);
    if (host.isEmpty())
        return host;
    const QString real = QFileInfo(host).canonicalFilePath();
    return real.isEmpty() ? QDir::cleanPath(host) : real;
}

QString toDosPath(const QString &hostPath)
{
    if (hostPath.isEmpty())
        return hostPath;
    const DriveTable table = driveTable();
    const QString clean = QDir::cleanPath(QDir::current().absoluteFilePath(hostPath));
    QString dos = dosPathIn(clean, table);
    if (dos.isEmpty()) { // a mounted folder or the path reached through a symbolic link
        DriveTable canonical;
        for (auto it = table.cbegin(); it != table.cend(); ++it)
            canonical.insert(it.key(), QFileInfo(it.value()).canonicalFilePath());
        const QString real = QFileInfo(clean).canonicalFilePath();
        if (!real.isEmpty())
            dos = dosPathIn(real, canonical);
    }
    if (dos.isEmpty())
        return hostPath;
    if (hostPath.endsWith(QLatin1Char('/')) && !dos.endsWith(QLatin1Char('\\')))
        dos += QLatin1Char('\\');
    return dos;
}

QString shortPathName(const QString &path)
{
    Parsed p;
    if (path.size() >= PATH_MAX || !parse(path, p))
        return QString();
    qsizetype found = 0;
    const QStringList names = resolveParts(p, found, nullptr);
    if (found < names.size() || !entryExists(p.base))
        return QString();
    QStringList out;
    QString current = p.base;
    for (qsizetype i = 0; i < names.size(); ++i) {
        // A component that DOSBox shows as it stands (but for the case of ASCII letters) keeps
        // its spelling; any other gets its DOS name.
        const QByteArray dos = detail::dosNameOf(current, names[i]);
        out.append(dos.isEmpty() || detail::isDosName(p.parts[i], dos) ? p.parts[i] : detail::dosText(dos));
        current = joinPath(current, names[i]);
    }
    QString result = p.prefix + out.join(p.separator);
    if (p.trailing)
        result += p.separator;
    return result;
}

} // namespace platform::hostfs
