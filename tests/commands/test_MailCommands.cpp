// SENDMAIL through the real xdg-email and xdg-open to a mail handler of the test's own, registered
// for mailto in a test XDG_DATA_HOME: a program that records the mailto address it is handed.
#include "commands/MailCommands.h"
#include "commandtest.h"
#include "inhouse/Exception.h"
#include "mailhandler.h"
#include "platform/hostfs.h"
#include "support/skip.h"

#include <QProcess>
#include <QStandardPaths>

namespace hostfs = platform::hostfs;

namespace {

// The variables that would lead xdg-email to a desktop's own mail road.
const char *const kDesktopVariables[] = {
    "XDG_CURRENT_DESKTOP",     "DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID",
    "MATE_DESKTOP_SESSION_ID", "MAILER",          "BROWSER",          "LXQT_SESSION_CONFIG"};

// Before SetUp changes anything, it records the XDG variables, DISPLAY and each desktop variable,
// along with whether each was set. TearDown uses this record to restore an unset variable as unset
// rather than as empty. The desktop variables are also cleared here, so xdg-email cannot take a
// desktop's own mail route and reaches the handler registered in the test XDG_DATA_HOME.
class SendMailTest : public CommandTest
{
protected:
    void SetUp() override
    {
        CommandTest::SetUp();
        if (QStandardPaths::findExecutable(QStringLiteral("xdg-email")).isEmpty())
            TESSVAR_SKIP_FOR_MISSING("xdg-email (xdg-utils) is needed");
        for (const char *name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_DATA_DIRS", "DISPLAY"})
            saved_.append({name, qgetenv(name), qEnvironmentVariableIsSet(name)});
        for (const char *name : kDesktopVariables) {
            saved_.append({name, qgetenv(name), qEnvironmentVariableIsSet(name)});
            qunsetenv(name);
        }
        // These point xdg-email's lookup at the handler's data and config folders, where the
        // handler is registered for mailto.
        qputenv("XDG_DATA_HOME", handler_.dataHome().toUtf8());
        qputenv("XDG_CONFIG_HOME", handler_.configHome().toUtf8());
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            qputenv("DISPLAY", ":99"); // xdg-open asks a desktop's handlers only when one is said to run
        // The process-wide drive table is saved here and put back in TearDown. Otherwise the C:
        // mapping below would leak into later tests.
        previous_ = hostfs::driveTable();
        put({{"prilohy/Faktura cislo 5.pdf", "%PDF"}, {"prilohy/b.txt", "b"}});
        // With C: mapped to the prilohy folder, a Windows path in a request resolves to the files
        // written just above. For example, C:\FAKTUR~1.PDF resolves to "Faktura cislo 5.pdf", as
        // the first test expects.
        hostfs::setDriveTable({{QLatin1Char('C'), path("prilohy")}});
    }
    void TearDown() override
    {
        // TearDown undoes SetUp in reverse order: drive table, then environment, then the base
        // fixture.
        hostfs::setDriveTable(previous_);
        for (const auto &[name, value, set] : saved_) {
            if (set)
                qputenv(name, value);
            else
                qunsetenv(name);
        }
        CommandTest::TearDown();
    }

    // These are the mails the handler has recorded, one per hand-over.
    [[nodiscard]] QList<Mail> mails() const { return handler_.mails(); }

    // One saved variable: its name, its value before SetUp, and whether it was set at all.
    struct Saved
    {
        const char *name;
        QByteArray value;
        bool set;
    };
    TestMailHandler handler_;
    QList<Saved> saved_;
    hostfs::DriveTable previous_;
};

// Empty parts from doubled or trailing separators are dropped. Only the upper-case *CRLF* becomes
// a line break; *crlf*, \t and % stay literal. Attachments may be split by ; or , just as
// recipients are.
TEST_F(SendMailTest, ListsWithDoubledAndTrailingSeparatorsGiveEachEntryOnce)
{
    const QString pdf = path("prilohy/Faktura cislo 5.pdf");
    const bool sent = SendMail(request(
        {QStringLiteral("RECIPIENT=a@firma.cz,,b@firma.cz;;c@firma.cz;"),
         QStringLiteral("SUBJECT=Faktura č. 5 & \"dobropis\""),
         QStringLiteral("BODY=Dobrý den,*CRLF*v příloze C:\\novy\\c.pdf*CRLF*\\t *crlf* 100%"),
         QStringLiteral("ATTACHMENT=C:\\FAKTUR~1.PDF;;") + path("prilohy/b.txt") + QLatin1Char(',')}));
    EXPECT_TRUE(sent);
    const QList<Mail> got = mails();
    ASSERT_EQ(got.size(), 1);
    EXPECT_EQ(got[0].to, (QStringList{QStringLiteral("a@firma.cz"), QStringLiteral("b@firma.cz"),
                                      QStringLiteral("c@firma.cz")}));
    EXPECT_EQ(got[0].subject, QStringLiteral("Faktura č. 5 & \"dobropis\""));
    EXPECT_EQ(got[0].body, QStringLiteral("Dobrý den,\r\nv příloze C:\\novy\\c.pdf\r\n\\t *crlf* 100%"));
    EXPECT_EQ(got[0].attachments, (QStringList{pdf, path("prilohy/b.txt")}));
    EXPECT_TRUE(boxes_.isEmpty());
}

// A missing file, a directory and a FIFO each give an error box, in request order, while the
// regular file b.txt is still attached. The send itself still counts as done.
TEST_F(SendMailTest, AMissingAttachmentIsReportedAndTheMailGoesWithoutIt)
{
    write("prilohy/slozka/x", "");
    const QString fifo = path("prilohy/fronta");
    ASSERT_EQ(QProcess::execute(QStringLiteral("mkfifo"), {fifo}), 0);
    const QString missing = QStringLiteral("C:\\NENI.PDF");
    // The request is positional here: recipient, then two empty lines, then the attachment list on
    // the fourth line.
    const bool sent =
        SendMail(request({QStringLiteral("a@firma.cz"), QString(), QString(),
                          missing + QLatin1Char(';') + path("prilohy/b.txt") + QLatin1Char(';') +
                              path("prilohy/slozka") + QLatin1Char(';') + fifo}));
    EXPECT_TRUE(sent);
    const QList<Mail> got = mails();
    ASSERT_EQ(got.size(), 1);
    EXPECT_EQ(got[0].to, QStringList{QStringLiteral("a@firma.cz")});
    EXPECT_EQ(got[0].attachments, QStringList{path("prilohy/b.txt")});
    const QString text = QStringLiteral("Soubor [%1] pro přílohu mailu neexistuje.");
    EXPECT_EQ(boxes_, (QList<Box>{box(text.arg(missing), platform::msgbox::MB_ICONERROR),
                                  box(text.arg(path("prilohy/slozka")), platform::msgbox::MB_ICONERROR),
                                  box(text.arg(fifo), platform::msgbox::MB_ICONERROR)}));
}

// A recipient of blanks alone ends with no recipient. By contrast, MailList by itself keeps " " as
// an entry.
TEST_F(SendMailTest, OneOrNoRecipient)
{
    const struct
    {
        const char *recipient;
        QStringList to;
    } cases[] = {
        {"a@firma.cz", {QStringLiteral("a@firma.cz")}},
        {"   ", {}},
        {"", {}},
        {",", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.recipient);
        // The handler is cleared in each round, so mails() holds only this case's hand-over.
        handler_.clear();
        const bool sent = SendMail(request(
            {QStringLiteral("RECIPIENT=") + QString::fromUtf8(c.recipient), QStringLiteral("SUBJECT=s")}));
        EXPECT_TRUE(sent);
        const QList<Mail> got = mails();
        ASSERT_EQ(got.size(), 1);
        EXPECT_EQ(got[0].to, c.to);
        EXPECT_EQ(got[0].subject, QStringLiteral("s"));
    }
}

// No mail client at all: no handler of mailto and no browser. The failed hand-over raises with
// its reason, which the dispatcher lists.
TEST_F(SendMailTest, AHandOverWithoutAMailClientRaisesWithTheReason)
{
    // With every XDG folder empty, no mailto handler is found. BROWSER names a program that does
    // not exist, so the fallback to a browser fails too.
    const TestDir nothing;
    for (const char *name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_DATA_DIRS"})
        qputenv(name, nothing.path().toUtf8());
    qputenv("BROWSER", "tessvar-no-such-browser");
    try {
        (void)SendMail(request({QStringLiteral("RECIPIENT=a@firma.cz"), QStringLiteral("SUBJECT=s")}));
        // This is reached only if SendMail returns instead of throwing.
        ADD_FAILURE() << "the failed hand-over says nothing";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Mail nelze předat poštovnímu programu - xdg-email: no method "
                                              "available: a required tool (a mail client) could not be "
                                              "found (exit code 3)"));
    }
    // The failed hand-over must leave nothing at the handler.
    EXPECT_TRUE(mails().isEmpty());
}

// MailList splits on both comma and semicolon and drops only empty parts. Blanks and surrounding
// spaces are kept as written: ";a; b ," gives "a" and " b ".
TEST(MailList, EntriesAreTheNonEmptyPartsAsWritten)
{
    const struct
    {
        const char *list;
        QStringList entries;
    } cases[] = {
        {"a,b", {QStringLiteral("a"), QStringLiteral("b")}},
        {"a,,b;", {QStringLiteral("a"), QStringLiteral("b")}},
        {";a; b ,", {QStringLiteral("a"), QStringLiteral(" b ")}},
        {" ", {QStringLiteral(" ")}},
        {"", {}},
        {",;", {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MailList(QString::fromUtf8(c.list)), c.entries) << c.list;
}

} // namespace
