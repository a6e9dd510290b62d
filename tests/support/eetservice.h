#pragma once
// The local EET service of eet_service.py, run by /usr/bin/python3 with TLS on 127.0.0.1 on a port
// the system picks. It verifies each sale's signature with xmlsec1 and answers as Mode says (see
// the script); it records what it received.
#include "support/pythonpeer.h"

#include <QByteArray>
#include <QList>
#include <QString>

// A test CA (RSA, made with openssl in Folder) and a server certificate it issued.
struct EETServiceCertificates
{
    QString CaFile;   // PEM
    QString CertFile; // PEM
    QString KeyFile;
};
// CommonName is the server certificate's subject; it is valid for 127.0.0.1 and localhost.
[[nodiscard]] EETServiceCertificates makeServiceCertificates(const QString &Folder, const QString &CaName,
                                                             const QString &CommonName);

class EETService
{
public:
    // HoldUntil, when given: each answer waits, after its request is recorded, until that file exists.
    EETService(const EETServiceCertificates &Certificates, const QString &Mode, bool Tls13Only = false,
               const QString &HoldUntil = {});

    [[nodiscard]] int port() const { return peer_.port(); }
    // The service's endpoint on Host ("127.0.0.1" or "localhost").
    [[nodiscard]] QString url(const QString &Host = QStringLiteral("127.0.0.1")) const;

    struct Request
    {
        QString SoapAction;
        bool SignatureOk = false;
        QString Xmlsec; // xmlsec1's report
        QByteArray Body;
    };
    [[nodiscard]] QList<Request> requests() const;

private:
    PythonPeer peer_;
};
