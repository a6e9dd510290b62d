#include "eet/gui/CertCommands.h"

#include "eet/EETUtils.h"
#include "eet/gui/frmCertificat.h"
#include "inhouse/Exception.h"
#include "inhouse/uZStrUtils.h"
#include "inhouse/uZUtils.h"
#include "platform/gui/msgbox.h"
#include "request/ResultFile.h"

namespace {

// A line of the result file; none for an empty value. Names and ID strings come from
// certificates, so no line break or control character of theirs may start a line of its own.
void addLine(QStringList &Lines, const char *Key, const QString &Value)
{
    if (!Value.isEmpty())
        Lines.append(QString::fromLatin1(Key) + u'=' + OneLine(Value));
}

void tell(const QString &Text)
{
    platform::msgbox::show(Text, QStringLiteral("TESSVAR"), platform::msgbox::MB_OK);
}

bool writeResult(const char *Routine, const QString &FileName, const QStringList &Lines)
{
    try {
        WriteLinesFile(FileName, Lines);
        return true;
    } catch (const std::exception &e) {
        tell(QStringLiteral("Chyba ve funkci ") + QLatin1String(Routine) +
             QStringLiteral(" - nelze uložit výsledek do ") + FileName + QStringLiteral("!\r\n") +
             ExceptionMessage(e));
        return false;
    }
}

} // namespace

bool Cert(const TStringList &List)
{
    const QString resultFile = Param(List, "RESULT");
    QString certString = Param(List, "CERTSTRING");
    const bool confirmed = CertByIdString(certString, IsBooleanStrTrue(Param(List, "ONLYMYSTORE"), false),
                                          IsBooleanStrTrue(Param(List, "ONLYFORSIGN"), false),
                                          Param(List, "ISSUER"), Param(List, "TITLE"));
    QStringList lines;
    if (confirmed) {
        addLine(lines, "RESULT", QStringLiteral("OK"));
        addLine(lines, "CERTSTRING", certString);
        addLine(lines, "CERTINFO", CertDetailFromIdString(certString));
    } else {
        addLine(lines, "RESULT", QStringLiteral("CANCELED"));
    }
    if (!CheckOrCreateDirectoryForFileName(resultFile)) {
        tell(QStringLiteral("Chyba ve funkci Cert - nelze založit adresář ") + ExtractFileDir(resultFile));
        return false;
    }
    return writeResult("Cert", resultFile, lines);
}

bool CertInfo(const TStringList &List)
{
    const QString resultFile = Param(List, "RESULT");
    const QString certString = Param(List, "CERTSTRING");
    QStringList lines;
    addLine(lines, "CERTSTRING", certString);
    if (!SEmpty(certString))
        addLine(lines, "CERTINFO", CertDetailFromIdString(certString));
    return writeResult("CertInfo", resultFile, lines);
}
