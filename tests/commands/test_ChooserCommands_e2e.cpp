// GETDIR, GETFILE and SENDMAIL through the built program. The choosers show on a private X server,
// where xdotool answers them as a user would; the work folder's dosbox.cfg mounts the test's
// folder as C:, so names come back as Zavex inside DOSBox reads them. The mail goes through the
// real xdg-email to a mail handler of the test's own.
#include "commandhost.h"
#include "mailhandler.h"
#include "support/x11session.h"

#include <QStandardPaths>

namespace {

class Choosers : public X11CommandHost
{
protected:
    void SetUp() override
    {
        X11CommandHost::SetUp();
        if (HasFatalFailure())
            return;
        writeFile(t_.work() + QStringLiteral("/c/Dlouhy nazev/soubor dlouhe jmeno.txt"), "s");
        writeFile(t_.work() + QStringLiteral("/DOSBOX/dosbox.cfg"),
                  "[autoexec]\nmount c \"" + t_.work().toUtf8() + "/c\"\nc:\n");
        serve({QStringLiteral("QT_QPA_PLATFORM=xcb"), QStringLiteral("QT_QPA_PLATFORMTHEME=generic")});
    }

    [[nodiscard]] QString c(const char *name) const
    {
        return t_.work() + QStringLiteral("/c/") + QString::fromUtf8(name);
    }

    // Drops the request, waits for the chooser titled Title and answers it as a user would: Text
    // typed over the name box's content (when not empty), then the keys (xdotool key names). A
    // window that has only just come up may not take keys yet; the answer is then given again,
    // until the request is done (bounded).
    void answer(const QString &Request, const QByteArray &Bytes, const QString &Title, const QString &Text,
                const QStringList &Keys)
    {
        t_.put(Request, Bytes);
        const QString window = xdo::findWindow(QLatin1Char('^') + Title + QLatin1Char('$'));
        ASSERT_FALSE(window.isEmpty()) << "the chooser shows: " << Title.toStdString();
        for (int attempt = 0; attempt < 15; ++attempt) {
            if (QProcess::execute(QStringLiteral("xdotool"),
                                  {QStringLiteral("windowactivate"), QStringLiteral("--sync"), window}) != 0)
                break; // the window is gone
            // Keys through the keyboard of the X server (XTEST) to the active window: in the same
            // call as windowactivate, xdotool would send them as events of its own, which Qt
            // ignores; "type" takes every argument after it as text, so the keys get a call too.
            if (!Text.isEmpty())
                (void)QProcess::execute(
                    QStringLiteral("xdotool"),
                    {QStringLiteral("key"), QStringLiteral("ctrl+a"), QStringLiteral("type"), Text});
            (void)QProcess::execute(QStringLiteral("xdotool"), QStringList{QStringLiteral("key")} + Keys);
            if (TessvarProcess::waitFor([&] { return !QFileInfo::exists(t_.request(Request)); }, 2000))
                return;
        }
        ASSERT_TRUE(t_.waitGone(Request)) << Request.toStdString();
    }

    // The names that DOSBox itself shows (DIR /B) in a folder of C:, for the same mount.
    [[nodiscard]] QStringList dosBoxNames(const QByteArray &folder) const
    {
        if (QStandardPaths::findExecutable(QStringLiteral("dosbox")).isEmpty())
            return {QStringLiteral("(no DOSBox)")};
        TestDir dir;
        const QString cfg = dir.write(
            QStringLiteral("dosbox.cfg"),
            "[sdl]\nfullscreen=false\noutput=surface\n[mixer]\nnosound=true\n[autoexec]\nmount c \"" +
                t_.work().toUtf8() + "/c\"\nmount d \"" + dir.path().toUtf8() + "\"\nc:\ndir /b " + folder +
                " > D:\\NAMES.TXT\nexit\n");
        QProcess dosBox;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("dummy"));
        dosBox.setProcessEnvironment(env);
        dosBox.start(QStringLiteral("dosbox"), {QStringLiteral("-conf"), cfg});
        if (!dosBox.waitForFinished(60000))
            dosBox.kill();
        dosBox.waitForFinished();
        QFile names(dir.file(QStringLiteral("NAMES.TXT")));
        if (!names.open(QIODevice::ReadOnly))
            return {QStringLiteral("(no listing)")};
        return QString::fromLatin1(names.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    }
};

TEST_F(Choosers, GetDirConfirmedWritesTheShortFormAndCancelledWritesNothing)
{
    answer(QStringLiteral("DIR.PAR"), "COMMAND=GETDIR\r\nDIR=C:\\DLOUHY~1\r\nRESULT=C:\\VYSL.TXT\r\n",
           QStringLiteral("Vyberte složku"), QString(), {QStringLiteral("Return")});
    EXPECT_EQ(bytesOf(c("VYSL.TXT")), QByteArray("C:\\DLOUHY~1\\\r\n"));

    writeFile(c("VYSL.TXT"), "stary\r\n");
    answer(QStringLiteral("DIR2.PAR"),
           "COMMAND=GETDIR\r\nC:\\DLOUHY~1\r\nC:\\VYSL.TXT\r\nSlo\x9E"
           "ka pro export\r\n",
           QStringLiteral("Složka pro export"), QString(), {QStringLiteral("Escape")});
    EXPECT_EQ(bytesOf(c("VYSL.TXT")), QByteArray("stary\r\n"));
    EXPECT_EQ(t_.lines(QStringLiteral("errors")), QStringList());
}

TEST_F(Choosers, GetFileSavesUnderANewNameInItsLongFormOrTheChosenFileInItsShortForm)
{
    answer(QStringLiteral("SAVE.PAR"),
           "COMMAND=GETFILE\r\nFILE=C:\\DLOUHY~1\\\r\nRESULT=C:\\VYSL.TXT\r\nFILESAVE=1\r\nEXT=TXT\r\n"
           "TITLE=Ulo\x9Eit jako\r\n",
           QStringLiteral("Uložit jako"), QStringLiteral("novy soubor"), {QStringLiteral("Return")});
    EXPECT_EQ(bytesOf(c("VYSL.TXT")), QByteArray("C:\\Dlouhy nazev\\novy soubor.TXT\r\n"));

    answer(
        QStringLiteral("OPEN.PAR"),
        "COMMAND=GETFILE\r\nFILE=C:\\DLOUHY~1\\SOUBOR~1.TXT\r\nRESULT=C:\\VYSL.TXT\r\nFILEMUSTEXISTS=1\r\n",
        QStringLiteral("Vyberte soubor"), QString(), {QStringLiteral("Return")});
    EXPECT_EQ(bytesOf(c("VYSL.TXT")), QByteArray("C:\\DLOUHY~1\\SOUBOR~1.TXT\r\n"));
    EXPECT_EQ(t_.lines(QStringLiteral("errors")), QStringList());

    // The same names as DOSBox shows them to Zavex.
    EXPECT_TRUE(dosBoxNames("C:\\").contains(QStringLiteral("DLOUHY~1")));
    EXPECT_TRUE(dosBoxNames("C:\\DLOUHY~1").contains(QStringLiteral("SOUBOR~1.TXT")));
}

class SendMailRequest : public CommandHost
{
};

TEST_F(SendMailRequest, TheMailClientGetsTheRecipientsTextsAndExistingAttachments)
{
    const TestMailHandler handler;
    writeFile(t_.work() + QStringLiteral("/c/Faktura cislo 5.pdf"), "%PDF");
    writeFile(t_.work() + QStringLiteral("/DOSBOX/dosbox.cfg"),
              "[autoexec]\nmount c \"" + t_.work().toUtf8() + "/c\"\n");
    QFile::remove(t_.bin() + QStringLiteral("/xdg-open")); // the real one finds the handler
    serve({QStringLiteral("XDG_DATA_HOME=") + handler.dataHome(),
           QStringLiteral("XDG_CONFIG_HOME=") + handler.configHome(),
           QStringLiteral("DISPLAY=") + (qEnvironmentVariableIsEmpty("DISPLAY")
                                             ? QStringLiteral(":99")
                                             : qEnvironmentVariable("DISPLAY")),
           QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("DESKTOP_SESSION"), QStringLiteral("MAILER"),
           QStringLiteral("KDE_FULL_SESSION"), QStringLiteral("GNOME_DESKTOP_SESSION_ID")});
    run(QStringLiteral("MAIL.PAR"),
        "COMMAND=SENDMAIL\r\nRECIPIENT=ucetni@firma.cz;;reditel@firma.cz;\r\n"
        "SUBJECT=Faktura \xE8. 5\r\nBODY=Dobr\xFD den,*CRLF*faktura v p\xF8\xEDloze.\r\n"
        "ATTACHMENT=C:\\FAKTUR~1.PDF,C:\\NENI.PDF,\r\n");
    const QList<Mail> mails = handler.mails();
    ASSERT_EQ(mails.size(), 1) << "the mail handler ran once";
    EXPECT_EQ(mails[0].to,
              (QStringList{QStringLiteral("ucetni@firma.cz"), QStringLiteral("reditel@firma.cz")}));
    EXPECT_EQ(mails[0].subject, QStringLiteral("Faktura č. 5"));
    EXPECT_EQ(mails[0].body, QStringLiteral("Dobrý den,\r\nfaktura v příloze."));
    EXPECT_EQ(mails[0].attachments, QStringList{t_.work() + QStringLiteral("/c/Faktura cislo 5.pdf")});
    EXPECT_EQ(
        t_.lines(QStringLiteral("msgbox")),
        QStringList{QStringLiteral("TESSVAR\t16\tSoubor [C:\\NENI.PDF] pro přílohu mailu neexistuje.")});
    EXPECT_EQ(t_.lines(QStringLiteral("errors")), QStringList());
}

// A desktop without any mail client: xdg-email finds no method, and the error list says so.
TEST_F(SendMailRequest, WithoutAMailClientTheErrorListSaysWhy)
{
    const TestDir nothing;
    QFile::remove(t_.bin() + QStringLiteral("/xdg-open")); // the real one, which finds nothing either
    serve({QStringLiteral("XDG_DATA_HOME=") + nothing.path(),
           QStringLiteral("XDG_CONFIG_HOME=") + nothing.path(),
           QStringLiteral("XDG_DATA_DIRS=") + nothing.path(),
           QStringLiteral("BROWSER=tessvar-no-such-browser"), QStringLiteral("XDG_CURRENT_DESKTOP"),
           QStringLiteral("DESKTOP_SESSION"), QStringLiteral("MAILER"), QStringLiteral("KDE_FULL_SESSION"),
           QStringLiteral("GNOME_DESKTOP_SESSION_ID")});
    run(QStringLiteral("MAIL.PAR"), "COMMAND=SENDMAIL\r\nRECIPIENT=ucetni@firma.cz\r\nSUBJECT=Faktura\r\n");
    const QString why =
        QStringLiteral("Mail nelze předat poštovnímu programu - xdg-email: no method available: a "
                       "required tool (a mail client) could not be found (exit code 3)");
    EXPECT_EQ(t_.lines(QStringLiteral("errors")),
              QStringList{QStringLiteral("Chyba ve funkci SENDMAIL ") + why + u'\t' + why});
    EXPECT_EQ(t_.lines(QStringLiteral("msgbox")), QStringList());
}

} // namespace
