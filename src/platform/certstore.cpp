// The user's NSS database through libnss3. One NSS context is kept open for the whole run, so
// the token stays logged in once the user gave its password.
// NSS before Qt: its headers use the word "slots", which Qt defines as a macro.
#include <cert.h>
#include <certdb.h>
#include <cryptohi.h>
#include <keyhi.h>
#include <nss.h>
#include <pk11pub.h>
#include <prerror.h>
#include <secerr.h>

#include "platform/certstore.h"
#include "platform/environment.h"
#include "platform/owned.h"

#include <QDir>
#include <QFileInfo>

#include <memory>
#include <mutex>

namespace platform::certstore {

namespace {

// The data of an item that NSS filled in (the item itself is ours).
void freeItemData(SECItem *item) noexcept
{
    SECITEM_FreeItem(item, PR_FALSE);
}

using CertList = Owned<CERTCertList, CERT_DestroyCertList>;
using Cert = Owned<CERTCertificate, CERT_DestroyCertificate>;
using PrivateKey = Owned<SECKEYPrivateKey, SECKEY_DestroyPrivateKey>;

enum class Store { My, Root, Ca, AddressBook };

// What NSS hands to the password callback: the prompt and whether it was used in this call.
struct PasswordRequest
{
    PasswordPrompt prompt;
    bool asked = false;
};

struct State
{
    std::recursive_mutex mutex;
    QString folder;
    bool folderChosen = false;
    bool opened = false;
    Owned<NSSInitContext, NSS_ShutdownContext> context;
    PasswordPrompt prompt;
};

State &state()
{
    static State s;
    return s;
}

QString folderFromEnvironment()
{
    const QString named = environment::value("TESSVAR_NSSDB");
    if (!named.isEmpty())
        return named;
    return QDir::homePath() + QStringLiteral("/.pki/nssdb");
}

// NSS asks here for the token's password. It is asked for once per operation; a token that
// refuses it stays locked for this operation and the next operation asks again. The prompt
// (a dialog) may fail in any way: NSS then gets no password, never an exception.
char *passwordCallback(PK11SlotInfo *slot, PRBool retry, void *arg) noexcept
{
    auto *request = static_cast<PasswordRequest *>(arg);
    if (retry || request == nullptr || !request->prompt || request->asked)
        return nullptr;
    request->asked = true;
    try {
        const std::optional<QString> answer = request->prompt(QString::fromUtf8(PK11_GetTokenName(slot)));
        if (!answer)
            return nullptr;
        return PORT_Strdup(answer->toUtf8().constData());
    } catch (...) {
        return nullptr;
    }
}

// Opens the database on first use; false when there is none. The caller holds the mutex.
bool ensureOpen(State &s)
{
    if (s.opened)
        return s.context != nullptr;
    s.opened = true;
    if (!s.folderChosen) {
        s.folder = folderFromEnvironment();
        s.folderChosen = true;
    }
    if (!QFileInfo(s.folder + QStringLiteral("/cert9.db")).isFile())
        return false;
    const QByteArray dir = QStringLiteral("sql:%1").arg(s.folder).toUtf8();
    s.context.reset(NSS_InitContext(dir.constData(), "", "", "", nullptr,
                                    NSS_INIT_READONLY | NSS_INIT_NOROOTINIT | NSS_INIT_NOMODDB));
    if (s.context == nullptr) {
        qWarning("certstore: cannot open the certificate database %s (NSS error %d)", dir.constData(),
                 PR_GetError());
        return false;
    }
    PK11_SetPasswordFunc(passwordCallback);
    return true;
}

void close(State &s)
{
    s.context.reset();
    s.opened = false;
}

bool trustedAsCa(CERTCertificate *cert)
{
    CERTCertTrust trust;
    if (CERT_GetCertTrust(cert, &trust) != SECSuccess)
        return false;
    const unsigned int caFlags = CERTDB_TRUSTED_CA | CERTDB_TRUSTED_CLIENT_CA;
    return ((trust.sslFlags | trust.emailFlags | trust.objectSigningFlags) & caFlags) != 0;
}

// NSS marks a certificate whose key pair is in the database as a user certificate; it can tell
// so without the password, so listing never asks for it.
bool userCertificate(CERTCertificate *cert)
{
    CERTCertTrust trust;
    if (CERT_GetCertTrust(cert, &trust) != SECSuccess)
        return false;
    return ((trust.sslFlags | trust.emailFlags | trust.objectSigningFlags) & CERTDB_USER) != 0;
}

Store storeOf(CERTCertificate *cert)
{
    if (userCertificate(cert))
        return Store::My;
    if (trustedAsCa(cert))
        return Store::Root;
    if (CERT_IsCACert(cert, nullptr))
        return Store::Ca;
    return Store::AddressBook;
}

std::optional<Store> storeNamed(const QString &name)
{
    const QList<StoreName> all = systemStores();
    for (qsizetype i = 0; i < all.size(); ++i)
        if (all[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return static_cast<Store>(i);
    return std::nullopt;
}

QByteArray derOf(const CERTCertificate *cert)
{
    return QByteArray(reinterpret_cast<const char *>(cert->derCert.data), int(cert->derCert.len));
}

Cert findByDer(const QByteArray &der)
{
    SECItem item{siBuffer, reinterpret_cast<unsigned char *>(const_cast<char *>(der.constData())),
                 static_cast<unsigned int>(der.size())};
    return Cert(CERT_FindCertByDERCert(CERT_GetDefaultCertDB(), &item));
}

// The certificates of an NSS list in its order (NSS's list macros are C casts).
QList<CERTCertificate *> entries(CERTCertList *list)
{
    QList<CERTCertificate *> result;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wold-style-cast"
    for (CERTCertListNode *node = CERT_LIST_HEAD(list); !CERT_LIST_END(node, list);
         node = CERT_LIST_NEXT(node))
        result.append(node->cert);
#pragma GCC diagnostic pop
    return result;
}

QString nssErrorText()
{
    const PRErrorCode code = PR_GetError();
    const char *name = PR_ErrorToName(code);
    return QStringLiteral("NSS %1 (%2)").arg(code).arg(QString::fromLatin1(name ? name : "?"));
}

} // namespace

QList<StoreName> systemStores()
{
    return {{QStringLiteral("MY"), QStringLiteral("Osobní")},
            {QStringLiteral("ROOT"), QStringLiteral("Důvěryhodné kořenové certifikační autority")},
            {QStringLiteral("CA"), QStringLiteral("Zprostředkující certifikační autority")},
            {QStringLiteral("AddressBook"), QStringLiteral("Ostatní uživatelé")}};
}

QList<QByteArray> certificates(const QString &storeName)
{
    const std::optional<Store> wanted = storeNamed(storeName);
    State &s = state();
    std::lock_guard lock(s.mutex);
    if (!wanted || !ensureOpen(s))
        return {};
    CertList list(PK11_ListCerts(PK11CertListAll, nullptr));
    QList<QByteArray> result;
    if (!list)
        return result;
    for (CERTCertificate *cert : entries(list.get())) {
        const QByteArray der = derOf(cert);
        if (!result.contains(der) && storeOf(cert) == *wanted)
            result.append(der);
    }
    return result;
}

bool hasPrivateKey(const QByteArray &certificateDer)
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    if (!ensureOpen(s))
        return false;
    const Cert cert = findByDer(certificateDer);
    return cert && userCertificate(cert.get());
}

QByteArray signSha256(const QByteArray &certificateDer, const QByteArray &data, QString *error)
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    auto fail = [error](const QString &text) {
        if (error != nullptr)
            *error = text;
        return QByteArray();
    };
    if (!ensureOpen(s))
        return fail(QStringLiteral("no certificate database in %1").arg(s.folder));
    const Cert cert = findByDer(certificateDer);
    if (!cert)
        return fail(QStringLiteral("the certificate is not in the database"));
    PasswordRequest request{s.prompt};
    const PrivateKey key(PK11_FindKeyByAnyCert(cert.get(), &request));
    if (!key)
        return fail(QStringLiteral("no private key for the certificate: %1").arg(nssErrorText()));
    SECItem signature{siBuffer, nullptr, 0};
    if (SEC_SignData(&signature, reinterpret_cast<const unsigned char *>(data.constData()), int(data.size()),
                     key.get(), SEC_OID_PKCS1_SHA256_WITH_RSA_ENCRYPTION) != SECSuccess)
        return fail(QStringLiteral("signing failed: %1").arg(nssErrorText()));
    const Owned<SECItem, freeItemData> signatureData(&signature);
    return QByteArray(reinterpret_cast<const char *>(signature.data), int(signature.len));
}

void setPasswordPrompt(PasswordPrompt prompt)
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    s.prompt = std::move(prompt);
}

QString databaseFolder()
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    if (!s.folderChosen) {
        s.folder = folderFromEnvironment();
        s.folderChosen = true;
    }
    return s.folder;
}

void setDatabaseFolder(const QString &folder)
{
    State &s = state();
    std::lock_guard lock(s.mutex);
    close(s);
    s.folder = folder;
    s.folderChosen = true;
}

} // namespace platform::certstore
