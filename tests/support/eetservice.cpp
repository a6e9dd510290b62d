#include "support/eetservice.h"

#include "support/certtools.h"
#include "support/childguard.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

EETServiceCertificates makeServiceCertificates(const QString &Folder, const QString &CaName,
                                               const QString &CommonName)
{
    CertFactory factory(Folder);
    CertSpec ca(QStringLiteral("/O=Tessvar tests/CN=") + CaName, QStringLiteral("01"));
    ca.extensions = {QStringLiteral("basicConstraints=critical,CA:TRUE"),
                     QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")};
    const QString caFile = factory.make(CaName, ca);
    CertSpec server(QStringLiteral("/CN=") + CommonName, QStringLiteral("02"));
    server.issuer = CaName;
    server.extensions = {QStringLiteral("basicConstraints=CA:FALSE"),
                         QStringLiteral("keyUsage=digitalSignature,keyEncipherment"),
                         QStringLiteral("extendedKeyUsage=serverAuth"),
                         QStringLiteral("subjectAltName=IP:127.0.0.1,DNS:localhost")};
    const QString certFile = factory.make(QStringLiteral("server"), server);
    return {caFile, certFile, factory.path(QStringLiteral("server"), QStringLiteral("key"))};
}

EETService::EETService(const EETServiceCertificates &Certificates, const QString &Mode, bool Tls13Only)
{
    QStringList arguments{QStringLiteral(TESSVAR_TEST_SUPPORT "/eet_service.py"),
                          QStringLiteral("--cert"),
                          Certificates.CertFile,
                          QStringLiteral("--key"),
                          Certificates.KeyFile,
                          QStringLiteral("--mode"),
                          Mode,
                          QStringLiteral("--record"),
                          dir_.filePath(QStringLiteral("record.jsonl"))};
    if (Tls13Only)
        arguments << QStringLiteral("--tls13-only");
    endWithParent(process_);
    process_.start(QStringLiteral("/usr/bin/python3"), arguments);
    while (port_ == 0 && (process_.canReadLine() || process_.waitForReadyRead(10000))) {
        while (port_ == 0 && process_.canReadLine()) {
            const QByteArray line = process_.readLine().trimmed();
            if (line.startsWith("PORT "))
                port_ = line.mid(5).toInt();
        }
    }
    if (port_ == 0)
        ADD_FAILURE() << "the EET service did not start: " << process_.readAllStandardError().toStdString();
}

EETService::~EETService()
{
    process_.kill();
    process_.waitForFinished(5000);
}

QString EETService::url(const QString &Host) const
{
    return QStringLiteral("https://%1:%2/eet/services/EETServiceSOAP/v3").arg(Host).arg(port_);
}

QList<EETService::Request> EETService::requests() const
{
    QList<Request> result;
    QFile record(dir_.filePath(QStringLiteral("record.jsonl")));
    if (!record.open(QIODevice::ReadOnly))
        return result;
    while (!record.atEnd()) {
        const QJsonObject entry = QJsonDocument::fromJson(record.readLine()).object();
        Request r;
        r.SoapAction = entry.value(QStringLiteral("soapaction")).toString();
        r.SignatureOk = entry.value(QStringLiteral("signature_ok")).toBool();
        r.Xmlsec = entry.value(QStringLiteral("xmlsec")).toString();
        r.Body = QByteArray::fromBase64(entry.value(QStringLiteral("body")).toString().toLatin1());
        result.append(r);
    }
    return result;
}
