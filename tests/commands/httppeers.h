#pragma once
// The local servers of the HTTP and FTP command tests: the web peer (tests/support/web_peer.py)
// with its folder of files, nginx over HTTPS with a test CA that SSL_CERT_FILE makes the
// system's, tinyproxy and the FTP peer (tests/support/ftp_peer.py), plain or with TLS.
#include "support/certtools.h"
#include "support/daemonpeer.h"
#include "support/pythonpeer.h"
#include "support/testdir.h"

#include <QDir>
#include <QFile>

// A CA and a server certificate for 127.0.0.1 issued by it, in Dir.
struct TestCa
{
    explicit TestCa(const QString &Dir, const QString &Name = QStringLiteral("ca")) : factory(Dir)
    {
        CertFields ca(QStringLiteral("/CN=Tessvar Test CA ") + Name, QStringLiteral("01"));
        ca.extensions = {QStringLiteral("basicConstraints=critical,CA:TRUE"),
                         QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")};
        caFile = factory.make(Name, ca);
        CertFields server(QStringLiteral("/CN=127.0.0.1"), QStringLiteral("02"));
        server.issuer = Name;
        server.extensions = {QStringLiteral("basicConstraints=CA:FALSE"),
                             QStringLiteral("keyUsage=digitalSignature,keyEncipherment"),
                             QStringLiteral("extendedKeyUsage=serverAuth"),
                             QStringLiteral("subjectAltName=IP:127.0.0.1")};
        certFile = factory.make(Name + QStringLiteral("-server"), server);
        keyFile = factory.path(Name + QStringLiteral("-server"), QStringLiteral("key"));
    }
    CertFactory factory;
    QString caFile, certFile, keyFile;
};

// The web peer serving the files of its folder.
class WebPeer
{
public:
    explicit WebPeer(const QString &Cert = {}, const QString &Key = {})
    {
        QStringList args{QStringLiteral("--root"), root.path(), QStringLiteral("--record"),
                         peer.filePath(QStringLiteral("record.jsonl"))};
        if (!Cert.isEmpty())
            args << QStringLiteral("--cert") << Cert << QStringLiteral("--key") << Key;
        peer.start(QStringLiteral("web peer"), QStringLiteral("web_peer.py"), args);
        scheme = Cert.isEmpty() ? QStringLiteral("http") : QStringLiteral("https");
    }
    void put(const QString &Name, const QByteArray &Bytes) const { root.write(Name, Bytes); }
    [[nodiscard]] QString url(const QString &Path) const
    {
        return QStringLiteral("%1://127.0.0.1:%2%3").arg(scheme).arg(peer.port()).arg(Path);
    }
    [[nodiscard]] QList<QJsonObject> requests() const { return peer.records(QStringLiteral("record.jsonl")); }

    TestDir root;
    PythonPeer peer;
    QString scheme;
};

// The FTP peer with one user "zavex" / "tajne" and a folder that receives the files.
class FtpPeer
{
public:
    // With a certificate it offers TLS; Required: it refuses a login without it.
    explicit FtpPeer(const QString &Cert = {}, const QString &Key = {}, bool Required = false)
    {
        QStringList args{QStringLiteral("--root"), root.path(), QStringLiteral("--record"),
                         peer.filePath(QStringLiteral("record.jsonl"))};
        if (!Cert.isEmpty())
            args << QStringLiteral("--cert") << Cert << QStringLiteral("--key") << Key;
        if (Required)
            args << QStringLiteral("--tls-required");
        peer.start(QStringLiteral("FTP peer"), QStringLiteral("ftp_peer.py"), args);
    }
    [[nodiscard]] QList<QJsonObject> events() const { return peer.records(QStringLiteral("record.jsonl")); }

    TestDir root;
    PythonPeer peer;
};
