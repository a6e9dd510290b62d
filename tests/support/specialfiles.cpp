#include "support/specialfiles.h"

#include <QFile>

#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

namespace specialfiles {

bool makeFifo(const QString &path)
{
    return ::mkfifo(QFile::encodeName(path).constData(), 0644) == 0;
}

bool makeSocket(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (static_cast<size_t>(name.size()) >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, name.constData(), static_cast<size_t>(name.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    return bound;
}

bool makeDevice(const QString &path)
{
    return ::geteuid() == 0 &&
           ::mknod(QFile::encodeName(path).constData(), S_IFCHR | 0666, makedev(1, 5)) == 0;
}

std::vector<Special> makeAll(const QString &folder, const QString &stem)
{
    std::vector<Special> made;
    const QString base = folder + QLatin1Char('/') + stem;
    if (makeFifo(base + QStringLiteral(".FIF")))
        made.push_back({QStringLiteral("FIFO"), base + QStringLiteral(".FIF")});
    if (makeSocket(base + QStringLiteral(".SCK")))
        made.push_back({QStringLiteral("socket"), base + QStringLiteral(".SCK")});
    if (makeDevice(base + QStringLiteral(".DEV")))
        made.push_back({QStringLiteral("device"), base + QStringLiteral(".DEV")});
    return made;
}

QString kindOf(const QString &path)
{
    struct stat st
    {
    };
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return QStringLiteral("missing");
    if (S_ISFIFO(st.st_mode))
        return QStringLiteral("FIFO");
    if (S_ISSOCK(st.st_mode))
        return QStringLiteral("socket");
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
        return QStringLiteral("device");
    if (S_ISLNK(st.st_mode))
        return QStringLiteral("link");
    if (S_ISDIR(st.st_mode))
        return QStringLiteral("folder");
    return QStringLiteral("file");
}

FifoRelease::FifoRelease(const QString &fifo, int seconds) : writer_(std::make_unique<QProcess>())
{
    writer_->start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("sleep \"$0\"; : > \"$1\""),
                                          QString::number(seconds), fifo});
    writer_->waitForStarted();
}

FifoRelease::~FifoRelease()
{
    writer_->kill();
    writer_->waitForFinished();
}

} // namespace specialfiles
