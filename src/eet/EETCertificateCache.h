#pragma once
// The program's cache of certificates already loaded, so that a request does not read and decrypt
// the same file or store again. The session holds the one cache; a loader without it loads every
// time.
#include "eet/X509Certificate.h"

#include <QString>

#include <memory>
#include <mutex>
#include <vector>

enum TCertificateCache { ccaPfxFile, ccaPfxWinStorage, ccaCAProdukcni, ccaTestovaci };

// One entry: its own copy of the certificate.
class TEETCertificateCache
{
public:
    TEETCertificateCache(TCertificateCache CertType, const QString &Identificator,
                         const TElX509Certificate &Certificate);
    TCertificateCache CertType;
    TElX509Certificate Certificate;
    QString Identificator;
};

class TEETCertificatesCache
{
public:
    // Nothing for a blank identifier or a missing (empty) certificate; an existing entry of the
    // same kind and identifier is kept, never replaced.
    void AddCertificate(TCertificateCache CertType, const QString &Identificator,
                        const TElX509Certificate *Certificate);
    // The entry's own certificate (callers copy it), or null. The identifier is compared
    // exactly, with case and blanks.
    [[nodiscard]] const TElX509Certificate *FindCertificate(TCertificateCache CertType,
                                                            const QString &Identificator) const;
    void Clear();

private:
    std::vector<std::unique_ptr<TEETCertificateCache>> Certificates; // in the order added
    mutable std::recursive_mutex CriticalSection;
};
