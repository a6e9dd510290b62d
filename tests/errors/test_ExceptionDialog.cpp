// The exception report dialog under the offscreen platform.
#include "errors/frmExceptionDialog.h"
#include "inhouse/Exception.h"
#include "platform/codepage.h"
#include "platform/environment.h"
#include "platform/gui/msgbox.h"
#include "reportfixture.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <stdexcept>

namespace {

[[gnu::noinline]] void ThrowFileErrorForReport()
{
    throw EFOpenError(QStringLiteral("Soubor C:\\ZAVEX\\X.TXT nelze otevřít"));
}

const QString Separator(100, QLatin1Char('-'));

TEST_F(ReportTest, MessageGetsOneFullStopCrLfBreaksAndTheCallersTextFirst)
{
    qputenv("TESSVAR_ANSI_CODEPAGE", "1250");
    platform::environment::load();
    const struct
    {
        const char *errorMessage;
        const char *exceptionMessage;
        const char *shown;
    } cases[] = {
        {"", "Soubor nenalezen", "Soubor nenalezen."},
        {"", "Hotovo.", "Hotovo."},
        {"Chyba ve funkci: RunExe", "Access denied", "Chyba ve funkci: RunExe\r\nAccess denied."},
        {"", "first\nsecond\rthird\r\nfourth", "first\r\nsecond\r\nthird\r\nfourth."},
        {"", "cena 5 \xe2\x82\xac za \xe4\xb8\xad", "cena 5 \xe2\x82\xac za ?."},
    };
    answerWith();
    for (const auto &c : cases) {
        const std::runtime_error e(c.exceptionMessage);
        TExceptionDialog::ShowException(&e, nullptr, QString::fromUtf8(c.errorMessage));
        EXPECT_EQ(seen().message, QString::fromUtf8(c.shown)) << c.exceptionMessage;
        EXPECT_TRUE(seen().report.startsWith(QString::fromUtf8(c.shown) + QStringLiteral("\r\n\r\n")));
    }
    EXPECT_EQ(seen().shown, int(std::size(cases)));
    qunsetenv("TESSVAR_ANSI_CODEPAGE");
    platform::environment::load();
}

// A server's fault text of any length: the dialog shows a screenful, the report and the log
// keep all of it.
TEST_F(ReportTest, AHugeMessageShowsAScreenfulAndIsLoggedWhole)
{
    QString longLine(300000, QLatin1Char('x'));
    QString manyLines;
    for (int i = 0; i < 200; ++i)
        manyLines += QStringLiteral("line %1\n").arg(i);
    for (const QString &message : {longLine, manyLines}) {
        QString shown;
        answerWith([&shown](TExceptionDialog *dialog) {
            shown = dialog->findChild<QPlainTextEdit *>(QStringLiteral("TextLabel"))->toPlainText();
        });
        const std::runtime_error e(message.toStdString());
        TExceptionDialog::ShowException(&e, nullptr, QStringLiteral("Chyba ve funkci: CheckVATS"));
        EXPECT_LE(shown.size(), 3100);
        EXPECT_LE(shown.count(QLatin1Char('\n')), 41);
        EXPECT_TRUE(shown.startsWith(QStringLiteral("Chyba ve funkci: CheckVATS\n") + message.left(100)));
        EXPECT_TRUE(shown.endsWith(QStringLiteral("… (zkráceno, celý text je v protokolu chyb)")));
        EXPECT_TRUE(
            seen().message.contains(QString(message).replace(QStringLiteral("\n"), QStringLiteral("\r\n"))));
        EXPECT_TRUE(QString::fromLatin1(logBytes())
                        .contains(QString(message).replace(QStringLiteral("\n"), QStringLiteral("\r\n"))));
    }
    // A short one is shown as it is.
    QString shown;
    answerWith([&shown](TExceptionDialog *dialog) {
        shown = dialog->findChild<QPlainTextEdit *>(QStringLiteral("TextLabel"))->toPlainText();
    });
    const std::runtime_error e("two\nlines");
    TExceptionDialog::ShowException(&e, nullptr, QString());
    EXPECT_EQ(shown, QStringLiteral("two\nlines."));
}

TEST_F(ReportTest, ReportHasClassAddressStackSystemSectionsAndIsLoggedAsOneBlock)
{
    answerWith();
    try {
        ThrowFileErrorForReport();
    } catch (const std::exception &e) {
        TExceptionDialog::ShowException(&e, nullptr, QString());
    }
    const QStringList &d = seen().details;
    ASSERT_GE(d.size(), 10);
    EXPECT_EQ(d[0], QStringLiteral("Exception class: EFOpenError"));
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^Exception address: [0-9A-F]{16}$")).match(d[1]).hasMatch());
    EXPECT_NE(d[1], QStringLiteral("Exception address: 0000000000000000"));
    EXPECT_EQ(d[2], Separator);
    EXPECT_TRUE(d[3].startsWith(QStringLiteral("Stack list, generated "))) << d[3].toStdString();
    EXPECT_TRUE(d[4].contains(QStringLiteral("ThrowFileErrorForReport"))) << d[4].toStdString();
    const qsizetype system = d.indexOf(QRegularExpression(QStringLiteral("System   : .*")));
    ASSERT_GT(system, 4);
    EXPECT_EQ(d[system - 1], Separator);
    EXPECT_TRUE(d[system + 1].startsWith(QStringLiteral("Processor: ")));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Display  : \\d+x\\d+ pixels, \\d+ bpp$"))
                    .match(d[system + 2])
                    .hasMatch());
    EXPECT_EQ(d[system + 3], Separator);
    EXPECT_EQ(d.size(), system + 4); // nothing was focused: no active-controls section
    for (const QString &line : d) {
        if (line.startsWith(QLatin1Char('-'))) {
            EXPECT_EQ(line, Separator);
        }
    }

    // The log: the stamp block, then the report line by line without trailing blanks.
    QString expected = seen().report;
    expected.replace(QRegularExpression(QStringLiteral(" +\r\n")), QStringLiteral("\r\n"));
    const QList<QByteArray> log = logBytes().split('\n');
    ASSERT_GT(log.size(), 3);
    EXPECT_EQ(log[0], QByteArray(100, '=') + '\r');
    EXPECT_EQ(log[1].size(), 101);
    EXPECT_EQ(log[2], QByteArray(100, '=') + '\r');
    EXPECT_EQ(logBytes().mid(log[0].size() + log[1].size() + log[2].size() + 3),
              platform::codepage::toAnsi(expected));
}

TEST_F(ReportTest, ClassNameOfAForeignExceptionIsItsDemangledType)
{
    answerWith();
    try {
        throw std::out_of_range("index 7");
    } catch (const std::exception &e) {
        TExceptionDialog::ShowException(&e, nullptr, QString());
    }
    EXPECT_EQ(seen().details.value(0), QStringLiteral("Exception class: std::out_of_range"));
}

TEST_F(ReportTest, DetailsStartHiddenAndTheButtonTogglesHeightsAndCaption)
{
    struct Observed
    {
        int height, minHeight, maxHeight;
        QString caption;
        bool enabled;
    };
    QList<Observed> steps;
    answerWith([&steps](TExceptionDialog *dialog) {
        auto *button = dialog->findChild<QPushButton *>(QStringLiteral("DetailsBtn"));
        const auto observe = [&] {
            steps.append({dialog->height(), dialog->minimumHeight(), dialog->maximumHeight(), button->text(),
                          button->isEnabled()});
        };
        observe();
        button->click();
        observe();
        dialog->resize(dialog->width(), 320); // the user makes it taller
        button->click();
        observe();
        button->click();
        observe();
    });
    const std::runtime_error e("x");
    TExceptionDialog::ShowException(&e, nullptr, QString());
    ASSERT_EQ(steps.size(), 4);
    EXPECT_EQ(steps[0].height, 91);
    EXPECT_EQ(steps[0].minHeight, 91);
    EXPECT_EQ(steps[0].maxHeight, 91);
    EXPECT_EQ(steps[0].caption, QStringLiteral("&Detaily >>"));
    EXPECT_TRUE(steps[0].enabled);
    EXPECT_EQ(steps[1].height, 255);
    EXPECT_EQ(steps[1].minHeight, 191);
    EXPECT_GT(steps[1].maxHeight, 255);
    EXPECT_EQ(steps[1].caption, QStringLiteral("<< &Detaily"));
    EXPECT_EQ(steps[2].height, 91);
    EXPECT_EQ(steps[2].caption, QStringLiteral("&Detaily >>"));
    EXPECT_EQ(steps[3].height, 320); // the height given while open is kept
}

TEST_F(ReportTest, CtrlCCopiesTheMessageAnEmptyLineAndEveryDetailLine)
{
    QString copied;
    answerWith([&copied](TExceptionDialog *dialog) {
        QGuiApplication::clipboard()->clear();
        for (const char *target : {"OkBtn", "TextLabel"}) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
            QCoreApplication::sendEvent(dialog->findChild<QWidget *>(QString::fromLatin1(target)), &press);
            copied += QGuiApplication::clipboard()->text();
            QGuiApplication::clipboard()->clear();
        }
    });
    const std::runtime_error e("Disk plný");
    TExceptionDialog::ShowException(&e, nullptr, QStringLiteral("Chyba ve funkci: FileCopy"));
    QString expected = QStringLiteral("Chyba ve funkci: FileCopy\r\nDisk plný.\r\n\r\n");
    for (const QString &line : seen().details)
        expected += line + QStringLiteral("\r\n");
    EXPECT_EQ(copied, expected + expected);
}

TEST_F(ReportTest, ActiveControlsListTheFocusedControlAndItsParentsUpToTheForm)
{
    QWidget form;
    form.setObjectName(QStringLiteral("frmTest"));
    auto *panel = new QWidget(&form);
    panel->setObjectName(QStringLiteral("Panel1"));
    auto *edit = new QLineEdit(panel);
    edit->setObjectName(QStringLiteral("Edit1"));
    (new QVBoxLayout(panel))->addWidget(edit);
    form.show();
    form.activateWindow();
    edit->setFocus();
    QCoreApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), edit);

    answerWith();
    const std::runtime_error e("x");
    TExceptionDialog::ShowException(&e, nullptr, QString());
    const QStringList &d = seen().details;
    const qsizetype at = d.indexOf(QStringLiteral("Active Controls hiearchy:"));
    ASSERT_GE(at, 0);
    EXPECT_EQ(d.mid(at + 1),
              (QStringList{QStringLiteral("QLineEdit \"Edit1\""), QStringLiteral("QWidget \"Panel1\""),
                           QStringLiteral("QWidget \"frmTest\""), Separator}));
}

TEST_F(ReportTest, ASecondReportWhileOneIsOpenGetsItsOwnDialogAndLeavesTheFirstAlone)
{
    TExceptionDialog *first = nullptr;
    bool firstStillShown = false;
    TExceptionDialog *afterSecond = nullptr;
    answerWith([&](TExceptionDialog *dialog) {
        if (first)
            return; // the second dialog: closed by the fixture
        first = dialog;
        const std::runtime_error inner("second");
        TExceptionDialog::ShowException(&inner, nullptr, QStringLiteral("Chyba ve funkci: Inner"));
        firstStillShown = dialog->isVisible();
        afterSecond = TExceptionDialog::ReportDialog();
    });
    const std::runtime_error outer("first");
    TExceptionDialog::ShowException(&outer, nullptr, QString());
    EXPECT_EQ(seen().shown, 2);
    EXPECT_TRUE(firstStillShown);
    EXPECT_EQ(afterSecond, first);
    EXPECT_EQ(TExceptionDialog::ReportDialog(), nullptr);
    const QString log = QString::fromUtf8(logBytes());
    EXPECT_EQ(log.count(QString(100, QLatin1Char('='))), 4);
    EXPECT_LT(log.indexOf(QStringLiteral("first.")), log.indexOf(QStringLiteral("second.")));
}

TEST_F(ReportTest, AnEscapedExceptionDuringAnEscapedReportGoesToTheStandardErrorBox)
{
    QList<platform::msgbox::Call> boxes;
    platform::msgbox::setHook([&boxes](const platform::msgbox::Call &call) {
        boxes.append(call);
        return int(platform::msgbox::IDOK);
    });
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Podpora účetnictví Zavex pro DOSBOX"));
    answerWith([](TExceptionDialog *) {
        const std::runtime_error again("Druhá chyba");
        TExceptionDialog::ExceptionHandler(&again);
    });
    const std::runtime_error e("První chyba");
    TExceptionDialog::ExceptionHandler(&e);
    platform::msgbox::setHook({});
    EXPECT_EQ(seen().shown, 1);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].text, QStringLiteral("Druhá chyba."));
    EXPECT_EQ(boxes[0].caption, QStringLiteral("Podpora účetnictví Zavex pro DOSBOX"));
    EXPECT_TRUE(boxes[0].flags & platform::msgbox::MB_ICONERROR);

    // Once that report is closed, the next escaped exception gets the dialog again.
    answerWith();
    TExceptionDialog::ExceptionHandler(&e);
    EXPECT_EQ(seen().shown, 2);
}

} // namespace
