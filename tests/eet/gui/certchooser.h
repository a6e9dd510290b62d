#pragma once
// The certificates the chooser's tests meet, in an NSS database made with certutil and pk12util:
// in the personal store Podpis#11 (issued by Test CA), Jiny#21 (issued by Jina CA), Prosly#13
// (expired a year ago) and Sifra#14 (its key may not sign); Cizi#31 without a key among the
// other users' certificates; Test CA among the roots.
#include "support/certtools.h"
#include "support/testdir.h"

namespace certchooser {

inline CertFields issued(const QString &subject, const QString &serial, const QString &issuer)
{
    CertFields fields(subject, serial);
    fields.notBefore = QStringLiteral("20240105120000Z");
    fields.notAfter = QStringLiteral("20351231120000Z");
    fields.issuer = issuer;
    return fields;
}

// The database's folder under Dir.
inline QString makeDatabase(const TestDir &dir)
{
    CertFactory f(dir.file(QStringLiteral("certs")));
    for (const auto &[name, subject, serial] :
         {std::tuple{"ca", "/CN=Test CA/O=Test Org", "01"}, std::tuple{"ca2", "/CN=Jina CA", "02"}}) {
        CertFields ca = issued(QLatin1String(subject), QLatin1String(serial), QString());
        ca.extensions = {QStringLiteral("basicConstraints=critical,CA:TRUE"),
                         QStringLiteral("keyUsage=keyCertSign")};
        f.make(QLatin1String(name), ca);
    }
    f.make(QStringLiteral("signer"),
           issued(QStringLiteral("/CN=Podpis"), QStringLiteral("11"), QStringLiteral("ca")));
    f.make(QStringLiteral("foreign"),
           issued(QStringLiteral("/CN=Jiny"), QStringLiteral("21"), QStringLiteral("ca2")));
    f.make(QStringLiteral("nokey"),
           issued(QStringLiteral("/CN=Cizi"), QStringLiteral("31"), QStringLiteral("ca")));
    const QString folder = dir.file(QStringLiteral("nssdb"));
    NssDatabase db(folder, QString());
    for (const char *name : {"signer", "foreign"})
        db.importPfx(f.pfx(QLatin1String(name), QStringLiteral("x")), QStringLiteral("x"));
    db.addCertificate(f.path(QStringLiteral("nokey"), QStringLiteral("pem")), QStringLiteral("cizi"),
                      QStringLiteral(",,"));
    db.addCertificate(f.path(QStringLiteral("ca"), QStringLiteral("pem")), QStringLiteral("ca"),
                      QStringLiteral("CT,C,C"));
    db.makeCertificate(QStringLiteral("prosly"), QStringLiteral("CN=Prosly"), 0x13, -24, 12,
                       QStringLiteral("digitalSignature,nonRepudiation"));
    db.makeCertificate(QStringLiteral("sifra"), QStringLiteral("CN=Sifra"), 0x14, -1, 24,
                       QStringLiteral("keyEncipherment"));
    return folder;
}

} // namespace certchooser
