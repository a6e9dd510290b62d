#include "platform/gui/instance.h"

#include "platform/fd.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace platform::instance {
namespace {

constexpr int PostTimeoutMs = 2000;
// The names of locks and sockets are kept this short where they can be.
constexpr qsizetype MaxDirectName = 100;
// A socket address holds at most 107 bytes of path and its NUL.
constexpr qsizetype MaxSocketPath = 107;

QByteArray messageText(Message What)
{
    return What == Message::Quit ? "quit\n" : "show\n";
}

// A file name in Folder for an object name: the name itself where it fits, else its digest, so
// that two names share a file exactly when they are equal.
QString fileNameIn(const QString &Folder, const QString &Prefix, const QString &Name)
{
    const QString direct = Folder + QLatin1Char('/') + Prefix + Name;
    if (!Name.contains(QLatin1Char('/')) && QFile::encodeName(direct).size() <= MaxDirectName)
        return direct;
    const QByteArray digest = QCryptographicHash::hash(Name.toUtf8(), QCryptographicHash::Sha256).toHex();
    return Folder + QLatin1Char('/') + Prefix + QLatin1Char('#') + QString::fromLatin1(digest.left(32));
}

// The short folder of our own for the sockets whose path in the runtime folder would not fit a
// socket address: under /tmp itself, for the temporary folder that TMPDIR names may be long too.
QString shortSocketFolder()
{
    return QStringLiteral("/tmp/tessvar-") + QString::number(::getuid());
}

// The short folder, made when missing; empty when it is not a folder of ours that only we may
// enter, for another user could then take our socket's name.
QString privateShortSocketFolder()
{
    const QString folder = shortSocketFolder();
    const QByteArray path = QFile::encodeName(folder);
    ::mkdir(path.constData(), 0700);
    struct stat st = {};
    if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() ||
        (st.st_mode & 077) != 0)
        return {};
    return folder;
}

QString socketPath(const QString &Class, const QString &Name)
{
    const QString folder = runtimeFolder();
    const QString path = socketPathIn(folder, Class, Name);
    if (path.startsWith(shortSocketFolder() + QLatin1Char('/')) && privateShortSocketFolder().isEmpty())
        return {};
    return path;
}

} // namespace

QString socketPathIn(const QString &Folder, const QString &Class, const QString &Name)
{
    const QString path = fileNameIn(Folder, Class + QLatin1Char('.'), Name);
    if (QFile::encodeName(path).size() <= MaxSocketPath)
        return path;
    // The runtime folder's path is too long: the short folder, with a name that tells runtime
    // folders apart as the folders themselves do.
    const QByteArray digest =
        QCryptographicHash::hash((Folder + QChar(0) + Name).toUtf8(), QCryptographicHash::Sha256).toHex();
    return shortSocketFolder() + QLatin1Char('/') + Class + QStringLiteral(".#") +
           QString::fromLatin1(digest.left(32));
}

QString runtimeFolder()
{
    QString base = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (base.isEmpty() || !QDir(base).exists())
        base = QDir::tempPath() + QStringLiteral("/tessvar-") + QString::number(::getuid());
    const QString folder = base + QStringLiteral("/tessvar");
    ::mkdir(QFile::encodeName(base).constData(), 0700);
    ::mkdir(QFile::encodeName(folder).constData(), 0700);
    return folder;
}

namespace {

QByteArray lockPath(const QString &Name)
{
    return QFile::encodeName(fileNameIn(runtimeFolder(), QString(), Name) + QStringLiteral(".lock"));
}

} // namespace

bool mutexHeld(const QString &Name)
{
    struct stat lock = {};
    if (::stat(lockPath(Name).constData(), &lock) != 0)
        return false;
    // The system's table of locks: "1: FLOCK  ADVISORY  WRITE 4711 fd:01:1234 0 EOF", the file
    // as major:minor (hexadecimal) and inode; a waiting lock's line has "->" after its number.
    QFile table(QStringLiteral("/proc/locks"));
    if (!table.open(QIODevice::ReadOnly))
        return false;
    const QByteArray file = QByteArray::number(major(lock.st_dev), 16).rightJustified(2, '0') + ':' +
                            QByteArray::number(minor(lock.st_dev), 16).rightJustified(2, '0') + ':' +
                            QByteArray::number(static_cast<qulonglong>(lock.st_ino));
    for (const QByteArray &line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 6 && fields[1] == "FLOCK" && fields[5] == file)
            return true;
    }
    return false;
}

bool acquireMutex(const QString &Name)
{
    const QByteArray path = lockPath(Name);
    // Not inherited by the programs we start, so DOSBox does not keep it after us.
    UniqueFd fd(::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (!fd || ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
        return false;
    // Held until the process ends, when the system closes it and so releases the lock.
    (void)fd.release();
    return true;
}

MessageWindow::MessageWindow(QObject *parent) : QObject(parent), server_(new QLocalServer(this))
{
    connect(server_, &QLocalServer::newConnection, this, &MessageWindow::takeConnection);
}

MessageWindow::~MessageWindow()
{
    server_->close();
}

bool MessageWindow::listen(const QString &Class, const QString &Name)
{
    const QString path = socketPath(Class, Name);
    if (path.isEmpty()) {
        error_ = shortSocketFolder() + QStringLiteral(": not a folder of this user's alone");
        return false;
    }
    // A socket left by an instance that did not end cleanly; only the holder of the mutex
    // listens, so no live instance owns it.
    QLocalServer::removeServer(path);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (server_->listen(path))
        return true;
    error_ = path + QStringLiteral(": ") + server_->errorString();
    return false;
}

void MessageWindow::takeConnection()
{
    while (QLocalSocket *socket = server_->nextPendingConnection()) {
        const auto take = [this, socket] {
            while (socket->canReadLine()) {
                const QByteArray line = socket->readLine();
                const bool quit = line == messageText(Message::Quit);
                if (onMessage && (quit || line == messageText(Message::ShowDosBox)))
                    onMessage(quit ? Message::Quit : Message::ShowDosBox);
            }
        };
        connect(socket, &QLocalSocket::readyRead, this, take);
        connect(socket, &QLocalSocket::disconnected, this, [socket, take] {
            take();
            socket->deleteLater();
        });
        take();
    }
}

bool postMessage(const QString &Class, const QString &Name, Message What)
{
    const QString path = socketPath(Class, Name);
    if (path.isEmpty())
        return false;
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(PostTimeoutMs))
        return false;
    socket.write(messageText(What));
    const bool sent = socket.waitForBytesWritten(PostTimeoutMs);
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(PostTimeoutMs);
    return sent;
}

} // namespace platform::instance
