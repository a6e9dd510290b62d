#include "support/eetservice.h"

#include "support/certtools.h"

#include <QJsonObject>

EETServiceCertificates makeServiceCertificates(const QString &Folder, const QString &CaName,
                                               const QString &CommonName)
{
    CertFactory factory(Folder);
    CertFields ca(QStringLiteral("/O=Tessvar tests/CN=") + CaName, QStringLiteral("01"));
    ca.extensions = {QStringLiteral("basicConstraints=critical,CA:TRUE"),
                     QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")};
    const QString caFile = factory.make(CaName, ca);
    CertFields server(QStringLiteral("/CN=") + CommonName, QStringLiteral("02"));
    server.issuer = CaName;
    server.extensions = {QStringLiteral("basicConstraints=CA:FALSE"),
                         QStringLiteral("keyUsage=digitalSignature,keyEncipherment"),
                         QStringLiteral("extendedKeyUsage=serverAuth"),
                         QStringLiteral("subjectAltName=IP:127.0.0.1,DNS:localhost")};
    const QString certFile = factory.make(QStringLiteral("server"), server);
    return {caFile, certFile, factory.path(QStringLiteral("server"), QStringLiteral("key"))};
}

EETService::EETService(const EETServiceCertificates &Certificates, const QString &Mode, bool Tls13Only,
                       const QString &HoldUntil)
{
    QStringList arguments{QStringLiteral("--cert"),   Certificates.CertFile,
                          QStringLiteral("--key"),    Certificates.KeyFile,
                          QStringLiteral("--mode"),   Mode,
                          QStringLiteral("--record"), peer_.filePath(QStringLiteral("record.jsonl"))};
    if (Tls13Only)
        arguments << QStringLiteral("--tls13-only");
    if (!HoldUntil.isEmpty())
        arguments << QStringLiteral("--hold") << HoldUntil;
    peer_.start(QStringLiteral("EET service"), QStringLiteral("eet_service.py"), arguments);
}

QString EETService::url(const QString &Host) const
{
    return QStringLiteral("https://%1:%2/eet/services/EETServiceSOAP/v3").arg(Host).arg(port());
}

QList<EETService::Request> EETService::requests() const
{
    QList<Request> result;
    for (const QJsonObject &entry : peer_.records(QStringLiteral("record.jsonl"))) {
        Request r;
        r.SoapAction = entry.value(QStringLiteral("soapaction")).toString();
        r.SignatureOk = entry.value(QStringLiteral("signature_ok")).toBool();
        r.Xmlsec = entry.value(QStringLiteral("xmlsec")).toString();
        r.Body = QByteArray::fromBase64(entry.value(QStringLiteral("body")).toString().toLatin1());
        result.append(r);
    }
    return result;
}
