// The demo work folder as scripts/demo/prepare.sh makes it, served by the built program with real
// DOSBox on a private X server: the line DOSBox prints says how to drop a request, doing what it
// says from the DOS side is served, and the window takes the size that the configuration sets.
#include "DosBoxTesting.h"
#include "support/TessvarProcess.h"

#include <QRegularExpression>

namespace {

namespace windows = platform::windows;

class Demo : public DosBoxX11Test
{
protected:
    TessvarProcess t_;
};

TEST_F(Demo, DosBoxSaysHowToDropARequestAndDoingSoIsServed)
{
    const QString prepare = QStringLiteral(TESSVAR_TEST_DATA "/../../scripts/demo/prepare.sh");
    ASSERT_EQ(QProcess::execute(QStringLiteral("bash"), {prepare, t_.work()}), 0);
    const QString cfg = t_.work() + QStringLiteral("/DOSBOX/dosbox.cfg");
    QFile file(cfg);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    const QString config = QString::fromUtf8(file.readAll());
    // The line that DOSBox prints names the command that drops a request.
    const QRegularExpressionMatch hint =
        QRegularExpression(QStringLiteral(R"(^@echo .*(COPY C:\\\S+\.PAR C:\\TESSVAR)\s)"),
                           QRegularExpression::MultilineOption)
            .match(config);
    ASSERT_TRUE(hint.hasMatch()) << config.toStdString();
    // The DOS side does what the line says and ends when the test is done.
    file.write("\n" + hint.captured(1).toUtf8() +
               "\n:wait\nrescan\nif not exist C:\\END.TXT goto wait\nexit\n");
    file.close();

    QProcess *tessvar = t_.start(
        {QStringLiteral("-P") + t_.work(), QStringLiteral("-Sdosbox -conf \"") + cfg + QLatin1Char('"')},
        {QStringLiteral("QT_QPA_PLATFORM=xcb"), QStringLiteral("SDL_AUDIODRIVER=dummy")});
    windows::WindowId w = 0;
    ASSERT_TRUE(TessvarProcess::waitFor([&] { return (w = FindDosBoxWindow()) != 0; }, 60000));
    const QString answer = t_.work() + QStringLiteral("/DISKY.TXT");
    ASSERT_TRUE(TessvarProcess::waitFor([&] { return QFileInfo(answer).size() > 0; }, 60000))
        << "the request dropped from DOS was not served";
    QFile list(answer);
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    EXPECT_TRUE(list.readAll().startsWith("C:\\\x07")) << "the demo folder is C:";
    // The request goes after its answer is written: wait for that, not for a moment.
    EXPECT_TRUE(TessvarProcess::waitFor([&] { return QDir(t_.requests()).entryList(QDir::Files).isEmpty(); }))
        << "the served request was not deleted";

    // windowresolution 1024x768 holds DOSBox's 640 by 400 screen scaled to 1024 by 640 (DOSBox
    // makes a window of its own size first, and then the scaled one in its place).
    QRect frame;
    EXPECT_TRUE(TessvarProcess::waitFor(
        [&] {
            frame = windows::frameGeometry(FindDosBoxWindow());
            return frame.width() >= 1024 && frame.height() >= 640;
        },
        60000))
        << frame.width() << "x" << frame.height();

    QFile end(t_.work() + QStringLiteral("/END.TXT"));
    ASSERT_TRUE(end.open(QIODevice::WriteOnly));
    end.close();
    ASSERT_TRUE(tessvar->waitForFinished(60000)) << "the program did not end with DOSBox";
    EXPECT_EQ(t_.lines(QStringLiteral("msgbox")), QStringList());
    EXPECT_EQ(t_.lines(QStringLiteral("errors")), QStringList());
}

} // namespace
