/*
 * Keeps loaded certificates by kind and identifier, each in its own heap entry, so a pointer
 * handed out by FindCertificate stays valid as more are added, until Clear. One recursive mutex
 * guards the list; AddCertificate calls FindCertificate while holding it, which the recursion
 * allows.
 */
#include "eet/EETCertificateCache.h"

#include "inhouse/uZStrUtils.h"

TEETCertificateCache::TEETCertificateCache(TCertificateCache CertType_, const QString &Identificator_,
                                           const TElX509Certificate &Certificate_)
    : CertType(CertType_), Certificate(Certificate_), Identificator(Identificator_)
{}

void TEETCertificatesCache::AddCertificate(TCertificateCache CertType, const QString &Identificator,
                                           const TElX509Certificate *Certificate)
{
    if (SEmpty(Identificator) || Certificate == nullptr || Certificate->IsEmpty())
        return;
    std::lock_guard lock(CriticalSection);
    // The check and the addition happen under one lock, so two threads adding the same key leave a
    // single entry.
    if (FindCertificate(CertType, Identificator) == nullptr)
        Certificates.push_back(std::make_unique<TEETCertificateCache>(CertType, Identificator, *Certificate));
}

const TElX509Certificate *TEETCertificatesCache::FindCertificate(TCertificateCache CertType,
                                                                 const QString &Identificator) const
{
    std::lock_guard lock(CriticalSection);
    for (const auto &entry : Certificates)
        if (entry->CertType == CertType && entry->Identificator == Identificator)
            return &entry->Certificate;
    return nullptr;
}

void TEETCertificatesCache::Clear()
{
    std::lock_guard lock(CriticalSection);
    Certificates.clear();
}
