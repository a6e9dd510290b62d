/*
 * Wraps an OpenSSL certificate and its optional private key as TElX509Certificate, and the
 * certificates of system stores as TElWinCertStorage. Each loader (PFX with password, DER, PEM, or
 * store DER) parses into owned handles first and replaces the held content only after parsing
 * succeeds, so a failed load leaves the previous certificate. The readers decode name entries, the
 * serial's content bytes and the UTC validity bounds. Signing hashes the data with SHA-256 and
 * signs the digest with the held key, through a context built on first use and dropped by Clear,
 * or through the platform store when the key stays there.
 */
#include "eet/X509Certificate.h"

#include "inhouse/Exception.h"
#include "platform/certstore.h"
#include "platform/owned.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/provider.h>
#include <openssl/rsa.h>
#include <openssl/sha.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <mutex>

namespace {

using platform::Owned;
using Pkcs12Ptr = Owned<PKCS12, PKCS12_free>;
using BioPtr = Owned<BIO, BIO_free>;
using KeyPtr = Owned<EVP_PKEY, EVP_PKEY_free>;
using CertPtr = Owned<X509, X509_free>;
using SignContextPtr = Owned<EVP_PKEY_CTX, EVP_PKEY_CTX_free>;

// Bytes that OpenSSL allocated for us (OPENSSL_free is a macro, not a function to hand on).
void freeOpenSSLBytes(unsigned char *bytes) noexcept
{
    OPENSSL_free(bytes);
}

BioPtr memoryBio(const QByteArray &data)
{
    // The BIO reads the bytes of data in place, so data must outlive it.
    return BioPtr(BIO_new_mem_buf(data.constData(), int(data.size())));
}

// A name entry's value: UTF8String, BMPString (UTF-16BE) and UniversalString (UTF-32BE)
// decoded, any other string kind one byte per character.
QString decodeAsn1String(const ASN1_STRING *value)
{
    const auto *bytes = reinterpret_cast<const char *>(ASN1_STRING_get0_data(value));
    const int length = ASN1_STRING_length(value);
    // The decoding follows the ASN.1 string type; BMP bytes 00 C4, for example, give "Ä".
    switch (ASN1_STRING_type(value)) {
    case V_ASN1_UTF8STRING:
        return QString::fromUtf8(bytes, length);
    case V_ASN1_BMPSTRING: {
        QString s;
        // Pairs of big-endian bytes form UTF-16 units; an odd trailing byte is ignored.
        for (int i = 0; i + 1 < length; i += 2)
            s.append(QChar(char16_t((uchar(bytes[i]) << 8) | uchar(bytes[i + 1]))));
        return s;
    }
    case V_ASN1_UNIVERSALSTRING: {
        QList<char32_t> ucs4;
        // Groups of four big-endian bytes form code points; a trailing partial group is ignored.
        for (int i = 0; i + 3 < length; i += 4)
            ucs4.append(char32_t(uchar(bytes[i])) << 24 | char32_t(uchar(bytes[i + 1])) << 16 |
                        char32_t(uchar(bytes[i + 2])) << 8 | char32_t(uchar(bytes[i + 3])));
        return QString::fromUcs4(ucs4.constData(), ucs4.size());
    }
    default:
        // PrintableString, IA5String and the other kinds land here, each byte read as Latin-1.
        return QString::fromLatin1(bytes, length);
    }
}

QString nameEntry(const X509_NAME *name, int nid)
{
    if (name == nullptr)
        return {};
    // Only the first entry of that NID is read; -1 starts the search at the beginning.
    const int index = X509_NAME_get_index_by_NID(name, nid, -1);
    if (index < 0)
        return {};
    return decodeAsn1String(X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, index)));
}

QDateTime asn1Time(const ASN1_TIME *time)
{
    struct tm t = {};
    // A missing or unparsable time gives a null QDateTime.
    if (time == nullptr || ASN1_TIME_to_tm(time, &t) != 1)
        return {};
    // tm_year counts from 1900 and tm_mon from 0: March 2024 arrives as 124 and 2, giving 2024 and
    // 3.
    return QDateTime(QDate(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday), QTime(t.tm_hour, t.tm_min, t.tm_sec),
                     Qt::UTC);
}

// A signing context for RSA PKCS#1 v1.5 over SHA-256 digests, set up once per key; null when
// the key is not an RSA key.
SignContextPtr rsaSha256Context(EVP_PKEY *key)
{
    SignContextPtr ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr));
    // Every setup step must succeed; a key that rejects RSA padding, such as an EC key, fails
    // here.
    if (ctx && EVP_PKEY_sign_init(ctx.get()) == 1 &&
        EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) == 1 &&
        EVP_PKEY_CTX_set_signature_md(ctx.get(), EVP_sha256()) == 1)
        return ctx;
    return nullptr;
}

// Chooses the password pointer that PKCS12_parse gets: the given one when the data has no MAC or
// the MAC matches it, or null when an empty password fails but an absent one passes, since OpenSSL
// checks the two differently. False means the password is wrong.
bool verifyPassword(PKCS12 *p12, const QByteArray &password, const char **used)
{
    if (!PKCS12_mac_present(p12)) {
        *used = password.constData();
        return true;
    }
    if (PKCS12_verify_mac(p12, password.constData(), int(password.size())) == 1) {
        *used = password.constData();
        return true;
    }
    if (password.isEmpty() && PKCS12_verify_mac(p12, nullptr, 0) == 1) { // an absent password
        *used = nullptr;
        return true;
    }
    return false;
}

} // namespace

// Loads the default and legacy providers once per process as function statics; a provider that
// fails to load stays null, which the destructor skips.
void LoadOpenSSLProviders()
{
    // Held for the whole run and unloaded at its end, before OpenSSL's own clean-up.
    struct Providers
    {
        OSSL_PROVIDER *standard = OSSL_PROVIDER_load(nullptr, "default");
        OSSL_PROVIDER *legacy = OSSL_PROVIDER_load(nullptr, "legacy");
        ~Providers()
        {
            if (legacy != nullptr)
                OSSL_PROVIDER_unload(legacy);
            if (standard != nullptr)
                OSSL_PROVIDER_unload(standard);
        }
    };
    // Initialization of the static runs once even with concurrent first callers.
    static const Providers providers;
    static std::once_flag once;
    // The warning, and the clearing of errors a failed provider load left, happen only on the
    // first call.
    std::call_once(once, [] {
        if (providers.legacy == nullptr)
            qWarning("X509Certificate: OpenSSL's legacy provider is missing; RC2 PFX files cannot be read");
        ERR_clear_error();
    });
}

// Drains the thread's OpenSSL error queue, oldest first, into one text joined by "; "; the queue
// is empty afterwards.
QString OpenSSLErrorText()
{
    QStringList parts;
    while (const unsigned long code = ERR_get_error()) {
        char buffer[256];
        // ERR_error_string_n cuts the text to the buffer and always ends it with a null.
        ERR_error_string_n(code, buffer, sizeof buffer);
        parts.append(QString::fromUtf8(buffer));
    }
    return parts.isEmpty() ? QStringLiteral("unknown OpenSSL error") : parts.join(QStringLiteral("; "));
}

// A copy shares the same X509 and key objects by reference count; the signing context is not
// shared and is rebuilt on first use.
TElX509Certificate::TElX509Certificate(const TElX509Certificate &Other)
{
    Assign(Other);
}

TElX509Certificate &TElX509Certificate::operator=(const TElX509Certificate &Other)
{
    if (this != &Other)
        Assign(Other);
    return *this;
}

void TElX509Certificate::Assign(const TElX509Certificate &Source)
{
    if (this == &Source)
        return;
    Clear();
    // The pointer is taken over only after the up-ref succeeds, so each object then owns one
    // reference.
    if (Source.cert_ && X509_up_ref(Source.cert_.get()) == 1)
        cert_.reset(Source.cert_.get());
    if (Source.key_ && EVP_PKEY_up_ref(Source.key_.get()) == 1)
        key_.reset(Source.key_.get());
    storeKey_ = Source.storeKey_;
}

// The signing context goes with the key, so it never outlives or mismatches a replaced key.
void TElX509Certificate::Clear()
{
    signContext_.reset();
    cert_.reset();
    key_.reset();
    storeKey_ = false;
}

bool TElX509Certificate::LoadFromBufferPFX(const QByteArray &Data, const QString &Password)
{
    // Providers come first so that PFX data encrypted with RC2 can be decrypted.
    LoadOpenSSLProviders();
    // Cleared so that OpenSSLErrorText reports only the errors of this load.
    ERR_clear_error();
    BioPtr bio = memoryBio(Data);
    Pkcs12Ptr p12(d2i_PKCS12_bio(bio.get(), nullptr));
    // Data that is not PKCS#12 raises, while a wrong password returns false.
    if (!p12)
        throw Exception(OpenSSLErrorText());
    // OpenSSL gets the password as UTF-8 bytes.
    const QByteArray password = Password.toUtf8();
    const char *used = nullptr;
    if (!verifyPassword(p12.get(), password, &used)) {
        ERR_clear_error();
        return false;
    }
    EVP_PKEY *rawKey = nullptr;
    X509 *rawCert = nullptr;
    // The chain's other certificates are not requested (null ca argument).
    if (PKCS12_parse(p12.get(), used, &rawKey, &rawCert, nullptr) != 1)
        throw Exception(OpenSSLErrorText());
    KeyPtr key(rawKey);
    CertPtr cert(rawCert);
    // Data holding only a key raises; the parsed key is freed with key.
    if (!cert)
        throw Exception(QStringLiteral("PKCS#12 data without a certificate"));
    // The old content is dropped only now, so every failure above leaves the object unchanged.
    Clear();
    cert_ = std::move(cert);
    key_ = std::move(key);
    return true;
}

void TElX509Certificate::LoadFromBufferDER(const QByteArray &Data)
{
    ERR_clear_error();
    const auto *p = reinterpret_cast<const unsigned char *>(Data.constData());
    // d2i_X509 reads one certificate from the start of the data; bytes after it are not read.
    CertPtr cert(d2i_X509(nullptr, &p, long(Data.size())));
    if (!cert)
        throw Exception(OpenSSLErrorText());
    Clear();
    cert_ = std::move(cert);
}

bool TElX509Certificate::LoadFromBufferPEM(const QByteArray &Data)
{
    ERR_clear_error();
    BioPtr bio = memoryBio(Data);
    // The empty passphrase without a callback keeps PEM reading from prompting on the console;
    // only the first certificate of the text is read.
    CertPtr cert(PEM_read_bio_X509(bio.get(), nullptr, nullptr, const_cast<char *>("")));
    // Cleared on both outcomes, since a failure is reported by the false result rather than by the
    // queue.
    ERR_clear_error();
    if (!cert)
        return false;
    Clear();
    cert_ = std::move(cert);
    return true;
}

void TElX509Certificate::LoadFromStore(const QByteArray &Der, bool StoreHasKey)
{
    LoadFromBufferDER(Der);
    // Set after loading, because LoadFromBufferDER resets storeKey_ through Clear.
    storeKey_ = StoreHasKey;
}

QString TElX509Certificate::SubjectCommonName() const
{
    return cert_ ? nameEntry(X509_get_subject_name(cert_.get()), NID_commonName) : QString();
}

QString TElX509Certificate::SubjectOrganization() const
{
    return cert_ ? nameEntry(X509_get_subject_name(cert_.get()), NID_organizationName) : QString();
}

QString TElX509Certificate::IssuerCommonName() const
{
    return cert_ ? nameEntry(X509_get_issuer_name(cert_.get()), NID_commonName) : QString();
}

QString TElX509Certificate::IssuerOrganization() const
{
    return cert_ ? nameEntry(X509_get_issuer_name(cert_.get()), NID_organizationName) : QString();
}

// Returns the INTEGER's content octets as DER encodes them, so a serial with its top bit set keeps
// a leading zero: serial 255 gives 00 FF.
QByteArray TElX509Certificate::SerialNumber() const
{
    if (!cert_)
        return {};
    const ASN1_INTEGER *serial = X509_get0_serialNumber(cert_.get());
    // Called with null output, i2d only measures the encoding.
    const int length = i2d_ASN1_INTEGER(serial, nullptr);
    if (length <= 0)
        return {};
    QByteArray der(length, Qt::Uninitialized);
    auto *out = reinterpret_cast<unsigned char *>(der.data());
    // The second call writes the encoding and moves out past its end.
    i2d_ASN1_INTEGER(serial, &out);
    // Skip the tag and the length octets; what follows is the INTEGER's content.
    const auto *p = reinterpret_cast<const unsigned char *>(der.constData());
    long contentLength = 0;
    int tag = 0;
    int cls = 0;
    // Bit 0x80 of the result marks a parse error.
    if (ASN1_get_object(&p, &contentLength, &tag, &cls, length) & 0x80)
        return {};
    return QByteArray(reinterpret_cast<const char *>(p), int(contentLength));
}

QDateTime TElX509Certificate::ValidFrom() const
{
    return cert_ ? asn1Time(X509_get0_notBefore(cert_.get())) : QDateTime();
}

QDateTime TElX509Certificate::ValidTo() const
{
    return cert_ ? asn1Time(X509_get0_notAfter(cert_.get())) : QDateTime();
}

QByteArray TElX509Certificate::DER() const
{
    if (!cert_)
        return {};
    unsigned char *out = nullptr;
    // With out null, i2d_X509 allocates the buffer itself; bytes frees it on every return.
    const int length = i2d_X509(cert_.get(), &out);
    const Owned<unsigned char, freeOpenSSLBytes> bytes(out);
    if (length <= 0)
        return {};
    return QByteArray(reinterpret_cast<const char *>(out), length);
}

bool TElX509Certificate::CanSign() const
{
    if (!cert_ || !PrivateKeyExists())
        return false;
    // UINT32_MAX means the certificate has no key usage extension, which counts as allowing
    // signatures; otherwise digital signature or non-repudiation must be set.
    const uint32_t usage = X509_get_key_usage(cert_.get());
    return usage == UINT32_MAX || (usage & (KU_DIGITAL_SIGNATURE | KU_NON_REPUDIATION)) != 0;
}

QByteArray TElX509Certificate::SignRsaSha256(const QByteArray &Data) const
{
    if (!cert_)
        throw Exception(QStringLiteral("No certificate to sign with"));
    // A held key takes precedence; without one, a certificate marked as having its key in the
    // store is signed by the platform store, which receives its DER encoding.
    if (!key_ && storeKey_) {
        QString error;
        QByteArray signature = platform::certstore::signSha256(DER(), Data, &error);
        if (signature.isEmpty())
            throw Exception(error);
        return signature;
    }
    if (!key_)
        throw Exception(QStringLiteral("The certificate has no private key"));
    ERR_clear_error();
    // The context is built on the first signature and reused by later ones.
    if (!signContext_)
        signContext_ = rsaSha256Context(key_.get());
    if (!signContext_)
        throw Exception(OpenSSLErrorText());
    // The data is hashed here and the context signs the 32-byte digest as a PKCS#1 v1.5 signature
    // over SHA-256.
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char *>(Data.constData()), size_t(Data.size()), digest);
    size_t length = 0;
    // With null output the call reports the largest signature size, the key's modulus size: 256
    // bytes for a 2048-bit key.
    if (EVP_PKEY_sign(signContext_.get(), nullptr, &length, digest, sizeof digest) != 1)
        throw Exception(OpenSSLErrorText());
    QByteArray signature(qsizetype(length), Qt::Uninitialized);
    if (EVP_PKEY_sign(signContext_.get(), reinterpret_cast<unsigned char *>(signature.data()), &length,
                      digest, sizeof digest) != 1)
        throw Exception(OpenSSLErrorText());
    // Cut to the length the second call reports.
    signature.truncate(qsizetype(length));
    return signature;
}

void TElWinCertStorage::Open()
{
    // Each Open rebuilds the list from scratch.
    certificates_.clear();
    for (const QString &store : SystemStores) {
        // Only the personal store "MY", matched without regard to case, marks its certificates as
        // having their key in the store.
        const bool personal = store.compare(QLatin1String("MY"), Qt::CaseInsensitive) == 0;
        for (const QByteArray &der : platform::certstore::certificates(store)) {
            TElX509Certificate cert;
            try {
                cert.LoadFromStore(der, personal);
            } catch (const Exception &) {
                continue; // a certificate OpenSSL cannot read is not offered
            }
            // The appended copy shares the OpenSSL objects of cert by reference count.
            certificates_.append(cert);
        }
    }
}

const TElX509Certificate *TElWinCertStorage::Certificates(int Index) const
{
    // An index out of range gives null; the pointer stays valid until the list changes, as by the
    // next Open.
    return Index >= 0 && Index < certificates_.size() ? &certificates_[Index] : nullptr;
}
