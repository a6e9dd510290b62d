// CERT and CERTINFO through the built program: the chooser is a real window on a private X server,
// answered with the real pointer and keyboard (xdotool), its message boxes through the hook, over
// an NSS database made by certutil and pk12util that TESSVAR_NSSDB names.
#include "../czechnames.h"
#include "certchooser.h"
#include "commands/commandhost.h"
#include "platform/codepage.h"

namespace {

// Centres of the chooser's parts in its client area.
const QPoint CertificateList(266, 91);
const QPoint OK(351, 273);
const QPoint Storno(442, 273);

// The personal store of the Czech names, each issued by a CA of its own ("CA 40" and so on), so
// that the chooser's issuer filter lists it alone.
QString makeCzechDatabase(const TestDir &dir)
{
    CertFactory f(dir.file(QStringLiteral("certs")));
    NssDatabase db(dir.file(QStringLiteral("nssdb")), QString());
    for (const CzechName &n : kCzechNames) {
        const QString serial = QString::fromLatin1(n.serial);
        CertFields ca =
            certchooser::issued(QStringLiteral("/CN=CA ") + serial, QStringLiteral("10") + serial, QString());
        ca.extensions = {QStringLiteral("basicConstraints=critical,CA:TRUE"),
                         QStringLiteral("keyUsage=keyCertSign")};
        f.make(QStringLiteral("ca") + serial, ca);
        f.make(serial, certchooser::issued(QStringLiteral("/CN=") + QString::fromUtf8(n.commonName), serial,
                                           QStringLiteral("ca") + serial));
        db.importPfx(f.pfx(serial, QStringLiteral("x")), QStringLiteral("x"));
    }
    return db.folder();
}

template <QString (*MakeDatabase)(const TestDir &)> class CertRequestsIn : public X11CommandHost
{
protected:
    static void SetUpTestSuite()
    {
        dir_ = new TestDir;
        database_ = MakeDatabase(*dir_);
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

using CertRequests = CertRequestsIn<certchooser::makeDatabase>;
using CzechCertRequests = CertRequestsIn<makeCzechDatabase>;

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

// Zavex stores the CERTSTRING line that CERT wrote and hands it back to CERTINFO as it stands.
TEST_F(CzechCertRequests, TheWrittenIdStringOfACzechNameFindsItsCertificate)
{
    serveWith();
    for (const CzechName &n : kCzechNames) {
        SCOPED_TRACE(n.commonName);
        const QString window =
            ask(QByteArray("TITLE=Podpis EET\r\nONLYMYSTORE=ANO\r\nISSUER=CA ") + n.serial + "\r\n");
        ASSERT_FALSE(window.isEmpty()) << "the chooser shows";
        ASSERT_TRUE(xdo::click(window, CertificateList));
        ASSERT_TRUE(xdo::keys({QStringLiteral("Down"), QStringLiteral("Return")}));
        ASSERT_TRUE(xdo::click(window, OK));
        ASSERT_TRUE(t_.waitGone(QStringLiteral("CERT.PAR")));
        const QList<QByteArray> out = bytesOf(result()).split('\n');
        ASSERT_GE(out.size(), 3) << bytesOf(result()).toStdString();
        EXPECT_EQ(out[1], QByteArray("CERTSTRING=") + n.written + "\r");
        const QString detail =
            QStringLiteral("CERTINFO=Název: ") +
            platform::codepage::toUnicode(
                platform::codepage::fromUnicode(QString::fromUtf8(n.commonName), 1250), 1250) +
            QStringLiteral("#CRLF#SN: ") + QString::fromLatin1(n.serial) + QStringLiteral("#CRLF#");
        EXPECT_TRUE(resultLines().value(2).startsWith(detail)) << resultLines().value(2).toStdString();

        run(QStringLiteral("INFO.PAR"),
            "COMMAND=CERTINFO\r\nRESULT=" + result().toUtf8() + "\r\n" + out[1] + "\n");
        const QStringList info = resultLines();
        ASSERT_EQ(info.size(), 2) << info.join(u'\n').toStdString();
        EXPECT_TRUE(info[1].startsWith(detail)) << info[1].toStdString();
    }
    EXPECT_EQ(t_.lines(QStringLiteral("msgbox")), QStringList());
    EXPECT_EQ(t_.lines(QStringLiteral("errors")), QStringList());
}
