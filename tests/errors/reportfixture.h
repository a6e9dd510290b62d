#pragma once
// Shows exception reports in tests: the dialog is driven and closed by the shown hook, and its
// log goes to a temporary folder.
#include "errors/frmExceptionDialog.h"
#include "support/testdir.h"

#include <gtest/gtest.h>

#include <functional>

class ReportTest : public ::testing::Test
{
protected:
    struct Seen
    {
        int shown = 0;
        QString message;
        QStringList details;
        QString report;
    };

    void SetUp() override
    {
        TExceptionDialog::SetLogFileNameOverride(logPath());
        InitializeHandler();
    }
    void TearDown() override
    {
        UnInitializeHandler();
        TExceptionDialog::SetShownHook({});
        TExceptionDialog::SetLogFileNameOverride(QString());
    }
    [[nodiscard]] QString logPath() const { return dir_.file(QStringLiteral("report_Err.log")); }
    [[nodiscard]] QByteArray logBytes() const { return dir_.read(QStringLiteral("report_Err.log")); }

    // Runs Act on every dialog once its details are built, records what it showed and closes it.
    void answerWith(std::function<void(TExceptionDialog *)> Act = {})
    {
        TExceptionDialog::SetShownHook([this, Act](TExceptionDialog *dialog) {
            ++seen_.shown;
            seen_.message = dialog->MessageText();
            seen_.details = dialog->DetailLines();
            seen_.report = dialog->ReportAsText();
            if (Act)
                Act(dialog);
            dialog->accept();
        });
    }
    [[nodiscard]] const Seen &seen() const { return seen_; }

private:
    TestDir dir_;
    Seen seen_;
};
