// ZIP and UNZIP through the built program: a packing run stopped in the real progress window on a
// private X server (its stop button pressed with xdotool, the question answered through the
// hook), and both commands on a RAM disk that fills up.
#include "commandhost.h"
#include "longruns.h"
#include "support/randombytes.h"
#include "support/x11session.h"

namespace {

QStringList Names(const QString &Folder)
{
    return QDir(Folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

QString ResultOf(const QString &Path)
{
    QFile f(Path);
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QStringLiteral("(missing)");
}

class ZipStopButton : public X11CommandHost
{
};

TEST_F(ZipStopButton, AStoppedPackingRunLeavesTheOlderArchive)
{
    serve({QStringLiteral("QT_QPA_PLATFORM=xcb"), QStringLiteral("TESSVAR_MSGBOX_ANSWER=1"),
           QStringLiteral("TMPDIR=") + t_.work()});
    const QByteArray older("PK\x05\x06" + QByteArray(18, '\0')); // an empty archive
    writeFile(req(QStringLiteral("ZALOHA.ZIP")), older);
    // 16 GiB without disk blocks: far longer to pack than the stop takes.
    ASSERT_NO_FATAL_FAILURE(PutLongZip(t_));

    const QString window = xdo::findWindow(QStringLiteral("^Archivace do: "));
    ASSERT_FALSE(window.isEmpty()) << "the progress window shows";
    // The centre of the stop button in the window's client area.
    ASSERT_TRUE(xdo::click(window, QPoint(196, 79)))
        << ResultOf(req(QStringLiteral("RESULT.TXT"))).toStdString();
    ASSERT_TRUE(t_.waitGone(QStringLiteral("ZIP.PAR")));
    EXPECT_EQ(ResultOf(req(QStringLiteral("RESULT.TXT"))), QStringLiteral("RESULT=ERROR\r\n"));
    EXPECT_EQ(bytesOf(req(QStringLiteral("ZALOHA.ZIP"))), older);
    const QStringList boxes = t_.lines(QStringLiteral("msgbox"));
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].endsWith(QStringLiteral("\tOpravdu přerušit?"))) << boxes[0].toStdString();
    EXPECT_EQ(t_.lines(QStringLiteral("errors")), QStringList());
    EXPECT_TRUE(Names(t_.requests()).filter(QStringLiteral("ZALOHA.ZIP.")).isEmpty())
        << "no temporary archive";
}

class ZipFullDisk : public RamDiskHost<>
{
};

TEST_F(ZipFullDisk, TheItemThatDoesNotFitFailsAndNothingHalfStays)
{
    // Three entries of which the first two fit.
    const QString data = t_.work() + QStringLiteral("/DATA");
    writeFile(data + QStringLiteral("/A.TXT"), "a");
    writeFile(data + QStringLiteral("/B.BIN"), RandomBytes(3 << 20, 1));
    writeFile(data + QStringLiteral("/C.BIN"), RandomBytes(3 << 20, 2));
    run(QStringLiteral("1.PAR"), "COMMAND=ZIP\r\nDIRECTORY=" + data.toUtf8() +
                                     "\r\nFILENAME=" + req(QStringLiteral("Z.ZIP")).toUtf8() +
                                     "\r\nRESULTFILE=" + req(QStringLiteral("R1.TXT")).toUtf8() + "\r\n");
    ASSERT_EQ(ResultOf(req(QStringLiteral("R1.TXT"))), QStringLiteral("RESULT=OK\r\n"));

    run(QStringLiteral("2.PAR"), "COMMAND=UNZIP\r\nDIRECTORY=" + full_.toUtf8() +
                                     "/OUT\r\nFILENAME=" + req(QStringLiteral("Z.ZIP")).toUtf8() +
                                     "\r\nRESULTFILE=" + req(QStringLiteral("R2.TXT")).toUtf8() + "\r\n");
    EXPECT_EQ(ResultOf(req(QStringLiteral("R2.TXT"))), QStringLiteral("ERROR=C.BIN\r\nRESULT=ERROR\r\n"));
    EXPECT_EQ(Names(inside() + QStringLiteral("/OUT")),
              (QStringList{QStringLiteral("A.TXT"), QStringLiteral("B.BIN")}));
    EXPECT_EQ(bytesOf(inside() + QStringLiteral("/OUT/B.BIN")), RandomBytes(3 << 20, 1));

    // Packing onto the full disk makes no archive and leaves nothing behind.
    run(QStringLiteral("3.PAR"),
        "COMMAND=ZIP\r\nDIRECTORY=" + data.toUtf8() + "\r\nFILENAME=" + full_.toUtf8() +
            "/Z.ZIP\r\nRESULTFILE=" + req(QStringLiteral("R3.TXT")).toUtf8() + "\r\n");
    const QString r3 = ResultOf(req(QStringLiteral("R3.TXT")));
    EXPECT_TRUE(r3.startsWith(QStringLiteral("ERROR=")) && r3.endsWith(QStringLiteral("RESULT=ERROR\r\n")))
        << r3.toStdString();
    EXPECT_EQ(Names(inside()), QStringList{QStringLiteral("OUT")});
    EXPECT_EQ(t_.lines(QStringLiteral("errors")), QStringList());
    EXPECT_EQ(t_.lines(QStringLiteral("msgbox")), QStringList());
}

} // namespace
