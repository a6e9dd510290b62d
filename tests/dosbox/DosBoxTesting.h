#pragma once
// Real DOSBox in tests: a fixture on a private X server that skips without DOSBox, the test
// configuration, and the processor check.
#include "platform/gui/windows.h"
#include "support/skip.h"
#include "support/x11session.h"

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>

#include <gtest/gtest.h>

#include <sched.h>

class DosBoxX11Test : public X11Test
{
protected:
    void SetUp() override
    {
        X11Test::SetUp();
        if (IsSkipped())
            return;
        if (QStandardPaths::findExecutable(QStringLiteral("dosbox")).isEmpty())
            TESSVAR_SKIP_FOR_MISSING("DOSBox is not installed");
        qputenv("SDL_AUDIODRIVER", "dummy");
    }
};

// The first top-level window whose title starts with "DOSBox"; 0 when there is none.
inline platform::windows::WindowId FindDosBoxWindow()
{
    for (platform::windows::WindowId w : platform::windows::topLevelWindows())
        if (platform::windows::title(w).startsWith(QStringLiteral("DOSBox")))
            return w;
    return 0;
}

// dosbox.cfg for a 640 by 400 window without sound: C: is the folder, autoexec runs the batch.
inline QByteArray DosBoxTestConfig(const QString &folderC, const QByteArray &batch)
{
    return "[sdl]\nfullscreen=false\nwindowresolution=640x400\noutput=surface\n"
           "[midi]\nmpu401=none\nmididevice=none\n[mixer]\nnosound=true\n"
           "[autoexec]\nmount c \"" +
           folderC.toUtf8() + "\"\nc:\n" + batch + "\n";
}

// What DOSBox makes of a configuration: it runs without a display (SDL's dummy video) and with
// Home as its home folder, reads Conf (none: its own defaults), writes every setting as it
// stands into Home/settings.cfg and ends. Those bytes; empty when DOSBox did not write them.
inline QByteArray DosBoxWrittenSettings(const QString &Home, const QString &Conf = {})
{
    const QString out = Home + QStringLiteral("/settings.cfg");
    QFile::remove(out);
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("SDL_VIDEODRIVER"), QStringLiteral("dummy"));
    env.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("dummy"));
    env.insert(QStringLiteral("HOME"), Home);
    p.setProcessEnvironment(env);
    QStringList args;
    if (!Conf.isEmpty())
        args << QStringLiteral("-conf") << Conf;
    args << QStringLiteral("-c") << QStringLiteral("config -writeconf ") + out << QStringLiteral("-c")
         << QStringLiteral("exit");
    p.start(QStringLiteral("dosbox"), args);
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished(5000);
        return {};
    }
    QFile f(out);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The process runs on exactly one processor: the first one we may use.
inline void ExpectOnFirstCpuOnly(qint64 pid)
{
    cpu_set_t ours;
    cpu_set_t theirs;
    ASSERT_EQ(sched_getaffinity(0, sizeof(ours), &ours), 0);
    ASSERT_EQ(sched_getaffinity(static_cast<pid_t>(pid), sizeof(theirs), &theirs), 0);
    int first = 0;
    while (!CPU_ISSET(first, &ours))
        ++first;
    EXPECT_EQ(CPU_COUNT(&theirs), 1);
    EXPECT_TRUE(CPU_ISSET(first, &theirs));
}
