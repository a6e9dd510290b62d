#pragma once
// A CUPS scheduler of the test's own: it listens on a socket in a temporary folder, lets everyone
// administer it, and keeps its queues there. Client programs and the code under test reach it
// through CUPS_SERVER (and HOME for the user's lpoptions).
#include "support/testdir.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <utility>

inline const char *const kCupsd = "/usr/sbin/cupsd";

class CupsScheduler
{
public:
    CupsScheduler()
    {
        for (const char *sub : {"spool", "cache", "state", "tmp", "log", "home"})
            dir_.write(QString::fromLatin1(sub) + QStringLiteral("/.keep"), {});
        dir_.write(QStringLiteral("cupsd.conf"),
                   "Listen " + socket().toUtf8() +
                       "\nBrowsing No\nDefaultAuthType None\n"
                       "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                       "<Policy default>\n  <Limit All>\n    Order allow,deny\n    Allow all\n  </Limit>\n"
                       "</Policy>\n");
        const QByteArray root = dir_.path().toUtf8();
        dir_.write(QStringLiteral("cups-files.conf"),
                   "ServerRoot " + root + "\nRequestRoot " + root + "/spool\nCacheDir " + root +
                       "/cache\nStateDir " + root + "/state\nTempDir " + root + "/tmp\nErrorLog " + root +
                       "/log/error_log\nAccessLog " + root + "/log/access_log\nPageLog " + root +
                       "/log/page_log\nFileDevice Yes\n");
        cupsd_.setProcessChannelMode(QProcess::ForwardedChannels);
        cupsd_.start(QString::fromLatin1(kCupsd),
                     {QStringLiteral("-f"), QStringLiteral("-c"), dir_.file(QStringLiteral("cupsd.conf")),
                      QStringLiteral("-s"), dir_.file(QStringLiteral("cups-files.conf"))});
    }
    ~CupsScheduler()
    {
        cupsd_.terminate();
        if (!cupsd_.waitForFinished(5000))
            cupsd_.kill();
    }
    CupsScheduler(const CupsScheduler &) = delete;
    CupsScheduler &operator=(const CupsScheduler &) = delete;

    [[nodiscard]] QString socket() const { return dir_.file(QStringLiteral("cups.sock")); }
    [[nodiscard]] QString home() const { return dir_.file(QStringLiteral("home")); }

    // True once the scheduler answers on its socket.
    [[nodiscard]] bool waitUntilRunning() const
    {
        const QDeadlineTimer deadline(10000);
        while (!deadline.hasExpired() && cupsd_.state() != QProcess::NotRunning) {
            if (QFile::exists(socket()) && run(QStringLiteral("lpstat"), {QStringLiteral("-r")}).first == 0)
                return true;
            QThread::msleep(20);
        }
        return false;
    }

    // Runs a CUPS client program against this scheduler: exit code and standard output.
    [[nodiscard]] std::pair<int, QByteArray> run(const QString &program, const QStringList &args) const
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("CUPS_SERVER"), socket());
        env.insert(QStringLiteral("HOME"), home());
        p.setProcessEnvironment(env);
        p.start(program, args);
        if (!p.waitForFinished(10000))
            return {-1, {}};
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput()};
    }

    // A queue that prints into /dev/null, enabled and accepting jobs.
    [[nodiscard]] bool addQueue(const QString &name) const
    {
        return run(QStringLiteral("lpadmin"), {QStringLiteral("-p"), name, QStringLiteral("-E"),
                                               QStringLiteral("-v"), QStringLiteral("file:///dev/null")})
                   .first == 0;
    }
    // An instance ("queue/instance") in the user's lpoptions.
    [[nodiscard]] bool addInstance(const QString &name) const
    {
        return run(QStringLiteral("lpoptions"),
                   {QStringLiteral("-p"), name, QStringLiteral("-o"), QStringLiteral("number-up=2")})
                   .first == 0;
    }

private:
    TestDir dir_;
    QProcess cupsd_;
};
