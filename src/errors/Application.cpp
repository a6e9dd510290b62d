#include "errors/Application.h"

#include "errors/frmExceptionDialog.h"

TessvarApplication::TessvarApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    InitializeHandler();
}

TessvarApplication::~TessvarApplication()
{
    UnInitializeHandler();
}

bool TessvarApplication::notify(QObject *Receiver, QEvent *Event)
{
    try {
        return QApplication::notify(Receiver, Event);
    } catch (const std::exception &E) {
        if (!IsHandlerInstalled())
            throw;
        TExceptionDialog::ExceptionHandler(&E);
    } catch (...) {
        if (!IsHandlerInstalled())
            throw;
        TExceptionDialog::ExceptionHandler(nullptr);
    }
    return false;
}
