// End to end: an exception escaping an event handler of a program built on the application
// object is reported and logged beside the executable, and the program goes on.
#include "platform/codepage.h"
#include "support/testdir.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

class ProbeRun : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A copy of its own, so that the log beside it belongs to this test.
        ASSERT_TRUE(QFile::copy(QStringLiteral(REPORT_PROBE), dir_.file(QStringLiteral("probe"))));
        QFile::setPermissions(dir_.file(QStringLiteral("probe")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    void run(const QString &mode)
    {
        QProcess probe;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("TESSVAR_ANSI_CODEPAGE"), QStringLiteral("1250"));
        env.insert(QStringLiteral("TESSVAR_MSGBOX_LOG"), dir_.file(QStringLiteral("boxes.txt")));
        if (mode != QLatin1String("nested"))
            env.insert(QStringLiteral("TESSVAR_REPORT_AUTOCLOSE"), QStringLiteral("1"));
        probe.setProcessEnvironment(env);
        probe.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        probe.start(dir_.file(QStringLiteral("probe")), {mode});
        ASSERT_TRUE(probe.waitForFinished(60000));
        EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(probe.exitCode(), 0);
    }
    [[nodiscard]] QStringList logLines() const
    {
        const QString text = platform::codepage::toUnicode(dir_.read(QStringLiteral("probe_Err.log")), 1250);
        EXPECT_TRUE(text.endsWith(QStringLiteral("\r\n")));
        EXPECT_FALSE(text.contains(QRegularExpression(QStringLiteral("[^\r]\n"))));
        return text.split(QStringLiteral("\r\n"));
    }

    TestDir dir_;
};

const QString Rule(100, QLatin1Char('='));
const QString Separator(100, QLatin1Char('-'));

TEST_F(ProbeRun, EscapedExceptionIsLoggedAsAStampedBlockWithOurStack)
{
    run(QStringLiteral("own"));
    run(QStringLiteral("own"));
    const QStringList lines = logLines();
    ASSERT_GT(lines.size(), 12);
    EXPECT_EQ(lines[0], Rule);
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^= \\S.{94}[^ ] =$|^= \\S.* +=$")).match(lines[1]).hasMatch());
    EXPECT_EQ(lines[1].size(), 100);
    EXPECT_EQ(lines[2], Rule);
    EXPECT_EQ(lines[3], QStringLiteral("Soubor C:\\ZAVEX\\DATA\\FAKTURY.DBF nelze otevřít."));
    EXPECT_EQ(lines[4], QString());
    EXPECT_EQ(lines[5], QStringLiteral("Exception class: EInOutError"));
    EXPECT_TRUE(lines[6].startsWith(QStringLiteral("Exception address: ")));
    EXPECT_EQ(lines[7], Separator);
    EXPECT_TRUE(lines[8].startsWith(QStringLiteral("Stack list, generated ")));
    EXPECT_TRUE(lines[9].contains(QStringLiteral("RaiseInsideHandler"))) << lines[9].toStdString();
    const qsizetype system = lines.indexOf(QRegularExpression(QStringLiteral("System   : .*")));
    ASSERT_GT(system, 9);
    EXPECT_EQ(lines[system - 1], Separator);
    EXPECT_EQ(lines[system + 3], Separator);

    // The second run's block follows after one empty line.
    const qsizetype second = lines.indexOf(Rule, 3);
    ASSERT_GT(second, system);
    EXPECT_EQ(lines[second - 1], QString());
    EXPECT_EQ(lines[second - 2], Separator);
    EXPECT_EQ(lines.count(Rule), 4);
}

TEST_F(ProbeRun, AnExceptionOfNoStandardClassIsReportedByItsType)
{
    run(QStringLiteral("foreign"));
    const QStringList lines = logLines();
    ASSERT_GT(lines.size(), 6);
    EXPECT_EQ(lines[5], QStringLiteral("Exception class: int"));
}

TEST_F(ProbeRun, ASecondEscapeWhileTheReportIsOpenGoesToTheStandardErrorBox)
{
    run(QStringLiteral("nested"));
    EXPECT_EQ(logLines().count(Rule), 2); // one report only
    const QString boxes = QString::fromUtf8(dir_.read(QStringLiteral("boxes.txt")));
    EXPECT_EQ(boxes, QStringLiteral("Podpora účetnictví Zavex pro DOSBOX\t16\tDruhá chyba.\n"));
}

} // namespace
