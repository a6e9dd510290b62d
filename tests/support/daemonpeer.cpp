#include "support/daemonpeer.h"

#include "support/childguard.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

int freePort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

void writeText(const QString &Path, const QString &Text)
{
    QFile file(Path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(Text.toUtf8());
}

} // namespace

DaemonPeer::~DaemonPeer()
{
    stop();
}

void DaemonPeer::stop()
{
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

bool DaemonPeer::run(const QString &Program, const std::function<QStringList(int Port)> &Configure)
{
    QString lastOutput;
    for (int attempt = 0; attempt < 5; ++attempt) {
        const int port = freePort();
        endWithParent(process_);
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.start(Program, Configure(port));
        if (!process_.waitForStarted(10000))
            break;
        const QDeadlineTimer deadline(20000);
        while (process_.state() == QProcess::Running && !deadline.hasExpired()) {
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
            if (probe.waitForConnected(200)) {
                port_ = port;
                return true;
            }
            process_.waitForFinished(50); // returns at once when the server ended
        }
        lastOutput = QString::fromUtf8(process_.readAll());
        stop();
    }
    ADD_FAILURE() << Program.toStdString() << " did not start: " << lastOutput.toStdString();
    return false;
}

bool NginxPeer::available()
{
    return !QStandardPaths::findExecutable(QStringLiteral("nginx"), {QStringLiteral("/usr/sbin")}).isEmpty();
}

bool NginxPeer::start(const QString &Root, const QString &Cert, const QString &Key)
{
    tls_ = !Cert.isEmpty();
    const QString d = dir_.path();
    const QString nginx =
        QStandardPaths::findExecutable(QStringLiteral("nginx"), {QStringLiteral("/usr/sbin")});
    return run(nginx, [&](int Port) {
        const QString listen =
            QStringLiteral("127.0.0.1:%1%2").arg(Port).arg(tls_ ? QStringLiteral(" ssl") : QString());
        QString tls;
        if (tls_)
            tls = QStringLiteral("ssl_certificate %1; ssl_certificate_key %2;").arg(Cert, Key);
        writeText(d + QStringLiteral("/nginx.conf"),
                  QStringLiteral("daemon off;\nmaster_process off;\nworker_processes 1;\n"
                                 "pid %1/nginx.pid;\nerror_log %1/error.log;\n"
                                 "events { worker_connections 64; }\n"
                                 "http {\n access_log %1/access.log;\n"
                                 " client_body_temp_path %1; proxy_temp_path %1; fastcgi_temp_path %1;\n"
                                 " uwsgi_temp_path %1; scgi_temp_path %1;\n"
                                 " default_type application/octet-stream;\n sendfile on;\n"
                                 " server { listen %2; server_name localhost; root %3; %4 }\n}\n")
                      .arg(d, listen, Root, tls));
        return QStringList{QStringLiteral("-p"), d,
                           QStringLiteral("-c"), d + QStringLiteral("/nginx.conf"),
                           QStringLiteral("-e"), d + QStringLiteral("/error.log")};
    });
}

QString NginxPeer::url(const QString &Path) const
{
    return QStringLiteral("%1://127.0.0.1:%2%3")
        .arg(tls_ ? QStringLiteral("https") : QStringLiteral("http"))
        .arg(port())
        .arg(Path);
}

bool TinyproxyPeer::available()
{
    return !QStandardPaths::findExecutable(QStringLiteral("tinyproxy")).isEmpty();
}

bool TinyproxyPeer::start()
{
    const QString d = dir_.path();
    return run(QStandardPaths::findExecutable(QStringLiteral("tinyproxy")), [&](int Port) {
        QFile::remove(log());
        writeText(d + QStringLiteral("/tinyproxy.conf"),
                  QStringLiteral("Port %1\nListen 127.0.0.1\nTimeout 60\nLogFile \"%2\"\nLogLevel Info\n"
                                 "MaxClients 20\nAllow 127.0.0.1\nConnectPort 443\nConnectPort 563\n")
                      .arg(Port)
                      .arg(log()));
        return QStringList{QStringLiteral("-d"), QStringLiteral("-c"), d + QStringLiteral("/tinyproxy.conf")};
    });
}

bool VsftpdPeer::available()
{
    return ::geteuid() == 0 &&
           !QStandardPaths::findExecutable(QStringLiteral("vsftpd"), {QStringLiteral("/usr/sbin")}).isEmpty();
}

bool VsftpdPeer::start()
{
    const QString d = dir_.path();
    // Its root may not be writable by "ftp"; the folder "up" is. The sandboxes that need rights a
    // container may not give are off.
    QDir().mkpath(root() + QStringLiteral("/up"));
    QDir().mkpath(d + QStringLiteral("/empty"));
    QFile::setPermissions(d, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                 QFileDevice::ReadOther | QFileDevice::ExeOther);
    QFile::setPermissions(root(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                      QFileDevice::ReadOther | QFileDevice::ExeOther);
    QFile::setPermissions(root() + QStringLiteral("/up"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                              QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther);
    return run(QStandardPaths::findExecutable(QStringLiteral("vsftpd"), {QStringLiteral("/usr/sbin")}),
               [&](int Port) {
                   writeText(d + QStringLiteral("/vsftpd.conf"),
                             QStringLiteral("listen=YES\nlisten_address=127.0.0.1\nlisten_port=%1\n"
                                            "background=NO\nanonymous_enable=YES\nlocal_enable=NO\n"
                                            "write_enable=YES\nanon_upload_enable=YES\nanon_umask=022\n"
                                            "no_anon_password=YES\nanon_root=%2\nsecure_chroot_dir=%3/empty\n"
                                            "xferlog_enable=YES\nlog_ftp_protocol=YES\nvsftpd_log_file=%4\n"
                                            "seccomp_sandbox=NO\nisolate=NO\nisolate_network=NO\n")
                                 .arg(Port)
                                 .arg(root(), d, log()));
                   return QStringList{d + QStringLiteral("/vsftpd.conf")};
               });
}
