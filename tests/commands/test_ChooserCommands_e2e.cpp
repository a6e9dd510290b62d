// GETDIR, GETFILE and SENDMAIL through the built program. The choosers show on a private X server,
// where xdotool answers them as a user would; the work folder's dosbox.cfg mounts the test's
// folder as C:, so names come back as Zavex inside DOSBox reads them. The mail goes through the
// real xdg-email to a mail handler of the test's own.
#include "commandhost.h"
#include "mailhandler.h"
#include "platform/codepage.h"
#include "support/x11session.h"

#include <algorithm>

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

    // Runs the batch file's lines (bytes as Zavex would hand them to DOS) in DOSBox with the same
    // C: and C: as its current drive; returns what they wrote to the files of D: (by name), where
    // "1.TXT" is the output of a line ending in "> D:\1.TXT".
    [[nodiscard]] QMap<QString, QByteArray> inDosBox(const QList<QByteArray> &lines) const
    {
        if (QStandardPaths::findExecutable(QStringLiteral("dosbox")).isEmpty())
            return {{QStringLiteral("(no DOSBox)"), QByteArray()}};
        TestDir dir;
        (void)dir.write(QStringLiteral("T.BAT"), "@echo off\r\n" + lines.join("\r\n") + "\r\n");
        const QString cfg = dir.write(
            QStringLiteral("dosbox.cfg"),
            "[sdl]\nfullscreen=false\noutput=surface\n[mixer]\nnosound=true\n[autoexec]\nmount c \"" +
                t_.work().toUtf8() + "/c\"\nmount d \"" + dir.path().toUtf8() +
                "\"\nc:\ncall D:\\T.BAT\nexit\n");
        QProcess dosBox;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("dummy"));
        dosBox.setProcessEnvironment(env);
        dosBox.start(QStringLiteral("dosbox"), {QStringLiteral("-conf"), cfg});
        if (!dosBox.waitForFinished(60000))
            dosBox.kill();
        dosBox.waitForFinished();
        QMap<QString, QByteArray> out;
        for (const QString &name : QDir(dir.path()).entryList({QStringLiteral("*.TXT")}, QDir::Files))
            out.insert(name, dir.read(name));
        return out;
    }

    // The names that DOSBox itself shows (DIR /B) in a folder of C:, for the same mount.
    [[nodiscard]] QList<QByteArray> dosBoxNames(const QByteArray &folder) const
    {
        const QMap<QString, QByteArray> out = inDosBox({"dir /b " + folder + " > D:\\NAMES.TXT"});
        if (!out.contains(QStringLiteral("NAMES.TXT")))
            return {"(no listing)"};
        return linesOf(out.value(QStringLiteral("NAMES.TXT")));
    }

    [[nodiscard]] static QList<QByteArray> linesOf(const QByteArray &text)
    {
        QList<QByteArray> lines = text.split('\n');
        for (QByteArray &line : lines)
            line = line.trimmed();
        return lines;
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
    EXPECT_TRUE(dosBoxNames("C:\\").contains("DLOUHY~1"));
    EXPECT_TRUE(dosBoxNames("C:\\DLOUHY~1").contains("SOUBOR~1.TXT"));
}

TEST_F(Choosers, CzechNamesComeBackAsDosBoxNamesThemAndADosProgramOpensThoseItCanReach)
{
    writeFile(c("Účetnictví 2026/Faktury přijaté/doklad.txt"), "doklad\r\n");
    writeFile(c("Přehled daní.txt"), "prehled\r\n");
    writeFile(c("Zálohy/zaloha.txt"), "zaloha\r\n");
    writeFile(c("Řízení.txt"), "rizeni\r\n");
    writeFile(c("Faktury přijaté/prijata.txt"), "prijata\r\n");
    writeFile(c("Faktury vydané/vydana.txt"), "vydana\r\n");
    struct Case
    {
        const char *path; // as Zavex asks for it (UTF-8 here, code page 1250 in the request)
        bool folder;
        const char *inside;  // a file DIR shows in the folder, or the text TYPE shows of the file
        QByteArray expected; // the returned name, where it does not depend on the directory order
    };
    const Case cases[] = {
        {"C:\\Účetnictví 2026\\Faktury přijaté", true, "DOKLAD.TXT",
         "C:\\\xC3\x9A\xC4\x8D"
         "ET~1\\FAKTUR~1\\"},
        {"C:\\Přehled daní.txt", false, "prehled",
         "C:\\P\xC5\x99"
         "EHL~1.TXT"},
        {"C:\\Zálohy", true, "ZALOHA.TXT",
         "C:\\Z\xC3\xA1"
         "LOHY\\"},
        // 0x98 of "Ř": a byte that code page 1250 leaves undefined goes to the result as it is
        {"C:\\Řízení.txt", false, "rizeni",
         "C:\\\xC5\x98\xC3\xAD"
         "ZE~1.TXT"},
        {"C:\\Faktury přijaté", true, "PRIJATA.TXT", {}},
        {"C:\\Faktury vydané", true, "VYDANA.TXT", {}},
        {"C:\\Faktury vydané\\vydana.txt", false, "vydana", {}},
        {"C:\\Dlouhy nazev\\soubor dlouhe jmeno.txt", false, "s", "C:\\DLOUHY~1\\SOUBOR~1.TXT"},
    };
    int asked = 0;
    // The chooser asked for Path (bytes in code page 1250), confirmed as it opens: the result's line.
    const auto choose = [&](const QByteArray &path, bool folder) {
        const QString request = QStringLiteral("N%1.PAR").arg(asked);
        const QByteArray result = "C:\\R" + QByteArray::number(asked++) + ".TXT";
        if (folder)
            answer(request, "COMMAND=GETDIR\r\nDIR=" + path + "\r\nRESULT=" + result + "\r\n",
                   QStringLiteral("Vyberte složku"), QString(), {QStringLiteral("Return")});
        else
            answer(request,
                   "COMMAND=GETFILE\r\nFILE=" + path + "\r\nRESULT=" + result + "\r\nFILEMUSTEXISTS=1\r\n",
                   QStringLiteral("Vyberte soubor"), QString(), {QStringLiteral("Return")});
        QByteArray name = bytesOf(c(result.mid(3).constData()));
        EXPECT_TRUE(name.endsWith("\r\n")) << path.toHex(' ').toStdString();
        name.chop(2);
        return name;
    };
    QList<QByteArray> returned;
    for (const Case &k : cases) {
        const QByteArray name =
            choose(platform::codepage::fromUnicode(QString::fromUtf8(k.path), 1250), k.folder);
        if (!k.expected.isEmpty()) {
            EXPECT_EQ(name.toHex(' ').toStdString(), k.expected.toHex(' ').toStdString()) << k.path;
            // Zavex may hand the name back as it got it: it leads to the same folder or file.
            EXPECT_EQ(choose(name, k.folder).toHex(' ').toStdString(), name.toHex(' ').toStdString())
                << k.path;
        }
        returned.append(name);
    }
    EXPECT_EQ(t_.lines(QStringLiteral("errors")), QStringList());

    // A batch file opens each returned name as DOS gets it: DIR and CD of a folder, TYPE of a file.
    QList<QByteArray> batch{"dir /b C:\\ > D:\\ROOT.TXT"};
    for (qsizetype i = 0; i < returned.size(); ++i) {
        const QByteArray n = QByteArray::number(i);
        QByteArray name = returned[i];
        if (cases[i].folder) {
            name.chop(1); // the folder's trailing backslash
            batch << "dir /b " + name + " > D:\\DIR" + n + ".TXT"
                  << "cd " + name << "cd > D:\\CD" + n + ".TXT"
                  << "cd \\";
        } else {
            batch << "type " + name + " > D:\\TYPE" + n + ".TXT";
        }
    }
    const QMap<QString, QByteArray> seen = inDosBox(batch);
    const QList<QByteArray> root = linesOf(seen.value(QStringLiteral("ROOT.TXT")));
    ASSERT_GT(root.size(), 3) << "DOSBox lists C:\\";
    for (qsizetype i = 0; i < returned.size(); ++i) {
        const Case &k = cases[i];
        const QByteArray &name = returned[i];
        // The first folder or the file below C: is one of the names DOSBox shows there.
        const QByteArray first = name.mid(3).split('\\').first();
        EXPECT_TRUE(root.contains(first)) << k.path << ": " << first.toHex(' ').toStdString();
        // DOSBox reaches a name only when all of it is ASCII: it takes no byte of a Czech letter in a path.
        const bool reachable = std::all_of(name.cbegin(), name.cend(),
                                           [](char ch) { return static_cast<unsigned char>(ch) < 0x80; });
        const QString n = QString::number(i);
        if (k.folder) {
            EXPECT_EQ(seen.value(QStringLiteral("DIR") + n + QStringLiteral(".TXT")).contains(k.inside),
                      reachable)
                << k.path;
            EXPECT_EQ(seen.value(QStringLiteral("CD") + n + QStringLiteral(".TXT")).trimmed() ==
                          name.chopped(1),
                      reachable)
                << k.path;
        } else {
            EXPECT_EQ(seen.value(QStringLiteral("TYPE") + n + QStringLiteral(".TXT")).trimmed() == k.inside,
                      reachable)
                << k.path;
        }
    }
    // The two folders that DOSBox numbers lead each to its own content (checked above), apart.
    EXPECT_NE(returned[4], returned[5]);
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
