#pragma once
// The WS-Security signed SOAP message of one sale. The body is written so that its text already
// is its exclusive canonical form (inclusive prefix "soap"), and the signature's SignedInfo comes
// from a template that is canonical too, so nothing is canonicalised when a sale is signed.
#include "eet/EETServiceSOAP.h"
#include "eet/X509Certificate.h"

#include <QByteArray>

inline constexpr char SoapPrefix[] = "soap";

// The part of Text from the first StartMark through the end of the first EndMark after it;
// empty when either is missing.
[[nodiscard]] QByteArray Vystrihni(const QByteArray &Text, const QByteArray &StartMark,
                                   const QByteArray &EndMark);
// The certificate's DER in standard Base64 without line breaks.
[[nodiscard]] QByteArray CertToBase64(const TElX509Certificate &Certificate);

// The message with its four placeholders: "${wsse:BinarySecurityToken}", "${ds:DigestValue}",
// "${ds:SignatureValue}" and "${soap:Body}".
[[nodiscard]] QByteArray SignedMessageTemplate();
// The element soap:Body of the sale with the codes in KontrolniKody, on one line, in the form
// the signature digests.
[[nodiscard]] QByteArray SignedBodyText(const TrzbaType &Value, const QString &PKP, const QString &BKP);
