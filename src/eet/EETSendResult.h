#pragma once
// The EET command's sending and its outcome: the sale filled from the request's values, the
// answer judged, the XML copies kept and the result file written.
#include "eet/EETSendToEET.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <array>

class TEETTrzba;

inline constexpr int EETAmountCount = 14;
// The request's keys of the amounts, and the fields they fill, in reading order.
extern const char *const EETAmountKeys[EETAmountCount];
extern const char *const EETAmountFields[EETAmountCount];

// The values of one EET request as read and checked.
struct TEETSendingRequest
{
    QDateTime DatOdesl;
    bool PrvniZaslani = true;
    QString DicPopl;
    QString DicPoverujiciho;
    QString IdProvoz;
    QString IdPokl;
    QString PoradCis;
    QString DatTrzbyText; // as the request gives it
    QDateTime DatTrzby;
    std::array<QString, EETAmountCount> Amounts;
    std::array<double, EETAmountCount> AmountValues{};
    bool Zjednoduseny = false;
    bool Overeni = false;
    QString SouborVysledek;
    QStringList IntIdPlatby;
    QString CertSoubor;
    QString CertHeslo;
    QString CertWinStore;
    QString CACert;
    QString SouborXmlZadost;
    QString SouborXmlOdpoved;
    bool UlozitZadost = false;
    bool UlozitOdpoved = false;
    bool JedenSoubor = false;
    bool Prepsat = false;
    bool Offline = false;
    bool Neprodukcni = false;
    QString Timeout; // as the request gives it
    int TimeoutSec = 5;
};

// What the sending gave, beside the messages and codes of the TEETTrzba.
struct TEETSendingOutcome
{
    QString Result;
    bool Sent = false; // online sending was attempted
    QDateTime DatOdmit;
    QDateTime DatPrij;
    QString SouborXml; // the copies written; empty when not
    QString SouborXmlZadost;
    QString SouborXmlOdpoved;
};

// The executable's folder with its trailing separator.
[[nodiscard]] QString EETAppFolder();
// Default names for blank copy names, then the placeholders replaced.
void DefaultXMLNames(TEETSendingRequest &R, const TEETSendingParameter &Param);
// Fills the sale, sends or signs it, judges the answer and keeps the XML copies.
void SendSale(const TEETSendingRequest &R, TEETTrzba &EET, TEETSendingOutcome &Outcome);
// The result file's lines, in their order, without the empty ones.
[[nodiscard]] QStringList EETResultLines(const TEETSendingRequest &R, const TEETTrzba &EET,
                                         const TEETSendingOutcome &Outcome);
// Writes the result file; a failure is shown and leaves no file.
void WriteEETResultFile(const TEETSendingRequest &R, const TEETTrzba &EET, const TEETSendingOutcome &Outcome,
                        const TEETMessageBox &ShowMessage);
// One XML copy in the ANSI code page; false (with a warning in EET) when nothing was written.
bool SaveXML(const QString &Text, const QString &FileName, TEETTrzba &EET);
