#include "commands/ErrorMessage.h"

#include "errors/frmExceptionDialog.h"
#include "inhouse/uZStrUtils.h"

void ErrorMessage(const QString &Text, const std::exception *E)
{
    if (!E)
        return;
    const QString message = SEmpty(Text) ? Text : QStringLiteral("Chyba ve funkci: ") + STrim(Text);
    TExceptionDialog::ShowException(E, nullptr, message);
}
