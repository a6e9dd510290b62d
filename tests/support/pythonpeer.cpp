#include "support/pythonpeer.h"

#include "support/childguard.h"

#include <QFile>
#include <QJsonDocument>

#include <gtest/gtest.h>

PythonPeer::~PythonPeer()
{
    stop();
}

void PythonPeer::start(const QString &Name, const QString &Script, const QStringList &Arguments,
                       QProcess::ProcessChannelMode Channels)
{
    endWithParent(process_);
    process_.setProcessChannelMode(Channels);
    process_.start(QStringLiteral("/usr/bin/python3"),
                   QStringList{QStringLiteral(TESSVAR_TEST_SUPPORT "/") + Script} + Arguments);
    // The line may come in pieces: read only whole lines.
    while (port_ == 0 && (process_.canReadLine() || process_.waitForReadyRead(30000))) {
        while (port_ == 0 && process_.canReadLine()) {
            const QByteArray line = process_.readLine().trimmed();
            if (line.startsWith("PORT "))
                port_ = line.mid(5).toInt();
        }
    }
    if (port_ == 0)
        ADD_FAILURE() << "the " << Name.toStdString()
                      << " did not start: " << process_.errorString().toStdString() << " "
                      << process_.readAllStandardError().toStdString();
}

void PythonPeer::stop()
{
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

QList<QJsonObject> PythonPeer::records(const QString &Name) const
{
    QList<QJsonObject> result;
    QFile record(dir_.filePath(Name));
    if (!record.open(QIODevice::ReadOnly))
        return result;
    while (!record.atEnd())
        result.append(QJsonDocument::fromJson(record.readLine()).object());
    return result;
}
