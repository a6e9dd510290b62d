#include "support/certtools.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace {

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
}

QByteArray caConfig(const QString &dir, const QString &stringMask)
{
    return QStringLiteral("[ca]\ndefault_ca = tca\n"
                          "[tca]\ndatabase = %1/index.txt\nnew_certs_dir = %1/newcerts\n"
                          "serial = %1/serial\ndefault_md = sha256\npolicy = anything\n"
                          "unique_subject = no\nemail_in_dn = no\n"
                          "[anything]\ncommonName = optional\norganizationName = optional\n"
                          "[req]\ndistinguished_name = dn\nstring_mask = %2\n[dn]\n")
        .arg(dir, stringMask)
        .toUtf8();
}

} // namespace

QByteArray runTool(const QString &program, const QStringList &args, const QByteArray &input)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForStarted()) {
        ADD_FAILURE() << "cannot start " << program.toStdString();
        return {};
    }
    p.write(input);
    p.closeWriteChannel();
    p.waitForFinished(120000);
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        ADD_FAILURE() << program.toStdString() << " " << args.join(QLatin1Char(' ')).toStdString()
                      << " failed: " << p.readAllStandardError().toStdString();
    return p.readAllStandardOutput();
}

CertFactory::CertFactory(QString folder) : folder_(std::move(folder))
{
    QDir().mkpath(folder_ + QStringLiteral("/ca/newcerts"));
    writeFile(folder_ + QStringLiteral("/ca/index.txt"), {});
}

QString CertFactory::path(const QString &name, const QString &extension) const
{
    return folder_ + QLatin1Char('/') + name + QLatin1Char('.') + extension;
}

QByteArray CertFactory::der(const QString &name) const
{
    QFile f(path(name, QStringLiteral("der")));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString CertFactory::make(const QString &name, const CertFields &fields)
{
    const QString ca = folder_ + QStringLiteral("/ca");
    const QString csr = path(name, QStringLiteral("csr"));
    const QString ext = path(name, QStringLiteral("ext"));
    const QString pem = path(name, QStringLiteral("pem"));
    writeFile(ca + QStringLiteral("/openssl.cnf"), caConfig(ca, fields.stringMask));
    runTool(QStringLiteral("openssl"),
            {QStringLiteral("req"), QStringLiteral("-new"), QStringLiteral("-newkey"),
             QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-keyout"),
             path(name, QStringLiteral("key")), QStringLiteral("-out"), csr, QStringLiteral("-utf8"),
             QStringLiteral("-subj"), fields.subject, QStringLiteral("-config"),
             ca + QStringLiteral("/openssl.cnf")});
    writeFile(ca + QStringLiteral("/serial"), fields.serial.toLatin1() + '\n');
    writeFile(ext, fields.extensions.join(QLatin1Char('\n')).toUtf8() + '\n');
    QStringList args = {QStringLiteral("ca"),
                        QStringLiteral("-batch"),
                        QStringLiteral("-config"),
                        ca + QStringLiteral("/openssl.cnf"),
                        QStringLiteral("-utf8"),
                        QStringLiteral("-preserveDN"),
                        QStringLiteral("-notext"),
                        QStringLiteral("-in"),
                        csr,
                        QStringLiteral("-out"),
                        pem,
                        QStringLiteral("-extfile"),
                        ext};
    args << QStringLiteral("-startdate")
         << (fields.notBefore.isEmpty() ? QDateTime::currentDateTimeUtc().addSecs(-3600).toString(
                                              QStringLiteral("yyyyMMddHHmmss'Z'"))
                                        : fields.notBefore);
    args << QStringLiteral("-enddate")
         << (fields.notAfter.isEmpty()
                 ? QDateTime::currentDateTimeUtc().addDays(365).toString(QStringLiteral("yyyyMMddHHmmss'Z'"))
                 : fields.notAfter);
    if (fields.issuer.isEmpty())
        args << QStringLiteral("-selfsign") << QStringLiteral("-keyfile")
             << path(name, QStringLiteral("key"));
    else
        args << QStringLiteral("-cert") << path(fields.issuer, QStringLiteral("pem"))
             << QStringLiteral("-keyfile") << path(fields.issuer, QStringLiteral("key"));
    runTool(QStringLiteral("openssl"), args);
    runTool(QStringLiteral("openssl"),
            {QStringLiteral("x509"), QStringLiteral("-in"), pem, QStringLiteral("-outform"),
             QStringLiteral("DER"), QStringLiteral("-out"), path(name, QStringLiteral("der"))});
    return pem;
}

QString CertFactory::pfx(const QString &name, const QString &password, bool legacy)
{
    const QString p12 = path(name, QStringLiteral("p12"));
    QStringList args = {QStringLiteral("pkcs12"),   QStringLiteral("-export"),
                        QStringLiteral("-inkey"),   path(name, QStringLiteral("key")),
                        QStringLiteral("-in"),      path(name, QStringLiteral("pem")),
                        QStringLiteral("-passout"), QStringLiteral("pass:") + password,
                        QStringLiteral("-out"),     p12};
    if (legacy)
        args << QStringLiteral("-legacy");
    runTool(QStringLiteral("openssl"), args);
    return p12;
}

NssDatabase::NssDatabase(QString folder, const QString &password)
    : folder_(std::move(folder)), passwordFile_(folder_ + QStringLiteral(".pw"))
{
    QDir().mkpath(folder_);
    writeFile(passwordFile_, password.toUtf8() + '\n');
    runTool(QStringLiteral("certutil"),
            {QStringLiteral("-N"), QStringLiteral("-d"), QStringLiteral("sql:") + folder_,
             QStringLiteral("-f"), passwordFile_});
}

void NssDatabase::importPfx(const QString &p12, const QString &p12Password)
{
    runTool(QStringLiteral("pk12util"),
            {QStringLiteral("-i"), p12, QStringLiteral("-d"), QStringLiteral("sql:") + folder_,
             QStringLiteral("-k"), passwordFile_, QStringLiteral("-W"), p12Password});
}

void NssDatabase::addCertificate(const QString &pem, const QString &nickname, const QString &trust)
{
    runTool(QStringLiteral("certutil"),
            {QStringLiteral("-A"), QStringLiteral("-d"), QStringLiteral("sql:") + folder_,
             QStringLiteral("-n"), nickname, QStringLiteral("-t"), trust, QStringLiteral("-a"),
             QStringLiteral("-i"), pem, QStringLiteral("-f"), passwordFile_});
}

void NssDatabase::makeCertificate(const QString &nickname, const QString &subject, int serial, int warpMonths,
                                  int validMonths, const QString &keyUsage)
{
    // certutil asks for keyboard noise unless a file gives it.
    const QString noise = folder_ + QStringLiteral(".noise");
    QByteArray bytes(64, '\0');
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char(QRandomGenerator::global()->generate());
    writeFile(noise, bytes);
    runTool(QStringLiteral("certutil"), {QStringLiteral("-S"),
                                         QStringLiteral("-d"),
                                         QStringLiteral("sql:") + folder_,
                                         QStringLiteral("-f"),
                                         passwordFile_,
                                         QStringLiteral("-z"),
                                         noise,
                                         QStringLiteral("-n"),
                                         nickname,
                                         QStringLiteral("-s"),
                                         subject,
                                         QStringLiteral("-x"),
                                         QStringLiteral("-t"),
                                         QStringLiteral("u,u,u"),
                                         QStringLiteral("-m"),
                                         QString::number(serial),
                                         QStringLiteral("-w"),
                                         QString::number(warpMonths),
                                         QStringLiteral("-v"),
                                         QString::number(validMonths),
                                         QStringLiteral("--keyUsage"),
                                         keyUsage});
}

namespace {
const QString PlaygroundFolder = QStringLiteral(TESSVAR_TEST_DATA "/eet-playground");
}

QString playgroundPfx(const QString &path, bool legacy)
{
    QStringList args = {QStringLiteral("pkcs12"), QStringLiteral("-export")};
    if (legacy)
        args << QStringLiteral("-legacy");
    args << QStringLiteral("-inkey") << PlaygroundFolder + QStringLiteral("/key.pem") << QStringLiteral("-in")
         << playgroundCertPem() << QStringLiteral("-passout") << QStringLiteral("pass:eet")
         << QStringLiteral("-out") << path;
    runTool(QStringLiteral("openssl"), args);
    return path;
}

QString playgroundCertPem()
{
    return PlaygroundFolder + QStringLiteral("/cert.pem");
}
