#include "platform/gui/mail.h"

#include <QEventLoop>
#include <QProcess>
#include <QStandardPaths>

namespace platform::mail {

namespace {

QStringList arguments(const QStringList &to, const QString &subject, const QString &body,
                      const QStringList &attachments)
{
    QStringList args{QStringLiteral("--utf8")};
    if (!subject.isEmpty())
        args << QStringLiteral("--subject") << subject;
    if (!body.isEmpty())
        args << QStringLiteral("--body") << body;
    for (const QString &file : attachments)
        args << QStringLiteral("--attach") << file;
    // "--to" also for the first address, so that an address can never be taken for an option.
    for (const QString &address : to)
        args << QStringLiteral("--to") << address;
    return args;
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
    } else if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        result.errorText = QStringLiteral("xdg-email ended with exit code %1").arg(process.exitCode());
    } else {
        result.ok = true;
    }
    return result;
}

} // namespace platform::mail
