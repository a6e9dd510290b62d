// CERT and CERTINFO through the built program: the chooser is a real window on a private X server,
// answered with the real pointer and keyboard (xdotool), its message boxes through the hook, over
// an NSS database made by certutil and pk12util that TESSVAR_NSSDB names.
#include "certchooser.h"
#include "commands/commandhost.h"
#include "platform/codepage.h"

namespace {

// Centres of the chooser's parts in its client area.
const QPoint CertificateList(266, 91);
const QPoint OK(351, 273);
const QPoint Storno(442, 273);

class CertRequests : public X11CommandHost
{
protected:
    static void SetUpTestSuite()
    {
        dir_ = new TestDir;
        database_ = certchooser::makeDatabase(*dir_);
    }
    static void TearDownTestSuite() { delete dir_; }

    void serveWith(const QStringList &extra = {})
    {
        serve(QStringList{QStringLiteral("QT_QPA_PLATFORM=xcb"), QStringLiteral("TESSVAR_NSSDB=") + database_,
                          QStringLiteral("LANG=cs_CZ.UTF-8")} +
              extra);
    }
    // Drops a CERT request with these lines and returns the chooser's window once it shows.
    QString ask(const QByteArray &lines)
    {
        t_.put(QStringLiteral("CERT.PAR"), "COMMAND=CERT\r\nRESULT=" + result().toUtf8() + "\r\n" + lines);
        return xdo::findWindow(QStringLiteral("^Podpis EET$"));
    }
    [[nodiscard]] QString result() const { return req(QStringLiteral("CERT.TXT")); }
    [[nodiscard]] QStringList resultLines() const
    {
        return platform::codepage::toUnicode(bytesOf(result()), 1250)
            .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    }

    static inline TestDir *dir_ = nullptr;
    static inline QString database_;
};

} // namespace

TEST_F(CertRequests, TheUserPicksACertificateAndZavexGetsItsIdStringAndDetails)
{
    serveWith();
    // Only the personal store and Test CA's certificates: "(nezadán)" and Podpis.
    const QString window = ask("TITLE=Podpis EET\r\nONLYMYSTORE=ANO\r\nISSUER=Test CA\r\n");
    ASSERT_FALSE(window.isEmpty()) << "the chooser shows";
    EXPECT_TRUE(QFileInfo::exists(req(QStringLiteral("CERT.PAR")))) << "the request waits for the user";
    ASSERT_TRUE(xdo::click(window, CertificateList));
    ASSERT_TRUE(xdo::keys({QStringLiteral("Down"), QStringLiteral("Return")}));
    ASSERT_TRUE(xdo::click(window, OK));
    ASSERT_TRUE(t_.waitGone(QStringLiteral("CERT.PAR")));
    const QStringList out = resultLines();
    ASSERT_EQ(out.size(), 3) << out.join(u'\n').toStdString();
    EXPECT_EQ(out[0], QStringLiteral("RESULT=OK"));
    EXPECT_EQ(out[1], QStringLiteral("CERTSTRING=Podpis#11"));
    EXPECT_TRUE(out[2].startsWith(QStringLiteral("CERTINFO=Název: Podpis#CRLF#SN: 11#CRLF#Platný od: ")));
    EXPECT_TRUE(out[2].endsWith(QStringLiteral("#CRLF#Vystavitel: Test CA#CRLF#")));
    EXPECT_EQ(t_.lines(QStringLiteral("msgbox")), QStringList());
    EXPECT_EQ(t_.lines(QStringLiteral("errors")), QStringList());

    run(QStringLiteral("INFO.PAR"),
        "COMMAND=CERTINFO\r\nRESULT=" + result().toUtf8() + "\r\nCERTSTRING=Podpis#11\r\n");
    EXPECT_EQ(resultLines(), (QStringList{QStringLiteral("CERTSTRING=Podpis#11"), out[2]}));
}

TEST_F(CertRequests, StornoWritesCanceled)
{
    serveWith();
    const QString window = ask("TITLE=Podpis EET\r\nCERTSTRING=Podpis#11\r\n");
    ASSERT_FALSE(window.isEmpty()) << "the chooser shows";
    ASSERT_TRUE(xdo::click(window, Storno));
    ASSERT_TRUE(t_.waitGone(QStringLiteral("CERT.PAR")));
    EXPECT_EQ(bytesOf(result()), QByteArray("RESULT=CANCELED\r\n"));
    EXPECT_EQ(t_.lines(QStringLiteral("msgbox")), QStringList());
}

// The expired certificate was made with certutil -w -24 -v 12. Every box is answered "Ne".
TEST_F(CertRequests, AnExpiredCertificateIsTakenWhenTheUserWantsNoOther)
{
    serveWith({QStringLiteral("TESSVAR_MSGBOX_ANSWER=7")});
    const QString window = ask("TITLE=Podpis EET\r\nCERTSTRING=Prosly#13\r\nONLYFORSIGN=ANO\r\n");
    ASSERT_FALSE(window.isEmpty()) << "the chooser shows";
    EXPECT_EQ(t_.lines(QStringLiteral("msgbox")),
              QStringList{QStringLiteral("\t48\tCertifikát Prosly#13 je prošlý!\\n")});
    ASSERT_TRUE(xdo::click(window, OK));
    ASSERT_TRUE(t_.waitGone(QStringLiteral("CERT.PAR")));
    const QStringList out = resultLines();
    ASSERT_GE(out.size(), 2) << out.join(u'\n').toStdString();
    EXPECT_EQ(out[0], QStringLiteral("RESULT=OK"));
    EXPECT_EQ(out[1], QStringLiteral("CERTSTRING=Prosly#13"));
    const QStringList boxes = t_.lines(QStringLiteral("msgbox"));
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_TRUE(boxes[1].startsWith(QStringLiteral("Podpis EET\t36\tCertifikát\\nProsly  platný ")))
        << boxes[1].toStdString();
    EXPECT_TRUE(boxes[1].endsWith(QStringLiteral("\\nje prošlý!\\n\\nChcete vybrat jiný certifikát?")));
}
