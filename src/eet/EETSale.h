#pragma once
// One EET sale as the command reads, sends and reports it: the values read from the request,
// what the sending gave, and the texts and file names made of them. The command's reading
// (eet/EETSendToEET.h), its sending and result (eet/EETSendResult.h) share these.
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>

// Shows a message box with the caption "TESSVAR" and an OK button.
using TEETMessageBox = std::function<void(const QString &Text)>;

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

// "0.00" with "." as the decimal point: 0 -> "0.00", -12.5 -> "-12.50".
[[nodiscard]] QString DoubleToCastka(double Value);
// A value fit for a file name: ".", ",", "\", "/" and blanks become "_"; <>|":*?[] are removed.
[[nodiscard]] QString ConvS(const QString &S);

// The values that the placeholders of an XML copy's name stand for.
struct TEETNameValues
{
    QString App; // the executable's folder
    QString Path;
    QString DicPopl;
    QString IdProvoz;
    QString IdPokl;
    QString PoradCis;
    QDateTime DatTrzby;
    QDateTime DatOdesl;
};
// Replaces {APP}, {PATH}, {DIC_POPL}, {ID_PROVOZ}, {ID_POKL}, {PORAD_CIS}, {DAT_TRZBY} and
// {DAT_ODESL}; a name without folder then gets Path in front.
[[nodiscard]] QString ConvSubstitutions(const QString &S, const TEETNameValues &Values);
// "name~N.ext": the first N from 0 for which the names do not exist (the second one only when
// given); the same number for both.
void NumberXMLNames(QString &First, QString &Second, bool CheckSecond);
// dd.MM.yyyy[ hh:mm[:ss]], a two-digit year in the current century; invalid when unreadable.
[[nodiscard]] QDateTime EETStrToDateTime(const QString &S);
// "15.03.2017 14:05:09", the time left out at midnight.
[[nodiscard]] QString EETDateTimeToStr(const QDateTime &Value);
// The executable's folder with its trailing separator.
[[nodiscard]] QString EETAppFolder();
// Default names for blank copy names, then the placeholders replaced; FilePath is the request
// file's folder, which "{PATH}" stands for.
void DefaultXMLNames(TEETSendingRequest &R, const QString &FilePath);
