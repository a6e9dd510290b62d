#include "commands/MailCommands.h"

#include "inhouse/Exception.h"
#include "inhouse/uZStrUtils.h"
#include "platform/gui/mail.h"
#include "platform/gui/msgbox.h"
#include "platform/hostfs.h"

#include <QRegularExpression>

namespace hostfs = platform::hostfs;
namespace msgbox = platform::msgbox;

QStringList MailList(const QString &List)
{
    static const QRegularExpression separators(QStringLiteral("[,;]"));
    return List.split(separators, Qt::SkipEmptyParts);
}

bool SendMail(const TStringList &List)
{
    const QString recipient = GetParametr(List, QStringLiteral("RECIPIENT"), 1);
    const QString subject = GetParametr(List, QStringLiteral("SUBJECT"), 2);
    QString body = GetParametr(List, QStringLiteral("BODY"), 3);
    const QString attachment = GetParametr(List, QStringLiteral("ATTACHMENT"), 4);
    body.replace(QStringLiteral("*CRLF*"), QStringLiteral("\r\n"));

    QStringList to;
    if (recipient.contains(QLatin1Char(',')) || recipient.contains(QLatin1Char(';')))
        to = MailList(recipient);
    else if (!SEmpty(recipient))
        to.append(recipient);

    QStringList files;
    for (const QString &entry : MailList(attachment)) {
        // Only a regular file is attached: a folder, a FIFO or a device is as good as missing.
        const hostfs::InputFile file(entry);
        if (file.isOpen()) {
            files.append(hostfs::toHostPath(entry));
        } else {
            msgbox::show(QStringLiteral("Soubor [") + entry +
                             QStringLiteral("] pro přílohu mailu neexistuje."),
                         QStringLiteral("TESSVAR"), msgbox::MB_ICONERROR);
        }
    }
    // A hand-over that failed (no mail client, for one) is an error the user must see: the
    // dispatcher lists it with its reason.
    const platform::mail::Handover handover = platform::mail::compose(to, subject, body, files);
    if (!handover.ok)
        throw Exception(QStringLiteral("Mail nelze předat poštovnímu programu - ") + handover.errorText);
    return true;
}
