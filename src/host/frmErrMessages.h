#pragma once
// The error list: one row per failed or unrecognised request, with its time, text and detail.
// Created on the first report, it lives until the end of the program; closing only hides it.
#include "host/frmBaseDialog.h"

class QAction;
class QTreeWidget;
class TZBitBtn;

class TfrmErrors : public TBaseDialog
{
    Q_OBJECT
public:
    explicit TfrmErrors(QWidget *AOwner = nullptr);

    // Adds a row: the current date and time, ErrMessage, and ErrMessage2 when it is not empty.
    // The new row becomes the selected one. For tests of the built program, TESSVAR_ERRORLIST_LOG
    // names a file to which each row's texts are appended as "text<TAB>detail" (UTF-8, one line).
    void AddError(const QString &ErrMessage, const QString &ErrMessage2);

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

// The one error list; nullptr until the first report.
extern TfrmErrors *ErrorListForm;
