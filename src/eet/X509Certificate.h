#pragma once
// An X.509 certificate with, where known, its private key: loaded from a PFX (PKCS#12) file,
// from DER or PEM, or taken from the user's certificate store, whose keys stay in the store
// and sign there. Built on OpenSSL 3; the PFX loader also reads the RC2-40 files that Windows
// and older browsers export (OpenSSL's legacy provider).
#include "platform/owned.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <openssl/evp.h>
#include <openssl/x509.h>

class TElX509Certificate
{
public:
    TElX509Certificate() = default;
    ~TElX509Certificate() = default;
    TElX509Certificate(const TElX509Certificate &Other);
    TElX509Certificate &operator=(const TElX509Certificate &Other);

    // Copies Source's certificate and key into this object (an empty Source empties it).
    void Assign(const TElX509Certificate &Source);
    void Clear();
    [[nodiscard]] bool IsEmpty() const { return !cert_; }

    // False for a wrong password; raises Exception for data that is no PKCS#12 file or holds
    // no certificate. The object is left unchanged unless the load succeeds.
    [[nodiscard]] bool LoadFromBufferPFX(const QByteArray &Data, const QString &Password);
    // Raises Exception for data that is not a DER certificate.
    void LoadFromBufferDER(const QByteArray &Data);
    // False for data without a PEM certificate.
    [[nodiscard]] bool LoadFromBufferPEM(const QByteArray &Data);
    // A certificate of the user's store; its key, when the store holds one, signs in the store.
    void LoadFromStore(const QByteArray &Der, bool StoreHasKey);

    // Name parts as the certificate holds them (UTF8String, BMPString and UniversalString
    // decoded, other string kinds one byte per character); empty when absent.
    [[nodiscard]] QString SubjectCommonName() const;
    [[nodiscard]] QString SubjectOrganization() const;
    [[nodiscard]] QString IssuerCommonName() const;
    [[nodiscard]] QString IssuerOrganization() const;
    // The content bytes of the serial number's DER INTEGER (a leading zero byte stays).
    [[nodiscard]] QByteArray SerialNumber() const;
    [[nodiscard]] QDateTime ValidFrom() const; // UTC
    [[nodiscard]] QDateTime ValidTo() const;   // UTC
    [[nodiscard]] QByteArray DER() const;

    [[nodiscard]] bool PrivateKeyExists() const { return key_ || storeKey_; }
    // A private key that the key usage (when present) allows for signatures.
    [[nodiscard]] bool CanSign() const;
    // RSA PKCS#1 v1.5 with SHA-256 over Data (hashed here); raises Exception when there is no
    // certificate or key, or the key cannot sign.
    [[nodiscard]] QByteArray SignRsaSha256(const QByteArray &Data) const;

    [[nodiscard]] X509 *Handle() const { return cert_.get(); }

private:
    platform::Owned<X509, X509_free> cert_;
    platform::Owned<EVP_PKEY, EVP_PKEY_free> key_;
    bool storeKey_ = false;
    // made on the first signature, one per object
    mutable platform::Owned<EVP_PKEY_CTX, EVP_PKEY_CTX_free> signContext_;
};

// Loads OpenSSL's default and legacy providers once for the process.
void LoadOpenSSLProviders();
// The OpenSSL error queue as text (and emptied).
[[nodiscard]] QString OpenSSLErrorText();

// The user's system certificate stores opened together: their certificates in store order.
class TElWinCertStorage
{
public:
    QStringList SystemStores; // the store names to open, for example "MY"
    void Open();              // reads the named stores again
    [[nodiscard]] int Count() const { return int(certificates_.size()); }
    [[nodiscard]] const TElX509Certificate *Certificates(int Index) const;

private:
    QList<TElX509Certificate> certificates_;
};
