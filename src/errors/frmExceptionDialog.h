#pragma once
// The exception report dialog: every exception that escapes an event handler (through
// TessvarApplication, errors/Application.h) and every exception a command hands over with
// ErrorMessage (commands/ErrorMessage.h) ends here. The dialog shows the message at once, then
// builds the technical details (class, address, stack, system, processor, display, focused
// controls), appends the report to the report log beside the executable, and lets the user copy
// it (Ctrl+C) or mail it to the supplier.
//
// Use from other code: TExceptionDialog::ShowException(&e, nullptr, text) inside a catch block;
// it returns when the user has closed the dialog.
//
// Answering the dialog without a person (never sleep for it):
//  - In a test program: TExceptionDialog::SetShownHook(fn). fn(dialog) runs once the dialog is on
//    screen and its details are built and logged; it may inspect or drive the dialog and should
//    close it (dialog->accept()). The hook stays until replaced by an empty one.
//  - The built program: see host/TestHooks.h (TESSVAR_REPORT_AUTOCLOSE). The log is "<executable>_Err.log"
//  beside
//    the executable, so an end-to-end test that reads it runs a copy of the program from a
//    folder of its own.
#include "errors/SimpleExceptionLog.h"
#include "platform/stacktrace.h"

#include <QDialog>
#include <QPointer>
#include <QStringList>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

class QFrame;
class QPlainTextEdit;
class QPushButton;
class QThread;

class TExceptionDialog : public QDialog
{
    Q_OBJECT
public:
    using ShownHook = std::function<void(TExceptionDialog *)>;

    // The one entry for other code. E may be nullptr only when the exception being handled is
    // not a std::exception; the class is then that of the current exception and ErrorMessage
    // is the whole message. Thread is always nullptr (the report runs in the main thread).
    static void ShowException(const std::exception *E, const QThread *Thread, const QString &ErrorMessage);
    // The handler of exceptions that escape event handlers: the report dialog, or the standard
    // error box when an escaped exception is already being reported.
    static void ExceptionHandler(const std::exception *E);

    static void SetShownHook(ShownHook Hook);
    // The dialog of the report being shown (the newest one), nullptr when none.
    [[nodiscard]] static TExceptionDialog *ReportDialog();
    // Where the dialogs log; empty (the default) means beside the executable. For tests.
    static void SetLogFileNameOverride(const QString &FileName);

    explicit TExceptionDialog(QWidget *Parent = nullptr);
    ~TExceptionDialog() override;

    [[nodiscard]] bool DetailsVisible() const { return FDetailsVisible; }
    void SetDetailsVisible(bool Value);
    [[nodiscard]] QString ReportAsText() const;
    [[nodiscard]] TSimpleExceptionLog &SimpleLog() { return *FSimpleLog; }
    [[nodiscard]] QString MessageText() const { return FMessageText; }
    [[nodiscard]] const QStringList &DetailLines() const { return FDetailLines; }
    void CopyReportToClipboard();

    // Bit 0 switches the appending of each report to the log on (set by default).
    [[nodiscard]] int Tag() const { return FTag; }
    void SetTag(int Value) { FTag = Value; }

    [[nodiscard]] virtual int ReportWidth() const { return 100; }
    [[nodiscard]] virtual QChar ReportSeparator() const { return QLatin1Char('-'); }

public slots:
    void DetailsBtnClick();
    void SendBtnClick();

protected:
    virtual void BuildDetailContent();
    virtual void BeforeDetails() {}
    virtual void AfterDetails() {}

    void showEvent(QShowEvent *Event) override;
    void paintEvent(QPaintEvent *Event) override;
    void resizeEvent(QResizeEvent *Event) override;
    void keyPressEvent(QKeyEvent *Event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void CreateComponents();
    void CreateMessageAndDetails();
    void CreateButtons();
    void SetMessage(const std::exception *E, const QString &ErrorMessage);
    void AddDetailLine(const QString &Line);
    void AddSeparatorLine();
    void AddStackSection();
    void AddActiveControlsSection();
    void WMBuildDetails();
    void BuildDetails();
    void AppendReportToLog();
    void UpdateMessageScrollBars();
    bool FormKeyDown(const QKeyEvent *Event);

    QFrame *Bevel1 = nullptr;
    QPushButton *OkBtn = nullptr;
    QPlainTextEdit *DetailsMemo = nullptr;
    QPushButton *DetailsBtn = nullptr;
    QPlainTextEdit *TextLabel = nullptr;
    QPushButton *SendBtn = nullptr;

    bool FDetailsVisible = false;
    bool FIsMainThead = true;
    QPointer<QWidget> FLastActiveControl;
    int FNonDetailsHeight = 0;
    int FFullHeight = 0;
    std::unique_ptr<TSimpleExceptionLog> FSimpleLog;
    int FTag = 1;
    std::optional<platform::stacktrace::Trace> FTrace; // recorded when the exception was thrown
    QString FMessageText;                              // the message area's text, CR LF line breaks
    QStringList FDetailLines;                          // the lines of the details memo
};

// Start and end of exception tracking; counted, run by TessvarApplication.
void InitializeHandler();
void UnInitializeHandler();
[[nodiscard]] bool IsHandlerInstalled();
