// A small program on the application object for the end-to-end report tests: an exception
// escapes a queued call and the program goes on to end normally (exit code 0).
// Modes (first argument): "own" raises EInOutError, "foreign" raises an int, "nested" raises a
// second exception while the first one's report is open (answered by the standard error box).
#include "errors/Application.h"
#include "errors/frmExceptionDialog.h"
#include "host/TestHooks.h"
#include "inhouse/Exception.h"

#include <QMetaObject>

namespace {

[[gnu::noinline]] void RaiseInsideHandler(const QString &mode)
{
    if (mode == QLatin1String("foreign"))
        throw 42;
    throw EInOutError(QStringLiteral("Soubor C:\\ZAVEX\\DATA\\FAKTURY.DBF nelze otevřít"));
}

[[gnu::noinline]] void RaiseAgainInsideHandler()
{
    throw std::runtime_error("Druhá chyba");
}

// Quitting ends every event loop, the report's too: wait until no report is open.
void QuitAfterTheReport()
{
    if (TExceptionDialog::ReportDialog())
        QMetaObject::invokeMethod(qApp, &QuitAfterTheReport, Qt::QueuedConnection);
    else
        QCoreApplication::quit();
}

} // namespace

int main(int argc, char **argv)
{
    InstallTestHooks(); // as the program does at start
    TessvarApplication app(argc, argv);
    TessvarApplication::setApplicationDisplayName(QStringLiteral("Podpora účetnictví Zavex pro DOSBOX"));
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (mode == QLatin1String("nested")) {
        TExceptionDialog::SetShownHook([](TExceptionDialog *dialog) {
            QMetaObject::invokeMethod(
                qApp, [] { RaiseAgainInsideHandler(); }, Qt::QueuedConnection);
            QMetaObject::invokeMethod(dialog, &QDialog::accept, Qt::QueuedConnection);
        });
    }
    QMetaObject::invokeMethod(
        &app, [mode] { RaiseInsideHandler(mode); }, Qt::QueuedConnection);
    QMetaObject::invokeMethod(&app, &QuitAfterTheReport, Qt::QueuedConnection);
    return TessvarApplication::exec();
}
