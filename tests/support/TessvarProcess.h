#pragma once
// The built program in a temporary work folder, for end-to-end tests: its own runtime folder (so
// instances of different tests never meet), message boxes and error-list rows logged to files,
// and an "xdg-open" of the test's own first in PATH that only records what it was asked to open.
#include "host/ProgramStart.h"
#include "platform/gui/instance.h"
#include "support/printto.h"
#include "support/testdir.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>

#include "support/childguard.h"
#include <QThread>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <ostream>

class TessvarProcess
{
public:
    TessvarProcess()
    {
        QDir().mkpath(work());
        useRuntime(root_.path() + QStringLiteral("/runtime"));
        QDir().mkpath(bin());
        const QString opener = bin() + QStringLiteral("/xdg-open");
        QFile script(opener);
        if (script.open(QIODevice::WriteOnly))
            script.write("#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"$TESSVAR_TEST_OPENED\"\n");
        script.close();
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    ~TessvarProcess()
    {
        for (QProcess *p : started_) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(5000);
            }
            delete p;
        }
    }

    [[nodiscard]] QString work() const { return root_.path() + QStringLiteral("/work"); }
    [[nodiscard]] QString requests() const { return work() + QStringLiteral("/TESSVAR"); }
    [[nodiscard]] QString runtime() const { return runtime_; }
    [[nodiscard]] QString root() const { return root_.path(); }
    // The runtime folder of the programs started from now on (made private to the user).
    void useRuntime(const QString &folder)
    {
        runtime_ = folder;
        QDir().mkpath(folder);
        QFile::setPermissions(folder,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    [[nodiscard]] QString bin() const { return root_.path() + QStringLiteral("/bin"); }
    [[nodiscard]] QString request(const QString &name) const { return requests() + QLatin1Char('/') + name; }

    // Starts the program with these arguments; the environment entries ("NAME=value") may name
    // other log files, and an entry without "=" takes that variable away.
    QProcess *start(const QStringList &args, const QStringList &extraEnv = {})
    {
        return startProgram(QStringLiteral(TESSVAR_BINARY), args, extraEnv);
    }
    // The same with another copy of the program.
    QProcess *startProgram(const QString &program, const QStringList &args, const QStringList &extraEnv = {})
    {
        auto *p = new QProcess;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime());
        env.insert(QStringLiteral("TESSVAR_MSGBOX_LOG"), log(QStringLiteral("msgbox")));
        env.insert(QStringLiteral("TESSVAR_ERRORLIST_LOG"), log(QStringLiteral("errors")));
        env.insert(QStringLiteral("TESSVAR_TEST_OPENED"), log(QStringLiteral("opened")));
        env.insert(QStringLiteral("TESSVAR_REPORT_AUTOCLOSE"), QStringLiteral("1"));
        env.insert(QStringLiteral("TESSVAR_ANSI_CODEPAGE"), QStringLiteral("1250"));
        env.insert(QStringLiteral("PATH"), bin() + QLatin1Char(':') + env.value(QStringLiteral("PATH")));
        for (const QString &entry : extraEnv) {
            if (entry.contains(QLatin1Char('=')))
                env.insert(entry.section(QLatin1Char('='), 0, 0), entry.section(QLatin1Char('='), 1));
            else
                env.remove(entry);
        }
        p->setProcessEnvironment(env);
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        endWithParent(*p);
        p->start(program, args);
        p->waitForStarted();
        started_.append(p);
        return p;
    }

    // Starts the first instance on the work folder and waits until it executes requests.
    QProcess *startServing(const QStringList &moreArgs = {})
    {
        QProcess *p = start(QStringList{QStringLiteral("-P") + work()} + moreArgs);
        waitUntilServing(p);
        return p;
    }

    // Drops probe requests until one is executed: from then on the folder is watched.
    void waitUntilServing(QProcess *p)
    {
        const QString probe = request(QStringLiteral("probe.PAR"));
        ASSERT_TRUE(waitForWindow(p, work())) << "the program did not start";
        const QDeadlineTimer deadline(20000);
        for (int round = 0; !deadline.hasExpired() && p->state() == QProcess::Running; ++round) {
            if (round % 40 == 0)
                put(QStringLiteral("probe.PAR"), "COMMAND=STATISTIKA\r\n");
            if (QDir(requests()).exists() && !QFileInfo::exists(probe))
                return;
            QThread::msleep(5);
        }
        FAIL() << "the program does not serve its request folder";
    }

    // Waits until the instance of that work folder takes messages from other instances.
    bool waitForWindow(QProcess *p, const QString &workDir) const
    {
        const QString socket = platform::instance::socketPathIn(runtime() + QStringLiteral("/tessvar"),
                                                                MainWindowClass, InstanceName(workDir));
        return waitFor([&] {
            QLocalSocket probe;
            probe.connectToServer(socket);
            return p->state() == QProcess::Running && probe.waitForConnected(1000);
        });
    }

    // Writes a request under a temporary name and moves it into the request folder.
    void put(const QString &name, const QByteArray &bytes) const
    {
        const QString temp = root_.path() + QLatin1Char('/') + name + QStringLiteral(".tmp");
        QFile f(temp);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        f.close();
        // Replaces a request of that name that is still there, as a writer on this system would.
        ASSERT_EQ(::rename(QFile::encodeName(temp).constData(), QFile::encodeName(request(name)).constData()),
                  0)
            << name.toStdString();
    }

    // Waits (bounded) until the condition holds; false when it never did.
    static bool waitFor(const std::function<bool()> &condition, int ms = 20000)
    {
        const QDeadlineTimer deadline(ms);
        while (!condition()) {
            if (deadline.hasExpired())
                return false;
            QThread::msleep(2);
        }
        return true;
    }

    [[nodiscard]] bool waitGone(const QString &name) const
    {
        const QString path = request(name);
        return waitFor([&] { return !QFileInfo::exists(path); });
    }

    // Runs a request of its own and waits for it: every change made before it was seen by then.
    void sync()
    {
        const QString name = QStringLiteral("sync%1.PAR").arg(++syncs_);
        put(name, "COMMAND=STATISTIKA\r\n");
        ASSERT_TRUE(waitGone(name));
    }

    [[nodiscard]] QString log(const QString &name) const
    {
        return root_.path() + QLatin1Char('/') + name + QStringLiteral(".log");
    }
    // The lines of a log so far.
    [[nodiscard]] QStringList lines(const QString &name) const
    {
        QFile f(log(name));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QStringList out = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
        if (!out.isEmpty() && out.last().isEmpty())
            out.removeLast();
        return out;
    }
    [[nodiscard]] bool waitLines(const QString &name, qsizetype count) const
    {
        return waitFor([&] { return lines(name).size() >= count; });
    }

    // Ends the instance of the work folder with -Q and waits for it.
    bool quit(QProcess *p)
    {
        QProcess *q = start({QStringLiteral("-Q"), QStringLiteral("-P") + work()});
        q->waitForFinished(20000);
        return p->waitForFinished(20000);
    }

private:
    TestDir root_;
    QString runtime_;
    QList<QProcess *> started_;
    int syncs_ = 0;
};
