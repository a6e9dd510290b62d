#pragma once
// The EET client object of one sale: checks and converts the sale's values, holds the signing
// certificate and the service's CA certificate, builds a new sale message, computes its
// control codes (PKP and BKP) and collects the messages of the sending in four lists, each one
// string whose items are joined by "#CRLF#". Used in the thread that created it.
#include "eet/EETCertificateCache.h"
#include "eet/EETServiceSOAP.h"
#include "eet/X509Certificate.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>

enum TEETMessageKind { emkCommunicatorWarning, emkCommunicatorError, emkEETWarning, emkEETError };

// Writes "-" after every 8th character that another one follows.
[[nodiscard]] QString FormatBKP(const QString &Value);

class TEETTrzba : public QObject
{
public:
    explicit TEETTrzba(QObject *AOwner = nullptr);
    ~TEETTrzba() override;

    [[nodiscard]] int ReceiveTimeout() const { return FReceiveTimeout; } // milliseconds
    void SetReceiveTimeout(int Value) { FReceiveTimeout = Value; }
    [[nodiscard]] bool ValidResponse() const { return FValidResponse; }
    [[nodiscard]] int SendTimeMiliSec() const { return FSendTimeMiliSec; }
    [[nodiscard]] bool Neprodukcni() const { return FNeprodukcni; }
    // True chooses the playground endpoint, False the production one.
    void SetNeprodukcni(bool Value);
    [[nodiscard]] const QString &PKPData() const { return FPKPData; }

    // Raises Exception "URL EET není vyplněna !!!" while no endpoint is chosen.
    void Initialize();
    // A new sale: its own uuid, the current time as sending time, first sending, verification
    // off, and all optional amounts specified.
    [[nodiscard]] std::unique_ptr<Trzba> NewTrzba() const;

    // The value checks never raise; ErrMessage is written only on failure.
    [[nodiscard]] bool ValidateParameter(const QString &StrParam, const QString &mask) const;
    [[nodiscard]] bool ValidateVAT(const QString &s, QString &ErrMessage) const;
    [[nodiscard]] bool ValidateIdProvozovny(const QString &s, QString &ErrMessage) const;
    [[nodiscard]] bool ValidateIdPokl(const QString &s, QString &ErrMessage) const;
    [[nodiscard]] bool ValidatePoradCis(const QString &s, QString &ErrMessage) const;
    // "1 234,5" -> 1234.5; a blank text is 0. Value keeps any number the text converted to.
    [[nodiscard]] bool ConvertAmount(const QString &s, long double &Value, QString &ErrMessage) const;

    void AddCommunicatorWarning(const QString &s) { AddMessage(s, emkCommunicatorWarning); }
    void AddCommunicatorError(const QString &s) { AddMessage(s, emkCommunicatorError); }
    void AddEETWarning(const QString &s) { AddMessage(s, emkEETWarning); }
    void AddEETError(const QString &s) { AddMessage(s, emkEETError); }

    // The loaders go through the certificate cache when there is one. On failure they return
    // false with ErrMessage and leave the certificate as it was; a file that exists but cannot
    // be opened raises.
    [[nodiscard]] bool LoadPFXCertifivateFromFile(const QString &filename, const QString &password,
                                                  QString &ErrMessage);
    [[nodiscard]] bool LoadPFXCertifivateFromWinStore(const QString &name, QString &ErrMessage);
    [[nodiscard]] bool LoadCACertifivateFromFile(const QString &filename, QString &ErrMessage);

    // Computes the control codes into this object (PKPData, PKP, BKP) after writing the sale's
    // two times as their final XML text; offline it returns null without sending. Signing
    // failures raise, and so do the transport's (EEETReadTimeout, EEETConnectError, Exception).
    std::unique_ptr<Odpoved> OdeslaniTrzby(Trzba &parameters, bool OffLine);

    // The signed message of the sale, with the codes computed by OdeslaniTrzby; also kept in
    // XMLRequest. Raises when the certificate cannot sign.
    QByteArray SignRequest(const Trzba &parameters);

    bool IsInitialized = false;
    QString URL;
    bool HTTPSCertificateForEET = false;
    QString CommunicatorWarning;
    QString CommunicatorError;
    QString EETWarning;
    QString EETError;
    QString PKP;
    QString BKP;
    QString FIK;
    QString XMLRequest;
    QString XMLResponse;
    const std::unique_ptr<TElX509Certificate> PFXCertificate;
    const std::unique_ptr<TElX509Certificate> CACertificate;
    // The program's certificate cache, which the loaders read and fill; none: they load every time.
    TEETCertificatesCache *CertificatesCache = nullptr;

private:
    // Keeps the answer as received (one character of the ANSI code page per byte).
    void StoreResponse(const QByteArray &Response);
    void AddMessage(const QString &Text, TEETMessageKind Kind);
    // Text with every Placeholder replaced; unless Quiet, a placeholder not found is an error.
    [[nodiscard]] QByteArray ReplaceAndCheck(const QByteArray &Text, const QByteArray &Placeholder,
                                             bool Quiet, const QByteArray &Value);
    [[nodiscard]] bool Validate(const QString &s, const QString &mask, QString &ErrMessage) const;
    void ComputeControlCodes(const Trzba &parameters);
    [[nodiscard]] static QByteArray Sha1Hex(const QByteArray &Data);
    [[nodiscard]] static QByteArray Sha256Base64(const QByteArray &Data);
    [[nodiscard]] static QByteArray SignRsaSha256(const QByteArray &Data,
                                                  const TElX509Certificate &Certificate);

    int FReceiveTimeout = 0;
    bool FValidResponse = false;
    int FSendTimeMiliSec = 0;
    bool FNeprodukcni = false;
    QString FPKPData;
};
