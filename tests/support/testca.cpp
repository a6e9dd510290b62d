#include "support/testca.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

bool runOpenssl(const QStringList &Arguments)
{
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"), Arguments);
    if (!openssl.waitForFinished(30000) || openssl.exitStatus() != QProcess::NormalExit ||
        openssl.exitCode() != 0) {
        ADD_FAILURE() << "openssl " << Arguments.join(QLatin1Char(' ')).toStdString()
                      << " failed: " << openssl.errorString().toStdString()
                      << openssl.readAllStandardError().toStdString();
        return false;
    }
    return true;
}

namespace {

const QStringList ecKey = {QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                           QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};

QByteArray readAll(const QString &File)
{
    QFile f(File);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TestCa::TestCa(const QString &Folder, const QString &Name) : folder_(Folder + QLatin1Char('/') + Name)
{
    QDir().mkpath(folder_);
    runOpenssl(QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + ecKey +
               QStringList{QStringLiteral("-keyout"), folder_ + QStringLiteral("/ca.key"),
                           QStringLiteral("-out"), certFile(), QStringLiteral("-days"), QStringLiteral("2"),
                           QStringLiteral("-subj"), QStringLiteral("/CN=") + Name, QStringLiteral("-addext"),
                           QStringLiteral("basicConstraints=critical,CA:TRUE"), QStringLiteral("-addext"),
                           QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")});
}

QByteArray TestCa::certPem() const
{
    return readAll(certFile());
}

QByteArray TestCa::certDer() const
{
    const QString der = folder_ + QStringLiteral("/ca.der");
    runOpenssl({QStringLiteral("x509"), QStringLiteral("-in"), certFile(), QStringLiteral("-outform"),
                QStringLiteral("DER"), QStringLiteral("-out"), der});
    return readAll(der);
}

TestCa::Issued TestCa::issue(const QString &Name, const QString &SubjectAltName) const
{
    const QString base = folder_ + QLatin1Char('/') + Name;
    const Issued issued{base + QStringLiteral(".pem"), base + QStringLiteral(".key")};
    QFile extensions(base + QStringLiteral(".ext"));
    if (extensions.open(QIODevice::WriteOnly))
        extensions.write("basicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\nsubjectAltName=" +
                         SubjectAltName.toUtf8() + "\n");
    extensions.close();
    runOpenssl(QStringList{QStringLiteral("req")} + ecKey +
               QStringList{QStringLiteral("-keyout"), issued.KeyFile, QStringLiteral("-out"),
                           base + QStringLiteral(".csr"), QStringLiteral("-subj"),
                           QStringLiteral("/CN=") + Name});
    runOpenssl({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                base + QStringLiteral(".csr"), QStringLiteral("-CA"), certFile(), QStringLiteral("-CAkey"),
                folder_ + QStringLiteral("/ca.key"), QStringLiteral("-CAcreateserial"),
                QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-extfile"),
                extensions.fileName(), QStringLiteral("-out"), issued.CertFile});
    return issued;
}
