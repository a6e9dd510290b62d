#pragma once
// A local peer program from tests/support run by /usr/bin/python3: it listens on 127.0.0.1 on a
// port the system picks, says so in a "PORT <n>" line, and keeps its files (script, record) in a
// temporary folder of its own. It ends with the test.
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class PythonPeer
{
public:
    PythonPeer() = default;
    ~PythonPeer();
    PythonPeer(const PythonPeer &) = delete;
    PythonPeer &operator=(const PythonPeer &) = delete;

    // Runs Script (a file name in tests/support) with Arguments and waits for its port; a peer that
    // does not start fails the running test with Name and what the peer wrote.
    void start(const QString &Name, const QString &Script, const QStringList &Arguments,
               QProcess::ProcessChannelMode Channels = QProcess::SeparateChannels);
    void stop();

    [[nodiscard]] int port() const { return port_; }
    [[nodiscard]] QString folder() const { return dir_.path(); }
    [[nodiscard]] QString filePath(const QString &Name) const { return dir_.filePath(Name); }
    // The JSON lines of the file Name in the folder; none when it does not exist.
    [[nodiscard]] QList<QJsonObject> records(const QString &Name) const;

private:
    QTemporaryDir dir_;
    QProcess process_;
    int port_ = 0;
};
