#pragma once
// Real DOSBox in tests: a fixture on a private X server that skips without DOSBox, the test
// configuration, and the processor check.
#include "platform/gui/windows.h"
#include "support/skip.h"
#include "support/x11session.h"

#include <QByteArray>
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
