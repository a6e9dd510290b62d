// The mail hand-over through xdg-email, with a stand-in xdg-email on PATH that records its
// arguments, and the report dialog's mail button.
#include "errors/frmExceptionDialog.h"
#include "inhouse/Exception.h"
#include "platform/gui/mail.h"
#include "reportfixture.h"

#include <QFile>
#include <QPushButton>
#include <QUrl>
#include <QUrlQuery>

namespace {

class MailTest : public ReportTest
{
protected:
    void SetUp() override
    {
        ReportTest::SetUp();
        bin_.write(QStringLiteral("xdg-email"), "#!/bin/sh\n"
                                                "printf '%s\\n' \"$#\" > \"$FAKE_MAIL_OUT\"\n"
                                                "printf '%s\\0' \"$@\" >> \"$FAKE_MAIL_OUT\"\n"
                                                "exit ${FAKE_MAIL_EXIT:-0}\n");
        QFile::setPermissions(bin_.file(QStringLiteral("xdg-email")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        oldPath_ = qgetenv("PATH");
        qputenv("PATH", bin_.path().toLocal8Bit() + ':' + oldPath_);
        qputenv("FAKE_MAIL_OUT", bin_.file(QStringLiteral("args")).toLocal8Bit());
    }
    void TearDown() override
    {
        qputenv("PATH", oldPath_);
        qunsetenv("FAKE_MAIL_EXIT");
        ReportTest::TearDown();
    }
    // The arguments xdg-email received, or an empty list when it did not run.
    [[nodiscard]] QStringList received() const
    {
        const QByteArray out = bin_.read(QStringLiteral("args"));
        const qsizetype nl = out.indexOf('\n');
        if (nl < 0)
            return {};
        QStringList args;
        for (const QByteArray &a : out.mid(nl + 1).split('\0'))
            args.append(QString::fromUtf8(a));
        args.removeLast(); // after the final NUL
        EXPECT_EQ(args.size(), out.left(nl).toInt());
        return args;
    }

    TestDir bin_;
    QByteArray oldPath_;
};

TEST_F(MailTest, ComposePassesEveryFieldWithoutAShellAndWithoutChange)
{
    const QString body =
        QStringLiteral("Řádek 1\r\n$(touch /tmp/never) `x` \"q\" 'a' ; | &\r\nC:\\novy\\c\r\n-- konec");
    const platform::mail::Handover sent = platform::mail::compose(
        {QStringLiteral("a@example.invalid"), QStringLiteral("-b@example.invalid")},
        QStringLiteral("Předmět; rm -rf & x=1"), body, {QStringLiteral("/tmp/a b.txt")});
    EXPECT_TRUE(sent.ok) << sent.errorText.toStdString();
    const QStringList args = received();
    ASSERT_EQ(args.size(), 4);
    EXPECT_EQ(args[0], QStringLiteral("--utf8"));
    EXPECT_EQ(args[2], QStringLiteral("--attach"));
    EXPECT_EQ(args[3], QStringLiteral("/tmp/a b.txt"));
    // One mailto address carries the rest, each text encoded so that no shell touches it.
    ASSERT_TRUE(args[1].startsWith(QLatin1String("mailto:"))) << args[1].toStdString();
    for (const QChar c : args[1])
        EXPECT_TRUE(c.unicode() > 32 && c.unicode() < 127 && !QStringLiteral("\\`$\"' ;|").contains(c))
            << args[1].toStdString();
    const QUrl mailto(args[1]);
    const QUrlQuery query(mailto.query());
    EXPECT_EQ(mailto.path(QUrl::FullyDecoded), QStringLiteral("a@example.invalid,-b@example.invalid"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded),
              QStringLiteral("Předmět; rm -rf & x=1"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded), body);
}

TEST_F(MailTest, EmptySubjectAndBodyAreLeftOut)
{
    EXPECT_TRUE(platform::mail::compose({QStringLiteral("a@example.invalid")}, QString(), QString(), {}).ok);
    EXPECT_EQ(received(),
              (QStringList{QStringLiteral("--utf8"), QStringLiteral("mailto:a@example.invalid")}));
}

TEST_F(MailTest, AFailedHandOverIsReportedWithTheReason)
{
    qputenv("FAKE_MAIL_EXIT", "3");
    const platform::mail::Handover failed = platform::mail::compose(
        {QStringLiteral("a@example.invalid")}, QStringLiteral("s"), QStringLiteral("b"), {});
    EXPECT_FALSE(failed.ok);
    EXPECT_TRUE(failed.errorText.contains(QLatin1Char('3'))) << failed.errorText.toStdString();

    qputenv("PATH", bin_.file(QStringLiteral("nothing-here")).toLocal8Bit());
    const platform::mail::Handover missing = platform::mail::compose(
        {QStringLiteral("a@example.invalid")}, QStringLiteral("s"), QStringLiteral("b"), {});
    EXPECT_FALSE(missing.ok);
    EXPECT_FALSE(missing.errorText.isEmpty());
}

TEST_F(MailTest, SendButtonMailsTheReportToTheSupplierAndGivesTheWindowsBack)
{
    QString report;
    bool enabledAfter = false;
    answerWith([&](TExceptionDialog *dialog) {
        report = dialog->ReportAsText();
        dialog->findChild<QPushButton *>(QStringLiteral("SendBtn"))->click();
        enabledAfter = dialog->isEnabled();
    });
    const std::runtime_error e("Chyba při tisku");
    TExceptionDialog::ShowException(&e, nullptr, QString());
    EXPECT_TRUE(enabledAfter);
    const QStringList args = received();
    ASSERT_EQ(args.size(), 2);
    const QUrl mailto(args[1]);
    const QUrlQuery query(mailto.query());
    EXPECT_EQ(mailto.scheme(), QStringLiteral("mailto"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded),
              QStringLiteral("Hlášení chyby z aplikace"));
    QString crlf = report;
    crlf.replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
        .replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded), crlf);
    EXPECT_TRUE(mailto.path().contains(QLatin1Char('@')));
}

TEST_F(MailTest, SendButtonRaisesWhenTheMailClientCannotTakeTheMessage)
{
    qputenv("FAKE_MAIL_EXIT", "4");
    bool raised = false;
    bool enabledAfter = false;
    answerWith([&](TExceptionDialog *dialog) {
        try {
            dialog->SendBtnClick();
        } catch (const Exception &) {
            raised = true;
        }
        enabledAfter = dialog->isEnabled();
    });
    const std::runtime_error e("x");
    TExceptionDialog::ShowException(&e, nullptr, QString());
    EXPECT_TRUE(raised);
    EXPECT_TRUE(enabledAfter);
}

} // namespace
