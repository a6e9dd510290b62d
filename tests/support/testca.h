#pragma once
// A certificate authority made by the test with openssl in its own folder: its certificate, and
// server certificates it issues (EC P-256 keys, valid for two days).
#include <QByteArray>
#include <QString>

class TestCa
{
public:
    // Creates the CA's key and self-signed certificate in Folder (which must exist).
    TestCa(const QString &Folder, const QString &Name);

    [[nodiscard]] QString certFile() const { return folder_ + QStringLiteral("/ca.pem"); }
    [[nodiscard]] QByteArray certPem() const;
    [[nodiscard]] QByteArray certDer() const;

    struct Issued
    {
        QString CertFile;
        QString KeyFile;
    };
    // A server certificate for SubjectAltName ("IP:127.0.0.1", "DNS:other.invalid").
    [[nodiscard]] Issued issue(const QString &Name, const QString &SubjectAltName) const;

private:
    QString folder_;
};

// Runs openssl with Arguments; a failure fails the test.
bool runOpenssl(const QStringList &Arguments);
