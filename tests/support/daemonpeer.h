#pragma once
// Outside servers run by the tests on 127.0.0.1: nginx serving a folder over HTTP or HTTPS, and
// tinyproxy. Neither takes a port the system picks, so each is given one that the system just
// handed out and is started again on another when that was taken meanwhile. Their logs stay in a
// temporary folder of their own. They end with the test.
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <functional>

class DaemonPeer
{
public:
    DaemonPeer() = default;
    ~DaemonPeer();
    DaemonPeer(const DaemonPeer &) = delete;
    DaemonPeer &operator=(const DaemonPeer &) = delete;

    [[nodiscard]] int port() const { return port_; }
    [[nodiscard]] QString folder() const { return dir_.path(); }
    [[nodiscard]] QString filePath(const QString &Name) const { return dir_.filePath(Name); }
    void stop();

protected:
    // Writes the configuration for a port and returns the program's arguments; the server runs
    // until it accepts a connection on the port. False (and a test failure) when it never did.
    bool run(const QString &Program, const std::function<QStringList(int Port)> &Configure);

    QTemporaryDir dir_;

private:
    QProcess process_;
    int port_ = 0;
};

// nginx serving Root; with Cert and Key over HTTPS.
class NginxPeer : public DaemonPeer
{
public:
    static bool available();
    bool start(const QString &Root, const QString &Cert = {}, const QString &Key = {});
    [[nodiscard]] QString url(const QString &Path) const;
    // The access log: one line per request.
    [[nodiscard]] QString accessLog() const { return filePath(QStringLiteral("access.log")); }

private:
    bool tls_ = false;
};

// tinyproxy on 127.0.0.1 that lets this machine through; its log names each request it carried.
class TinyproxyPeer : public DaemonPeer
{
public:
    static bool available();
    bool start();
    [[nodiscard]] QString log() const { return filePath(QStringLiteral("tinyproxy.log")); }
};

// vsftpd on 127.0.0.1 that takes anonymous uploads ("anonymous", any password) into the folder
// "up" of its root and keeps names as the bytes it was sent. It runs as root only: it drops to
// the user "ftp" inside its root.
class VsftpdPeer : public DaemonPeer
{
public:
    static bool available();
    bool start();
    [[nodiscard]] QString root() const { return filePath(QStringLiteral("root")); }
    [[nodiscard]] QString log() const { return filePath(QStringLiteral("vsftpd.log")); }
};
