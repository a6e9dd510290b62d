#pragma once
// Certificate helpers of the EET client: the certificate ID string by which Zavex names a store
// certificate, its descriptions, the search of a store, and the loading of PFX and CA files.
#include "eet/X509Certificate.h"

#include <QByteArray>
#include <QString>

#include <memory>

// Subject common name (see the name part rules in the .cpp), "#" and the serial number's bytes
// in upper-case hexadecimal: "CZ1212121218#0A1B00FF". Empty for a missing certificate.
[[nodiscard]] QString GetCertificateIDString(const TElX509Certificate *Certificate);
// Two upper-case hexadecimal digits a byte, without separators.
[[nodiscard]] QString CertificateSerialNumberToString(const QByteArray &Serial);
// Equal after trimming both ends and converting to upper case.
[[nodiscard]] bool IsEqualCertificateIdString(const QString &A, const QString &B);

// The certificate of Storage that IdString names, both IDs compared as a result file line carries
// them (line breaks blanks, control characters gone, in the ANSI code page), so that the ID string
// CERT wrote finds its certificate: an exact ID string (found whatever its
// validity, filtered by the issuer's common name), or a bare name without "#" (the first
// certificate of that name part that passes the issuer organisation, validity and signing
// filters). OnlyInvalidFound tells, after a miss, that a certificate of the bare name was
// refused as invalid or unable to sign. The result belongs to Storage.
[[nodiscard]] const TElX509Certificate *FindCertificate(const QString &IdString,
                                                        const TElWinCertStorage &Storage, bool OnlyValid,
                                                        bool OnlyForSign, const QString &Issuer,
                                                        bool &OnlyInvalidFound);
// The certificate's validity period holds now.
[[nodiscard]] bool CertificateIsNowValid(const TElX509Certificate *Certificate);

// "name  platný 1.1.2024 - 31.12.2024  Vystavil: issuer", the chooser's list line.
[[nodiscard]] QString CertificateToListBoxString(const TElX509Certificate *Certificate);
// Five lines "Název: ", "SN: ", "Platný od: ", "Platný do: ", "Vystavitel: ", each ended by CR LF.
[[nodiscard]] QString CertificateToDetailString(const TElX509Certificate *Certificate);
// The detail text of a personal store certificate joined by "#CRLF#"; "nenalezen" when the ID
// names none (empty for a blank ID that finds nothing).
[[nodiscard]] QString CertDetailFromIdString(const QString &IdString);

// The most bytes a certificate, key or PFX file is read with; a larger file is refused unread.
inline constexpr qint64 kMaxCertificateFile = 1 << 20;

// A new certificate with its key from a PFX file, or null with ErrMessage set (also for a file
// larger than kMaxCertificateFile). A file that exists but cannot be opened raises EFOpenError.
[[nodiscard]] std::unique_ptr<TElX509Certificate>
LoadPFXCertifivateFromFile(const QString &FileName, const QString &Password, QString &ErrMessage);
// The built-in CA file of the endpoint, looked for in the current folder, beside the program
// and in its folder "cert"; empty when there is none.
[[nodiscard]] QString FindCACertifivateFileName(bool Playground);
// A CA certificate from a PEM file (extension .pem) or a DER file (any other), or null with
// ErrMessage set (also for a file larger than kMaxCertificateFile). A blank FileName means
// FindCACertifivateFileName.
[[nodiscard]] std::unique_ptr<TElX509Certificate>
GetCACertifivateFromFile(const QString &FileName, bool Playground, QString &ErrMessage);
