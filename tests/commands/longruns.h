#pragma once
// Requests that run far longer than a test waits, for the tests that stop them or end the program
// while they run: a packing run over a folder of 16 GiB that takes no disk blocks, and a download
// of the web peer's slow answer.
#include "commands/httppeers.h"
#include "support/TessvarProcess.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

// Drops ZIP.PAR into Program's request folder: it packs the folder DATA of the work folder, one
// sparse file of 16 GiB made here (far longer to pack than a test waits), into ZALOHA.ZIP with the
// progress window, its result in RESULT.TXT. Call it under ASSERT_NO_FATAL_FAILURE.
inline void PutLongZip(const TessvarProcess &Program)
{
    const QString data = Program.work() + QStringLiteral("/DATA");
    QDir().mkpath(data);
    QFile big(data + QStringLiteral("/VELKY.DAT"));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    ASSERT_TRUE(big.resize(qint64(16) << 30));
    big.close();
    Program.put(QStringLiteral("ZIP.PAR"),
                "COMMAND=ZIP\r\nDIRECTORY=" + data.toUtf8() +
                    "\r\nFILENAME=" + Program.request(QStringLiteral("ZALOHA.ZIP")).toUtf8() +
                    "\r\nRESULTFILE=" + Program.request(QStringLiteral("RESULT.TXT")).toUtf8() +
                    "\r\nPROGRESSBAR=1\r\n");
}

// A download of Web's slow answer (a large size announced, a trickle sent) into File of the
// request folder; its progress window is titled "ZAVEX".
inline QByteArray SlowDownloadRequest(const WebPeer &Web, const QString &File)
{
    return "COMMAND=FTPGET\r\nHTTP=" + Web.url(QStringLiteral("/slow")).toUtf8() +
           "\r\nFILE=" + File.toUtf8() + "\r\n";
}
