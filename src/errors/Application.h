#pragma once
// The application object. Construct it in main() in place of QApplication:
//
//     TessvarApplication app(argc, argv);
//     app.setApplicationDisplayName(QStringLiteral("...")); // the title reports show
//     ...
//     return app.exec();
//
// While it exists, exception tracking is on (a stack trace is recorded for every throw), and an
// exception that escapes any event handler, timer or queued call is caught in notify() and
// reported in the exception report dialog (TExceptionDialog::ExceptionHandler,
// errors/frmExceptionDialog.h) instead of ending the program; the event loop goes on afterwards.
// A std::exception is reported with its message; anything else with its type name.
#include <QApplication>

class TessvarApplication : public QApplication
{
    Q_OBJECT
public:
    TessvarApplication(int &argc, char **argv);
    ~TessvarApplication() override;

    bool notify(QObject *Receiver, QEvent *Event) override;
};
