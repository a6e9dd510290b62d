// ZIP and UNZIP as the dispatcher calls them: the keys by name, flags on when not blank, the
// "ZZIP" box of a failed unpacking without a result file, and the stop button of the progress
// window, pressed in the real window and confirmed through the message-box hook.
#include "commands/ZipCommands.h"

#include "commandtest.h"
#include "platform/codepage.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>

namespace {

class ZipCommands : public CommandTest
{
protected:
    void SetUp() override
    {
        CommandTest::SetUp();
        oldTmp_ = qgetenv("TMPDIR");
        qputenv("TMPDIR", dir_.file(QStringLiteral("tmp")).toUtf8());
        QDir().mkpath(dir_.file(QStringLiteral("tmp")));
        put({{"DATA/A.TXT", "a"}, {"DATA/B.DBF", "bbbb"}, {"DATA/SUB/C.TXT", "c"}});
    }
    void TearDown() override
    {
        qputenv("TMPDIR", oldTmp_);
        EXPECT_EQ(entries(dir_.file(QStringLiteral("tmp"))), QStringList()) << "no scratch folder stays";
        CommandTest::TearDown();
    }
    [[nodiscard]] QString result(const char *Name = "RESULT.TXT") const
    {
        return platform::codepage::fromAnsi(read(Name));
    }
    QByteArray oldTmp_;
};

TEST_F(ZipCommands, PacksAndUnpacksByTheirKeys)
{
    // The folder's own files only, no progress file.
    ZpFiles(
        request({expand("DIRECTORY=@/DATA"), expand("FILENAME=@/Z.ZIP"), expand("RESULTFILE=@/RESULT.TXT")}));
    EXPECT_EQ(result(), QStringLiteral("RESULT=OK\r\n"));
    UZpFiles(
        request({expand("DIRECTORY=@/OUT1"), expand("FILENAME=@/Z.ZIP"), expand("RESULTFILE=@/R1.TXT")}));
    EXPECT_EQ(tree(path("OUT1")), expected({{"A.TXT", "a"}, {"B.DBF", "bbbb"}}));

    // The tree with its folders, the self-test on; a progress file line per item.
    ZpFiles(
        request({expand("DIRECTORY=@/DATA"), expand("FILENAME=@/T.ZIP"), expand("RESULTFILE=@/RESULT.TXT"),
                 expand("PROGRESSFILE=@/PROGRESS.TXT"), QStringLiteral("RECURSE=1"),
                 QStringLiteral("STOREPATH=1"), QStringLiteral("CHECK=1"), QStringLiteral("MASK=*.txt")}));
    EXPECT_EQ(result(), QStringLiteral("RESULT=OK\r\n"));
    EXPECT_EQ(result("PROGRESS.TXT"), expand("@/DATA/A.TXT\r\n@/DATA/SUB/C.TXT\r\n"));
    UZpFiles(
        request({expand("DIRECTORY=@/OUT2"), expand("FILENAME=@/T.ZIP"), QStringLiteral("RESTOREPATH=A")}));
    EXPECT_EQ(tree(path("OUT2")), expected({{"A.TXT", "a"}, {"SUB/", ""}, {"SUB/C.TXT", "c"}}));
    UZpFiles(request({expand("DIRECTORY=@/OUT3"), expand("FILENAME=@/T.ZIP")}));
    EXPECT_EQ(tree(path("OUT3")), expected({{"A.TXT", "a"}, {"C.TXT", "c"}}));

    // TESTONLY leaves the folder alone.
    UZpFiles(request({expand("DIRECTORY=@/OUT3"), expand("FILENAME=@/Z.ZIP"), QStringLiteral("TESTONLY=1"),
                      expand("RESULTFILE=@/RESULT.TXT")}));
    EXPECT_EQ(result(), QStringLiteral("RESULT=OK\r\n"));
    EXPECT_EQ(tree(path("OUT3")), expected({{"A.TXT", "a"}, {"C.TXT", "c"}}));
    EXPECT_EQ(boxes_, QList<Box>());
}

TEST_F(ZipCommands, AFlagIsOnWhenNotBlank)
{
    // CHECK=0 still runs the self-test, which fails as the folders are not restored.
    ZpFiles(
        request({expand("DIRECTORY=@/DATA"), expand("FILENAME=@/Z.ZIP"), expand("RESULTFILE=@/RESULT.TXT"),
                 QStringLiteral("RECURSE=1"), QStringLiteral("CHECK=0")}));
    EXPECT_EQ(result(), QStringLiteral("RESULT=ERROR\r\n"));
    EXPECT_FALSE(exists("Z.ZIP"));
    ZpFiles(
        request({expand("DIRECTORY=@/DATA"), expand("FILENAME=@/Z.ZIP"), expand("RESULTFILE=@/RESULT.TXT"),
                 QStringLiteral("RECURSE=1"), QStringLiteral("CHECK=")}));
    EXPECT_EQ(result(), QStringLiteral("RESULT=OK\r\n"));
}

TEST_F(ZipCommands, AFailedUnpackingWithoutResultFileShowsTheZzipBox)
{
    write("BAD.ZIP", "PK\x03\x04 this is no archive");
    UZpFiles(request({expand("DIRECTORY=@/OUT"), expand("FILENAME=@/BAD.ZIP")}));
    ASSERT_EQ(boxes_.size(), 1);
    EXPECT_EQ(boxes_[0].caption, QStringLiteral("ZZIP"));
    EXPECT_EQ(boxes_[0].flags, unsigned(platform::msgbox::MB_ICONERROR));
    EXPECT_TRUE(boxes_[0].text.startsWith(expand("Rozbalení souboru @/BAD.ZIP\r\nERROR=Archiv ")))
        << boxes_[0].text.toStdString();
    EXPECT_TRUE(boxes_[0].text.endsWith(QStringLiteral("\r\n")));
}

// Presses the stop button of the progress window as soon as the window shows; the question it
// asks is answered OK by the fixture's hook. Remembers the window's caption.
class StopPresser
{
public:
    StopPresser()
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                if (w->objectName() == QLatin1String("ZFormProg") && w->isVisible() && caption.isEmpty()) {
                    caption = w->windowTitle();
                    w->findChild<QPushButton *>()->click();
                }
            }
        });
        timer_.start(0);
    }
    QString caption;

private:
    QTimer timer_;
};

TEST_F(ZipCommands, TheStopButtonEndsARunAndKeepsTheOlderArchive)
{
    // 16 GiB without disk blocks: far longer to pack than the stop takes.
    QFile big(path("DATA/VELKY.DAT"));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    ASSERT_TRUE(big.resize(qint64(16) << 30));
    big.close();
    ZpFiles(
        request({expand("DIRECTORY=@/DATA"), expand("FILENAME=@/OLD.ZIP"), QStringLiteral("MASK=*.TXT")}));
    const QByteArray older = read("OLD.ZIP");
    ASSERT_FALSE(older.isEmpty());

    {
        StopPresser presser;
        ZpFiles(request({expand("DIRECTORY=@/DATA"), expand("FILENAME=@/OLD.ZIP"),
                         expand("RESULTFILE=@/RESULT.TXT"), QStringLiteral("PROGRESSBAR=1")}));
        EXPECT_EQ(presser.caption, expand("Archivace do: @/OLD.ZIP"));
    }
    EXPECT_EQ(result(), QStringLiteral("RESULT=ERROR\r\n"));
    EXPECT_EQ(read("OLD.ZIP"), older);
    EXPECT_EQ(entries(), (QStringList{QStringLiteral("DATA"), QStringLiteral("OLD.ZIP"),
                                      QStringLiteral("RESULT.TXT"), QStringLiteral("tmp")}))
        << "no temporary archive stays: " << entries().join(u' ').toStdString();
    ASSERT_EQ(boxes_.size(), 1);
    EXPECT_EQ(boxes_[0].text, QStringLiteral("Opravdu přerušit?"));

    // Unpacking stopped: the file being written does not stay.
    ASSERT_TRUE(QFile::resize(path("DATA/VELKY.DAT"), qint64(256) << 20));
    ZpFiles(request({expand("DIRECTORY=@/DATA"), expand("FILENAME=@/V.ZIP"), QStringLiteral("MASK=*.DAT")}));
    ASSERT_TRUE(exists("V.ZIP"));
    {
        StopPresser presser;
        UZpFiles(request({expand("DIRECTORY=@/OUT"), expand("FILENAME=@/V.ZIP"),
                          expand("RESULTFILE=@/RESULT.TXT"), QStringLiteral("PROGRESSBAR=1")}));
        EXPECT_EQ(presser.caption, expand("Rozbalení archivu @/V.ZIP"));
    }
    EXPECT_EQ(result(), QStringLiteral("RESULT=ERROR\r\n"));
    EXPECT_EQ(entries(path("OUT")), QStringList());
}

} // namespace
