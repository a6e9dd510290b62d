#include "platform/gui/mail.h"

#include <QEventLoop>
#include <QProcess>
#include <QStandardPaths>

namespace platform::mail {

namespace {

// A text percent-encoded for a mailto address (RFC 6068): every byte of its UTF-8 but letters,
// digits and "-._~" (and '@' in addresses). xdg-email passes such an address on as it is, while it
// reads the texts of --subject and --body through the shell's echo, which takes backslashes for
// escapes ("C:\novy" would lose its "\n" to a line break), and turns their CR LF into CR CR LF.
QString encoded(const QString &text, const QByteArray &keep = {})
{
    return QString::fromLatin1(text.toUtf8().toPercentEncoding(keep));
}

// Every line break as CR LF, as a mail's body has them.
QString crlfLines(const QString &text)
{
    QString lines = text;
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return lines.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
}

QStringList arguments(const QStringList &to, const QString &subject, const QString &body,
                      const QStringList &attachments)
{
    QStringList addresses;
    for (const QString &address : to)
        addresses.append(encoded(address, "@"));
    QStringList fields;
    if (!subject.isEmpty())
        fields.append(QStringLiteral("subject=") + encoded(subject));
    if (!body.isEmpty())
        fields.append(QStringLiteral("body=") + encoded(crlfLines(body)));
    // The address is one argument that starts with "mailto:", so no text can be taken for an option.
    QString mailto = QStringLiteral("mailto:") + addresses.join(QLatin1Char(','));
    if (!fields.isEmpty())
        mailto += QLatin1Char('?') + fields.join(QLatin1Char('&'));
    QStringList args{QStringLiteral("--utf8"), mailto};
    for (const QString &file : attachments)
        args << QStringLiteral("--attach") << file;
    return args;
}

// Why xdg-email failed, by its exit code as its manual gives them. Its own words on standard
// error are not taken: a mail client it starts may keep that channel long after it ended, so it
// stays ours, not a pipe that would close under the client.
QString failure(int exitCode)
{
    switch (exitCode) {
    case 1:
        return QStringLiteral("error in command line syntax");
    case 2:
        return QStringLiteral("one of the files passed on the command line did not exist");
    case 3:
        return QStringLiteral("no method available: a required tool (a mail client) could not be found");
    case 4:
        return QStringLiteral("the action failed");
    case 5:
        return QStringLiteral("no permission to read one of the files passed on the command line");
    default:
        return QStringLiteral("failure");
    }
}

} // namespace

Handover compose(const QStringList &to, const QString &subject, const QString &body,
                 const QStringList &attachments)
{
    Handover result;
    const QString program = QStandardPaths::findExecutable(QStringLiteral("xdg-email"));
    if (program.isEmpty()) {
        result.errorText = QStringLiteral("xdg-email: program not found");
        return result;
    }
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::errorOccurred, &loop, [&loop](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            loop.quit();
    });
    process.start(program, arguments(to, subject, body, attachments));
    if (process.state() != QProcess::NotRunning)
        loop.exec();
    if (process.error() == QProcess::FailedToStart) {
        result.errorText = QStringLiteral("xdg-email: ") + process.errorString();
    } else if (process.exitStatus() != QProcess::NormalExit) {
        result.errorText = QStringLiteral("xdg-email crashed");
    } else if (process.exitCode() != 0) {
        result.errorText = QStringLiteral("xdg-email: %1 (exit code %2)")
                               .arg(failure(process.exitCode()))
                               .arg(process.exitCode());
    } else {
        result.ok = true;
    }
    return result;
}

} // namespace platform::mail
