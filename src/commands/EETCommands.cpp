#include "commands/EETCommands.h"

#include "eet/EETSendToEET.h"
#include "platform/gui/msgbox.h"

void SendToEET(const TRequest &Request)
{
    TEETSendingParameter Param;
    Param.FilePath = Request.RequestDir;
    Param.CertificatesCache = Request.Host.EETCertificatesCache();
    SendToEET(Request.List, Param,
              [](const QString &Text) { platform::msgbox::show(Text, QStringLiteral("TESSVAR")); });
}
