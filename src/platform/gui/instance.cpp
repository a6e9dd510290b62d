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
#include <unistd.h>

namespace platform::instance {
namespace {

constexpr int PostTimeoutMs = 2000;
// A socket address holds at most 107 bytes of path.
constexpr qsizetype MaxSocketPath = 100;

QByteArray messageText(Message What)
{
    return What == Message::Quit ? "quit\n" : "show\n";
}

// A file name in Folder for an object name: the name itself where it fits, else its digest, so
// that two names share a file exactly when they are equal.
QString fileNameIn(const QString &Folder, const QString &Prefix, const QString &Name)
{
    const QString direct = Folder + QLatin1Char('/') + Prefix + Name;
    if (!Name.contains(QLatin1Char('/')) && QFile::encodeName(direct).size() <= MaxSocketPath)
        return direct;
    const QByteArray digest = QCryptographicHash::hash(Name.toUtf8(), QCryptographicHash::Sha256).toHex();
    return Folder + QLatin1Char('/') + Prefix + QLatin1Char('#') + QString::fromLatin1(digest.left(32));
}

QString socketPath(const QString &Class, const QString &Name)
{
    return socketPathIn(runtimeFolder(), Class, Name);
}

} // namespace

QString socketPathIn(const QString &Folder, const QString &Class, const QString &Name)
{
    return fileNameIn(Folder, Class + QLatin1Char('.'), Name);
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

bool acquireMutex(const QString &Name)
{
    const QByteArray path =
        QFile::encodeName(fileNameIn(runtimeFolder(), QString(), Name) + QStringLiteral(".lock"));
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
    // A socket left by an instance that did not end cleanly; only the holder of the mutex
    // listens, so no live instance owns it.
    QLocalServer::removeServer(path);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    return server_->listen(path);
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
    QLocalSocket socket;
    socket.connectToServer(socketPath(Class, Name));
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
