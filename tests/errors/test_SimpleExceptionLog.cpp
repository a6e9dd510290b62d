// The report log: stamped blocks appended in the ANSI code page with CR LF.
#include "errors/SimpleExceptionLog.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/environment.h"

#include "support/testdir.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

const QByteArray Rule100(100, '=');

QList<QByteArray> linesOf(const QByteArray &bytes)
{
    QList<QByteArray> lines = bytes.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (QByteArray &line : lines) {
        EXPECT_TRUE(line.endsWith('\r')) << "line without CR: " << line.toStdString();
        line.chop(1);
    }
    return lines;
}

void appendReport(const QString &path, const QString &text, int width = 100)
{
    TSimpleExceptionLog log(path);
    log.WriteStamp(width);
    log.Write(text, 0);
    log.CloseLog();
}

TEST(SimpleExceptionLog, FirstBlockStartsWithTheRuleAndEveryLaterBlockWithAnEmptyLine)
{
    TestDir dir;
    const QString path = dir.file(QStringLiteral("app_Err.log"));
    appendReport(path, QStringLiteral("First\r\n"));
    appendReport(path, QStringLiteral("Second\r\n"));

    const QList<QByteArray> lines = linesOf(dir.read(QStringLiteral("app_Err.log")));
    ASSERT_EQ(lines.size(), 9);
    EXPECT_EQ(lines[0], Rule100);
    EXPECT_EQ(lines[2], Rule100);
    EXPECT_EQ(lines[3], "First");
    EXPECT_EQ(lines[4], "");
    EXPECT_EQ(lines[5], Rule100);
    EXPECT_EQ(lines[8], "Second");
    for (int stamp : {1, 6}) {
        EXPECT_EQ(lines[stamp].size(), 100);
        EXPECT_TRUE(lines[stamp].startsWith("= ")) << lines[stamp].toStdString();
        EXPECT_TRUE(lines[stamp].endsWith(" =")) << lines[stamp].toStdString();
        EXPECT_NE(lines[stamp].at(2), ' '); // the date starts right after "= "
    }
}

TEST(SimpleExceptionLog, StampShowsTheTimeOfTheProgramClock)
{
    const QDateTime when(QDate(2031, 2, 3), QTime(4, 5, 6));
    const platform::clock::TestClock clock(when);
    TestDir dir;
    const QString path = dir.file(QStringLiteral("s.log"));
    appendReport(path, QString());
    const QList<QByteArray> lines = linesOf(dir.read(QStringLiteral("s.log")));
    ASSERT_EQ(lines.size(), 3);
    const QByteArray stamp = platform::codepage::toAnsi(ReportDateTimeText(when));
    EXPECT_TRUE(lines[1].startsWith(QByteArray("= " + stamp + ' '))) << lines[1].toStdString();
}

TEST(SimpleExceptionLog, StampWidthIsOneHundredForZeroAndAtLeastTwenty)
{
    const struct
    {
        int asked;
        int used;
    } cases[] = {{0, 100}, {5, 20}, {20, 20}, {-3, 20}, {40, 40}, {100, 100}};
    for (const auto &c : cases) {
        TestDir dir;
        const QString path = dir.file(QStringLiteral("w.log"));
        appendReport(path, QString(), c.asked);
        const QList<QByteArray> lines = linesOf(dir.read(QStringLiteral("w.log")));
        ASSERT_EQ(lines.size(), 3) << c.asked;
        EXPECT_EQ(lines[0], QByteArray(c.used, '=')) << c.asked;
        EXPECT_EQ(lines[2], QByteArray(c.used, '=')) << c.asked;
        EXPECT_GE(lines[1].size(), c.used) << c.asked; // a long date may overflow a narrow field
        EXPECT_TRUE(lines[1].startsWith("= ") && lines[1].endsWith(" =")) << c.asked;
    }
}

TEST(SimpleExceptionLog, WriteSplitsLinesTrimsTheirEndsAndConvertsToTheAnsiCodePage)
{
    qputenv("TESSVAR_ANSI_CODEPAGE", "1250");
    platform::environment::load();
    const struct
    {
        const char *text; // UTF-8
        int indent;
        QByteArray written;
    } cases[] = {
        {"a\nb\rc\r\nd", 0, "a\r\nb\r\nc\r\nd\r\n"},
        {"line   \t\r\n\r\n  kept", 0, "line\r\n\r\n  kept\r\n"},
        {"end\r\n", 2, "  end\r\n"},
        {"", 0, ""},
        {"\r\n", 0, "\r\n"},
        {"Příliš žluťoučký kůň \xe2\x82\xac \xe4\xb8\xad", 0,
         "P\xf8\xedli\x9a \x9elu\x9dou\xe8k\xfd k\xf9\xf2 \x80 ?\r\n"},
    };
    for (const auto &c : cases) {
        TestDir dir;
        const QString path = dir.file(QStringLiteral("t.log"));
        TSimpleExceptionLog log(path);
        log.OpenLog();
        ASSERT_TRUE(log.LogOpen());
        log.Write(QString::fromUtf8(c.text), c.indent);
        log.CloseLog();
        EXPECT_EQ(dir.read(QStringLiteral("t.log")), c.written) << c.text;
    }
    qunsetenv("TESSVAR_ANSI_CODEPAGE");
    platform::environment::load();
}

TEST(SimpleExceptionLog, ClosedLogWritesNothing)
{
    TestDir dir;
    const QString path = dir.write(QStringLiteral("c.log"), "old\r\n");
    TSimpleExceptionLog log(path);
    log.Write(QStringLiteral("lost"));
    EXPECT_FALSE(log.LogOpen());
    EXPECT_EQ(dir.read(QStringLiteral("c.log")), "old\r\n");
}

TEST(SimpleExceptionLog, ALogThatCannotBeOpenedIsSkippedSilently)
{
    TestDir dir;
    const QString readOnly = dir.write(QStringLiteral("ro_Err.log"), "kept\r\n");
    QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    const QString underAFile = dir.write(QStringLiteral("plain"), "x") + QStringLiteral("/x_Err.log");
    for (const QString &path : {readOnly, underAFile}) {
        TSimpleExceptionLog log(path);
        log.WriteStamp(100);
        EXPECT_FALSE(log.LogOpen()) << path.toStdString();
        log.Write(QStringLiteral("report"));
        log.CloseLog();
    }
    EXPECT_EQ(dir.read(QStringLiteral("ro_Err.log")), "kept\r\n");
    EXPECT_FALSE(QFileInfo::exists(underAFile));
}

TEST(SimpleExceptionLog, ADeletedLogIsCreatedAgainForTheNextReport)
{
    TestDir dir;
    const QString path = dir.file(QStringLiteral("d.log"));
    appendReport(path, QStringLiteral("one"));
    ASSERT_TRUE(QFile::remove(path));
    appendReport(path, QStringLiteral("two"));
    const QList<QByteArray> lines = linesOf(dir.read(QStringLiteral("d.log")));
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0], Rule100); // no empty line: the file was empty again
    EXPECT_EQ(lines[3], "two");
}

TEST(SimpleExceptionLog, DefaultNameIsTheExecutableNameWithErrLogBesideIt)
{
    const QFileInfo exe(QCoreApplication::applicationFilePath());
    const QString expected =
        exe.absolutePath() + QLatin1Char('/') + exe.fileName() + QStringLiteral("_Err.log");
    EXPECT_EQ(TSimpleExceptionLog::DefaultLogFileName(), expected);
    EXPECT_EQ(TSimpleExceptionLog(QString()).LogFileName(), expected);
}

} // namespace
