#pragma once
// The user's certificate stores, read from the user's NSS shared database (the "sql:" database
// in ~/.pki/nssdb that Chromium and other desktop programs keep their certificates in, and
// that pk12util fills). TESSVAR_NSSDB names another database folder. The database is opened
// read-only; a folder without a database is an empty store and nothing is ever created.
//
// Every certificate of the database belongs to exactly one store, the first of these that
// takes it:
//   "MY"          Osobní: certificates whose private key is in the database;
//   "ROOT"        Důvěryhodné kořenové certifikační autority: trusted as certification
//                 authorities;
//   "CA"          Zprostředkující certifikační autority: other CA certificates;
//   "AddressBook" Ostatní uživatelé: the rest.
// A store key may not be exportable, so signing with it goes through NSS (signSha256).
// A database protected by a password asks for it through the prompt; once the database
// accepted a password, it is not asked for again while the program runs.
#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace platform::certstore {

struct StoreName
{
    QString name;         // "MY", "ROOT", "CA", "AddressBook"
    QString friendlyName; // as Czech Windows shows it
};
// The stores in their fixed order.
[[nodiscard]] QList<StoreName> systemStores();

// The DER encodings of the certificates of one store (names compared without regard to case),
// in the database's order, each once. An unknown store name or no database gives an empty list.
[[nodiscard]] QList<QByteArray> certificates(const QString &storeName);

// True when the database holds the private key of this certificate.
[[nodiscard]] bool hasPrivateKey(const QByteArray &certificateDer);

// An RSA PKCS#1 v1.5 signature with SHA-256 over Data, made with the database's private key of
// the certificate. Empty with *Error set when there is no such key or the token refuses.
[[nodiscard]] QByteArray signSha256(const QByteArray &certificateDer, const QByteArray &data,
                                    QString *error = nullptr);

// Asked for the database password, with the token's name; nullopt when the user cancels.
using PasswordPrompt = std::function<std::optional<QString>(const QString &tokenName)>;
void setPasswordPrompt(PasswordPrompt prompt);

// The database folder in use: TESSVAR_NSSDB, else ~/.pki/nssdb.
[[nodiscard]] QString databaseFolder();
// Opens another database folder from now on (closing the one in use); for tests.
void setDatabaseFolder(const QString &folder);

} // namespace platform::certstore
