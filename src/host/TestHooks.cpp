#include "host/TestHooks.h"

#include "errors/frmExceptionDialog.h"
#include "host/frmErrMessages.h"
#include "platform/environment.h"
#include "platform/gui/msgbox.h"

#include <QFile>

namespace {

// Appends one line, its own line breaks written as "\n", in UTF-8.
void AppendLine(const QString &FileName, QString Line)
{
    QFile f(FileName);
    if (!f.open(QIODevice::Append))
        return;
    Line.replace(QLatin1Char('\r'), QString()).replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    f.write((Line + QLatin1Char('\n')).toUtf8());
}

} // namespace

void InstallTestHooks()
{
    namespace environment = platform::environment;
    namespace msgbox = platform::msgbox;
    const QString boxLog = environment::value("TESSVAR_MSGBOX_LOG");
    if (!boxLog.isEmpty()) {
        bool fixed = false;
        const int answer = environment::value("TESSVAR_MSGBOX_ANSWER").toInt(&fixed);
        msgbox::setHook([boxLog, fixed, answer](const msgbox::Call &Call) {
            AppendLine(boxLog, Call.caption + QLatin1Char('\t') + QString::number(Call.flags) +
                                   QLatin1Char('\t') + Call.text);
            return fixed ? answer : msgbox::defaultAnswer(Call.flags);
        });
    }
    const QString rowLog = environment::value("TESSVAR_ERRORLIST_LOG");
    if (!rowLog.isEmpty()) {
        TfrmErrors::SetRowHook([rowLog](const QString &Text, const QString &Detail) {
            AppendLine(rowLog, Text + QLatin1Char('\t') + Detail);
        });
    }
    if (environment::value("TESSVAR_REPORT_AUTOCLOSE") == QLatin1String("1"))
        TExceptionDialog::SetShownHook([](TExceptionDialog *Dialog) { Dialog->accept(); });
}
