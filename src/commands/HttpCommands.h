#pragma once
// The HTTP and FTP commands: FTPGET (a download saved byte for byte), FTPRECEIVE (a UTF-8 text
// download saved as lines in the ANSI code page), HTTPPOST (form data posted) and FTPSEND (one
// file uploaded).
//
// The program's end request (End, when given) stops a transfer in hand as the stop button does.
// A download larger than 10000 bytes shows the progress window, whose stop button aborts it. A
// download is saved only when a whole answer arrived with the reason phrase "OK" or none, it is
// no redirection and nobody stopped it; otherwise an existing FILE stays as it was.
#include "request/TessvarUtils.h"

#include <QString>

namespace platform::eventloop {
class EndRequest;
}

// FTPGET (AsText false) and FTPRECEIVE (AsText true): HTTP (1), FILE (2), PROXYHOST (3),
// PROXYPORT (4). A bare FILE goes into the request folder.
void FTPFileReceive64(const TStringList &List, const QString &RequestDir, bool AsText,
                      const platform::eventloop::EndRequest *End = nullptr);
// HTTPPOST: WWW (1), PARAMS (2); the ANSI bytes of PARAMS posted as
// "application/x-www-form-urlencoded". Nothing is sent when either is empty.
void HTTPPost64(const TStringList &List, const platform::eventloop::EndRequest *End = nullptr);
// 1 when the file was stored, 0 when the login failed, -1 otherwise (a missing source file too).
int FTPFileSend(const QString &Host, const QString &Port, const QString &UserName, const QString &Password,
                const QString &SourceFile, const QString &TargetFile,
                const platform::eventloop::EndRequest *End = nullptr);
// FTPSEND: FTPHOST (1), FTPPORT (2), USERNAME (3), PASSWORD (by name only), SOURCEFILE (4, into
// the request folder when the file is there), TARGETFILE (5).
void FTPSendRequest(const TStringList &List, const QString &RequestDir,
                    const platform::eventloop::EndRequest *End = nullptr);
