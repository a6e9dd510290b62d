#pragma once
// A drive letter that no drive has: neither DOSBox's drive table nor the host's drives, which
// take the free letters (platform/drives.h). Tests that need a drive that does not exist write
// it as "?:".
#include "platform/drives.h"

#include <QSet>
#include <QString>

#include <gtest/gtest.h>

// "X:" for the highest letter that no drive has now.
inline QString UnusedDrive()
{
    QSet<QChar> used;
    for (const platform::drives::Drive &d : platform::drives::dosDrives())
        used.insert(d.root.at(0));
    for (char16_t letter = u'Z'; letter >= u'C'; --letter) {
        if (!used.contains(QChar(letter)))
            return QString(QChar(letter)) + QLatin1Char(':');
    }
    ADD_FAILURE() << "every drive letter is in use";
    return QStringLiteral("?:");
}

// The path with a leading "?:" put on the unused drive.
inline QString WithUnusedDrive(QString path)
{
    if (path.startsWith(QLatin1String("?:")))
        path.replace(0, 2, UnusedDrive());
    return path;
}
