#include "request/ResultFile.h"

#include "inhouse/Exception.h"
#include "platform/codepage.h"
#include "platform/hostfs.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

[[noreturn]] void fail(const QString &FileName, int error)
{
    throw EFCreateError(QStringLiteral("Nelze vytvořit soubor \"%1\". %2")
                            .arg(FileName, QString::fromLocal8Bit(std::strerror(error))));
}

// A new file beside Target, created with the usual permissions (0666 less the umask).
int createTemporary(const QString &Target, QByteArray *TempPath)
{
    const QFileInfo info(Target);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString name = QStringLiteral("%1/.%2.%3")
                                 .arg(info.path(), info.fileName())
                                 .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        *TempPath = QFile::encodeName(name);
        const int fd = ::open(TempPath->constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

// Writes everything; errno tells why not.
bool writeAll(int fd, const QByteArray &Bytes)
{
    const char *data = Bytes.constData();
    qsizetype left = Bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, static_cast<size_t>(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        data += n;
        left -= n;
    }
    return true;
}

} // namespace

void WriteBytesFile(const QString &FileName, const QByteArray &Bytes)
{
    WriteFileWith(FileName, [&Bytes](int fd) { return writeAll(fd, Bytes); });
}

void WriteFileWith(const QString &FileName, const std::function<bool(int Fd)> &Fill)
{
    QString host = platform::hostfs::toHostPath(FileName);
    if (host.isEmpty())
        fail(FileName, ENOENT);
    if (QFileInfo(host).isSymLink()) // the file the link names is replaced, the link stays
        host = QFileInfo(host).canonicalFilePath().isEmpty() ? host : QFileInfo(host).canonicalFilePath();

    struct stat existing
    {
    };
    const QByteArray hostBytes = QFile::encodeName(host);
    const bool exists = ::stat(hostBytes.constData(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode))
        fail(FileName, EISDIR);
    if (exists && (existing.st_mode & 0222) == 0)
        fail(FileName, EACCES); // read-only: left as it is

    QByteArray temp;
    const int fd = createTemporary(host, &temp);
    if (fd < 0)
        fail(FileName, errno);
    bool ok = false;
    try {
        // No fsync: the rename keeps readers from ever seeing half a file and a failed write from
        // touching the old one; ordering the data before the rename across a power loss is left
        // to the file system (ext4 does so for a rename over an existing file). Syncing would
        // halve the speed of large outputs such as a file's Base64.
        ok = Fill(fd);
    } catch (...) {
        ::close(fd);
        ::unlink(temp.constData());
        throw;
    }
    if (ok && exists) {
        ok = ::fchmod(fd, existing.st_mode & 07777) == 0;
        if (ok && ::fchown(fd, existing.st_uid, existing.st_gid) != 0)
            errno = 0; // another owner cannot be kept without the right to; not a failure
    }
    int error = ok ? 0 : errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok && ::rename(temp.constData(), hostBytes.constData()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        ::unlink(temp.constData());
        fail(FileName, error);
    }
}

void WriteLinesFile(const QString &FileName, const QStringList &Lines, int CodePage)
{
    const int cp = CodePage == 0 ? platform::codepage::ansiCodePage() : CodePage;
    QByteArray bytes;
    for (const QString &line : Lines) {
        bytes += platform::codepage::fromUnicode(line, cp);
        bytes += "\r\n";
    }
    WriteBytesFile(FileName, bytes);
}
