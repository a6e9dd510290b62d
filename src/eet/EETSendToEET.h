#pragma once
// The request command EET: one sale read from the request list, checked, signed and sent (or
// only signed, offline), the answer judged, XML copies kept on demand and the result file
// written. Zavex learns everything from that file; only failures that leave no result file are
// shown, through the caller's message box.
#include "eet/EETCertificateCache.h"
#include "eet/EETSale.h"
#include "request/TessvarUtils.h"

#include <QString>

// Defaults in and the result out of one sending.
struct TEETSendingParameter
{
    bool neprodukcni = false;
    QString CertFileName;
    QString CertFileNamePwd;
    QString CertId;
    QString IDprovozovny;
    QString IDPokladny;
    bool SaveXML = false;
    int ReceiveTimeout = 0; // seconds; above 0 it replaces the default 5
    QString FilePath;       // the request file's folder with its trailing separator
    TEETCertificatesCache *CertificatesCache = nullptr; // the program's cache, or none
    QString result;                                     // the result value written as RESULT
};

void SendToEET(const TStringList &List, TEETSendingParameter &Param, const TEETMessageBox &ShowMessage);
