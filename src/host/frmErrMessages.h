#pragma once
// The error list: one row per failed or unrecognised request, with its time, text and detail.
// Created on the first report, it lives until the end of the program; closing only hides it.
#include "host/frmBaseDialog.h"

#include <functional>

class QAction;
class QTreeWidget;
class TZBitBtn;

class TfrmErrors : public TBaseDialog
{
    Q_OBJECT
public:
    explicit TfrmErrors(QWidget *AOwner = nullptr);

    // Adds a row: the current date and time, ErrMessage, and ErrMessage2 when it is not empty.
    // The row keeps the whole texts; its cells show their first few lines.
    // The new row becomes the selected one, and the row hook (if any) sees its texts.
    void AddError(const QString &ErrMessage, const QString &ErrMessage2);
    // Called with each new row's text and detail: the built program under test logs them (see
    // host/TestHooks.h). An empty hook removes it.
    using RowHook = std::function<void(const QString &Text, const QString &Detail)>;
    static void SetRowHook(RowHook Hook);

    void actCloseExecute();
    void actClearMessagesExecute();

    QTreeWidget *lstErrors;
    TZBitBtn *btnCancel;
    TZBitBtn *btnDeleteMessages;
    QAction *actClose;
    QAction *actClearMessages;

private:
    void FormCreate();
};
