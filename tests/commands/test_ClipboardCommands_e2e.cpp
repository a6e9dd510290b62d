// The clipboard commands through the built program on a private X server, against the X
// clipboard as xclip reads and writes it.
#include "commandhost.h"
#include "support/skip.h"
#include "support/specialfiles.h"
#include "support/x11session.h"

#include <QStandardPaths>

#include <csignal>

namespace {

class Clipboard : public CommandHost
{
protected:
    void SetUp() override
    {
        if (!X11Session::available() || QStandardPaths::findExecutable(QStringLiteral("xclip")).isEmpty())
            TESSVAR_SKIP_FOR_MISSING("Xvfb, openbox or xclip is not installed");
        ASSERT_TRUE(session_.start()) << session_.error().toStdString();
        serve({QStringLiteral("QT_QPA_PLATFORM=xcb")});
    }
    void TearDown() override
    {
        stopOwner();
        CommandHost::TearDown();
        EXPECT_EQ(t_.lines(QStringLiteral("msgbox")), QStringList());
        EXPECT_EQ(t_.lines(QStringLiteral("errors")), QStringList());
        session_.stop();
    }

    // The clipboard's text as another program reads it; '(none)' when nobody offers text.
    static QByteArray clipboardText()
    {
        QProcess xclip;
        xclip.start(QStringLiteral("xclip"),
                    {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard")});
        if (!xclip.waitForFinished(10000) || xclip.exitCode() != 0)
            return "(none)";
        return xclip.readAllStandardOutput();
    }
    // Another program takes the clipboard with Text and keeps offering it.
    void offer(const QByteArray &text)
    {
        stopOwner();
        owner_ = std::make_unique<QProcess>();
        owner_->start(QStringLiteral("xclip"), {QStringLiteral("-i"), QStringLiteral("-quiet"),
                                                QStringLiteral("-selection"), QStringLiteral("clipboard")});
        ASSERT_TRUE(owner_->waitForStarted());
        owner_->write(text);
        owner_->waitForBytesWritten();
        owner_->closeWriteChannel();
        ASSERT_TRUE(TessvarProcess::waitFor([&] { return clipboardText() == text; }));
    }
    void stopOwner()
    {
        if (owner_) {
            owner_->kill();
            owner_->waitForFinished();
            owner_.reset();
        }
    }

    X11Session session_;
    std::unique_ptr<QProcess> owner_;
};

TEST_F(Clipboard, FromClipboardWritesTheTextAsLinesInTheAnsiCodePage)
{
    const QString out = req(QStringLiteral("SCHRANKA.TXT"));
    run(QStringLiteral("0.PAR"), "COMMAND=FROMCLIPBOARD\r\nFILE=" + out.toUtf8() + "\r\n");
    EXPECT_EQ(bytesOf(out), QByteArray()) << "an empty clipboard gives an empty file";

    const struct
    {
        QByteArray text;
        QByteArray file;
    } cases[] = {
        {"a", "a\r\n"},
        {"x\ny\r\nz\r", "x\r\ny\r\nz\r\n"},
        {"\xC3\x9A\xC4\x8D"
         "et\n\nsou\xC4\x8D"
         "et",
         "\xDA\xE8"
         "et\r\n\r\nsou\xE8"
         "et\r\n"},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        offer(c.text);
        run(QStringLiteral("%1.PAR").arg(++n), "COMMAND=FROMCLIPBOARD\r\nFILE=" + out.toUtf8() + "\r\n");
        EXPECT_EQ(bytesOf(out), c.file);
    }
}

TEST_F(Clipboard, ToClipboardPutsTheFilesLinesThereAndDeletesTheFile)
{
    const struct
    {
        QByteArray file;
        QByteArray text;
    } cases[] = {
        {"P\xF8\xEDli\x9A\r\n\x9Elu\x9Dou\xE8k\xFD",
         "P\xC5\x99\xC3\xADli\xC5\xA1\r\n\xC5\xBElu\xC5\xA5ou\xC4\x8Dk\xC3\xBD\r\n"},
        {"\xEF\xBB\xBF"
         "a\nb\n",
         "a\r\nb\r\n"},
    };
    const QString in = req(QStringLiteral("DO_SCHRANKY.TXT"));
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        offer("old");
        writeFile(in, c.file);
        run(QStringLiteral("%1.PAR").arg(++n), "COMMAND=TOCLIPBOARD\r\nFILE=" + in.toUtf8() + "\r\n");
        EXPECT_EQ(clipboardText(), c.text);
        EXPECT_FALSE(QFileInfo::exists(in));
    }
}

// FILE naming a FIFO, a socket or a device node (one of the test's own, as the system's
// /dev/zero): nothing is read from it, the clipboard keeps its text, and it is not deleted.
TEST_F(Clipboard, ToClipboardNeitherReadsNorDeletesAFifoASocketOrADevice)
{
    const std::vector<specialfiles::Special> specials =
        specialfiles::makeAll(t_.work(), QStringLiteral("ZDROJ"));
    ASSERT_GE(specials.size(), 2u) << "a FIFO and a socket at least";
    offer("old");
    int n = 0;
    for (const specialfiles::Special &special : specials) {
        SCOPED_TRACE(special.kind.toStdString());
        run(QStringLiteral("%1.PAR").arg(++n),
            "COMMAND=TOCLIPBOARD\r\nFILE=" + special.path.toUtf8() + "\r\n");
        EXPECT_EQ(specialfiles::kindOf(special.path), special.kind);
        EXPECT_EQ(clipboardText(), "old");
    }
    // A link to one is the request's own: the link goes, what it points to stays.
    const QString link = req(QStringLiteral("ODKAZ.TXT"));
    ASSERT_EQ(
        ::symlink(QFile::encodeName(specials.front().path).constData(), QFile::encodeName(link).constData()),
        0);
    run(QStringLiteral("link.PAR"), "COMMAND=TOCLIPBOARD\r\nFILE=" + link.toUtf8() + "\r\n");
    EXPECT_EQ(specialfiles::kindOf(link), QStringLiteral("missing"));
    EXPECT_EQ(specialfiles::kindOf(specials.front().path), specials.front().kind);
}

// While the program was not running, another program took the clipboard and the request
// arrived: the last time stamp the program saw is older than the new owner's, which X refuses
// for a new owner. The text must still reach the clipboard.
TEST_F(Clipboard, ToClipboardTakesTheClipboardFromAProgramThatTookItMeanwhile)
{
    const QString in = req(QStringLiteral("DO_SCHRANKY.TXT"));
    for (int n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        offer("old");
        ASSERT_EQ(::kill(static_cast<pid_t>(program_->processId()), SIGSTOP), 0);
        offer("newer");
        writeFile(in, "text " + QByteArray::number(n));
        t_.put(QStringLiteral("%1.PAR").arg(n), "COMMAND=TOCLIPBOARD\r\nFILE=" + in.toUtf8() + "\r\n");
        ASSERT_EQ(::kill(static_cast<pid_t>(program_->processId()), SIGCONT), 0);
        ASSERT_TRUE(t_.waitGone(QStringLiteral("%1.PAR").arg(n)));
        EXPECT_EQ(clipboardText(), "text " + QByteArray::number(n) + "\r\n");
    }
}

} // namespace
