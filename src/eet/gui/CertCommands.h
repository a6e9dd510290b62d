#pragma once
// The request commands CERT (the user picks a certificate in the chooser; its ID string and
// details go to the result file) and CERTINFO (the details of a personal certificate named by its
// ID string). Both write their file whole in the ANSI code page with CR LF line ends, leaving out
// a line whose value is empty; a failure is told in a message box and no file is written.
#include "request/TessvarUtils.h"

// Reads RESULT, CERTSTRING, TITLE, ISSUER, ONLYMYSTORE and ONLYFORSIGN and shows the chooser;
// creates the result file's missing folders. True when the result file was written.
bool Cert(const TStringList &List);
// Reads RESULT and CERTSTRING; the result file's folder must exist. True when it was written.
bool CertInfo(const TStringList &List);
