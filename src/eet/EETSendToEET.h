#pragma once
// The request command EET: one sale read from the request list, checked, signed and sent (or
// only signed, offline), the answer judged, XML copies kept on demand and the result file
// written. Zavex learns everything from that file; only failures that leave no result file are
// shown, through the caller's message box.
#include "eet/EETCertificateCache.h"
#include "request/TessvarUtils.h"

#include <QDateTime>
#include <QString>

#include <functional>

// Defaults in and results out of one sending.
struct TEETSendingParameter
{
    bool IsOffLineFile = false;
    bool neprodukcni = false;
    QString OffLineResultPath;
    bool CertSavedInFile = false;
    QString CertFileName;
    QString CertFileNamePwd;
    QString CertId;
    QString IDprovozovny;
    QString IDPokladny;
    bool SaveXML = false;
    int ReceiveTimeout = 0; // seconds; above 0 it replaces the default 5
    QString FilePath;       // the request file's folder with its trailing separator
    TEETCertificatesCache *CertificatesCache = nullptr; // the program's cache, or none
    QString result;
    QString PKPData;
    QString FIK;
    bool overeni = false;
    QString CommunicatorError;
    QString EETError;
    int SendTimeMiliSec = 0;
    bool NotCopyToOffline = false;
};

// Shows a message box with the caption "TESSVAR" and an OK button.
using TEETMessageBox = std::function<void(const QString &Text)>;

void SendToEET(const TStringList &List, TEETSendingParameter &Param, const TEETMessageBox &ShowMessage);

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
