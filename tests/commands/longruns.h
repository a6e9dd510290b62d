#pragma once
// Requests that run far longer than a test waits, for the tests that stop them or end the program
// while they run: a packing run over a folder of 16 GiB that takes no disk blocks, and a download
// of the web peer's slow answer.
#include "commands/httppeers.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

// Makes Folder with one sparse file of 16 GiB: far longer to pack than a test waits. Call it
// under ASSERT_NO_FATAL_FAILURE.
inline void MakeSparseFolder(const QString &Folder)
{
    QDir().mkpath(Folder);
    QFile big(Folder + QStringLiteral("/VELKY.DAT"));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    ASSERT_TRUE(big.resize(qint64(16) << 30));
    big.close();
}

// A ZIP request that packs Folder into Archive with the progress window, its result in Result.
inline QByteArray ZipWithProgressRequest(const QString &Folder, const QString &Archive, const QString &Result)
{
    return "COMMAND=ZIP\r\nDIRECTORY=" + Folder.toUtf8() + "\r\nFILENAME=" + Archive.toUtf8() +
           "\r\nRESULTFILE=" + Result.toUtf8() + "\r\nPROGRESSBAR=1\r\n";
}

// A download of Web's slow answer (a large size announced, a trickle sent) into File of the
// request folder; its progress window is titled "ZAVEX".
inline QByteArray SlowDownloadRequest(const WebPeer &Web, const QString &File)
{
    return "COMMAND=FTPGET\r\nHTTP=" + Web.url(QStringLiteral("/slow")).toUtf8() +
           "\r\nFILE=" + File.toUtf8() + "\r\n";
}
