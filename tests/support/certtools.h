#pragma once
// Certificates, PKCS#12 files and NSS databases made by the tests with the outside tools
// (openssl, certutil, pk12util), so the code under test meets what those tools produce.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <utility>

// Runs a tool and returns its standard output; a tool that cannot start or exits with an error
// fails the running test.
QByteArray runTool(const QString &program, const QStringList &args, const QByteArray &input = {});

struct CertFields
{
    CertFields(QString subject_ = QStringLiteral("/CN=Test"), QString serial_ = QStringLiteral("01"))
        : subject(std::move(subject_)), serial(std::move(serial_))
    {}
    QString subject;                                 // openssl -subj form, UTF-8
    QString serial;                                  // hexadecimal digits, the DER content of the serial
    QString notBefore;                               // YYYYMMDDHHMMSSZ; empty: now
    QString notAfter;                                // YYYYMMDDHHMMSSZ; empty: in a year
    QString issuer;                                  // name of a certificate made earlier; empty: self-signed
    QString stringMask = QStringLiteral("utf8only"); // how names are encoded; "pkix" gives BMPString
    QStringList extensions = {QStringLiteral("basicConstraints=CA:FALSE"),
                              QStringLiteral("keyUsage=digitalSignature,nonRepudiation")};
};

// Makes certificates in a folder through "openssl ca": NAME.key (RSA 2048), NAME.pem, NAME.der.
class CertFactory
{
public:
    explicit CertFactory(QString folder);
    QString make(const QString &name, const CertFields &fields); // the PEM file's path
    // NAME.p12 with the key and certificate; legacy uses RC2-40 as older Windows exports do.
    QString pfx(const QString &name, const QString &password, bool legacy = false);
    [[nodiscard]] QString path(const QString &name, const QString &extension) const;
    [[nodiscard]] QByteArray der(const QString &name) const;

private:
    QString folder_;
};

// An NSS database in a folder of its own, made with certutil -N (with or without password).
class NssDatabase
{
public:
    NssDatabase(QString folder, const QString &password);
    void importPfx(const QString &p12, const QString &p12Password);
    void addCertificate(const QString &pem, const QString &nickname, const QString &trust);
    // A self-signed certificate with its key made in the database by "certutil -S": Subject in
    // certutil's form ("CN=Name"), Serial in decimal, valid from WarpMonths months from now
    // (negative: in the past) for ValidMonths months, with these key usages ("digitalSignature").
    void makeCertificate(const QString &nickname, const QString &subject, int serial, int warpMonths,
                         int validMonths, const QString &keyUsage);
    [[nodiscard]] const QString &folder() const { return folder_; }

private:
    QString folder_;
    QString passwordFile_;
};

// The EET playground certificate with its key (shared test data) as a PKCS#12 file at Path
// with the password "eet"; Legacy uses RC2-40.
QString playgroundPfx(const QString &path, bool legacy = false);
// The playground certificate's PEM file.
QString playgroundCertPem();
