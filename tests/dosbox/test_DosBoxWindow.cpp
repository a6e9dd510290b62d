// Command X and the window search on a private X server with a window manager.
#include "dosbox/DosBox.h"
#include "support/x11session.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

namespace {

namespace windows = platform::windows;

// Our standard streams on a pseudo-terminal (a console of our own) or on /dev/null (none) for
// one scope. Nothing may be asserted inside: gtest's output would go there too.
class StandardStreams
{
public:
    // Flushing first sends buffered output to the old targets before descriptors 0 to 2 are
    // replaced. With terminal set, a pseudo-terminal pair is opened and the streams point at its
    // slave side; otherwise they point at /dev/null.
    explicit StandardStreams(bool terminal)
    {
        std::fflush(stdout);
        std::fflush(stderr);
        int fd = -1;
        if (terminal) {
            master_ = posix_openpt(O_RDWR | O_NOCTTY);
            if (master_ >= 0 && grantpt(master_) == 0 && unlockpt(master_) == 0)
                fd = open(ptsname(master_), O_RDWR | O_NOCTTY);
        } else {
            fd = open("/dev/null", O_RDWR);
        }
        // Each of the three descriptors is duplicated before it is overwritten, so the destructor
        // can put it back. The temporary descriptor is closed afterwards because dup2 has made its
        // own copies.
        for (int i = 0; i < 3; ++i) {
            saved_[i] = dup(i);
            dup2(fd, i);
        }
        if (fd >= 0)
            close(fd);
    }
    // Undoes the constructor in order: flush what went to the redirected streams, put each saved
    // descriptor back and close its copy, then close the pseudo-terminal master.
    ~StandardStreams()
    {
        std::fflush(stdout);
        std::fflush(stderr);
        for (int i = 0; i < 3; ++i) {
            dup2(saved_[i], i);
            close(saved_[i]);
        }
        if (master_ >= 0)
            close(master_);
    }
    // Copying is forbidden because two owners would close the same saved descriptors twice.
    StandardStreams(const StandardStreams &) = delete;
    StandardStreams &operator=(const StandardStreams &) = delete;

private:
    int saved_[3] = {-1, -1, -1};
    int master_ = -1;
};

class DosBoxWindowTest : public X11Test
{
protected:
    void SetUp() override
    {
        X11Test::SetUp();
        // WINDOWID from the runner's environment is set aside and removed, so each test starts
        // without it. isNull tells an unset variable from an empty one, so TearDown restores
        // exactly what was there.
        saved_ = qgetenv("WINDOWID");
        qunsetenv("WINDOWID");
    }
    void TearDown() override
    {
        if (saved_.isNull())
            qunsetenv("WINDOWID");
        else
            qputenv("WINDOWID", saved_);
        X11Test::TearDown();
    }

    QByteArray saved_;
};

// With checkCaption set, the close button goes only when the foreground title contains zavex in
// any letter case; spaced letters do not match. Without checkCaption, any foreground window loses
// it.
TEST_F(DosBoxWindowTest, CommandXTakesTheCloseButtonOfAForegroundZavexWindow)
{
    const struct
    {
        const char *title;
        bool checkCaption;
        bool removed;
    } cases[] = {
        {"Zavex - účetnictví", true, true}, {"ÚČETNICTVÍ ZAVEX 2024", true, true},
        {"dosbox zAvEx", true, true},       {"Editor", true, false},
        {"Z A V E X", true, false},         {"Editor", false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.title);
        TestWindow front(QString::fromUtf8(c.title));
        ASSERT_TRUE(windows::activate(front.id()));
        ASSERT_TRUE(windows::hasCloseButton(front.id()));
        {
            // With no console of our own, the window in front is the one command X acts on.
            const StandardStreams noConsole(false);
            DisableCloseButton(c.checkCaption);
        }
        EXPECT_EQ(windows::hasCloseButton(front.id()), !c.removed);
    }
}

TEST_F(DosBoxWindowTest, OurTerminalWindowComesFirst)
{
    TestWindow terminal(QStringLiteral("xterm"));
    TestWindow zavex(QStringLiteral("Zavex"));
    ASSERT_TRUE(windows::activate(zavex.id()));
    const QByteArray id = QByteArray::number(qulonglong(terminal.id()));
    // The terminal's window is found only when our streams are on a terminal and WINDOWID holds
    // the decimal id of an existing window. A missing, non-numeric, zero or unknown id, or no
    // terminal, gives 0.
    const struct
    {
        const char *name;
        bool terminal;
        QByteArray windowId;
        windows::WindowId expected;
    } cases[] = {
        {"terminal", true, id, terminal.id()},
        {"no terminal", false, id, 0},
        {"no WINDOWID", true, QByteArray(), 0},
        {"not a number", true, "xterm", 0},
        {"zero", true, "0", 0},
        {"no such window", true, "4294967290", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.windowId.isEmpty())
            qunsetenv("WINDOWID");
        else
            qputenv("WINDOWID", c.windowId);
        windows::WindowId found = 0;
        {
            const StandardStreams streams(c.terminal);
            found = FindConsoleHandle();
        }
        EXPECT_EQ(found, c.expected);
    }
    // With a terminal of our own, command X leaves the Zavex window in front alone.
    qputenv("WINDOWID", id);
    {
        // WINDOWID names the terminal again, so command X takes the close button of our own
        // terminal and leaves the active Zavex window alone.
        const StandardStreams streams(true);
        DisableCloseButton(true);
    }
    EXPECT_FALSE(windows::hasCloseButton(terminal.id()));
    EXPECT_TRUE(windows::hasCloseButton(zavex.id()));
}

TEST_F(DosBoxWindowTest, WindowSearchWantsTheProcessAndACaption)
{
    // No case depends on the order in which the windows are listed.
    const qint64 pid = 4000000; // above any real process id
    // The test windows carry process ids that no real process has, so only they can match the
    // search.
    TestWindow untitled(QString(), pid);
    TestWindow dosbox(QStringLiteral("DOSBox 0.74-3, Cpu speed: max"), pid);
    TestWindow other(QStringLiteral("DOSBox"), pid + 1);
    TestWindow zavex(QStringLiteral("Zavex"), pid + 1);
    const QString longCaption(300, QLatin1Char('L'));
    TestWindow longOne(longCaption, pid + 2);
    // An empty caption takes any titled window of the process. A given caption must equal the
    // title exactly, case included. Titles are read only up to 256 characters, so the
    // 300-character caption matches by its first 256 and never in full.
    const struct
    {
        const char *name;
        qint64 pid;
        QString caption;
        windows::WindowId expected;
    } cases[] = {
        {"any caption, untitled skipped", pid, QString(), dosbox.id()},
        {"exact caption", pid + 1, QStringLiteral("Zavex"), zavex.id()},
        {"exact caption of the other", pid + 1, QStringLiteral("DOSBox"), other.id()},
        {"case matters", pid + 1, QStringLiteral("ZAVEX"), 0},
        {"caption of another process", pid, QStringLiteral("Zavex"), 0},
        {"no window", pid + 3, QString(), 0},
        {"no process", 0, QString(), 0},
        {"caption read up to 256", pid + 2, longCaption.left(256), longOne.id()},
        {"longer caption never equal", pid + 2, longCaption, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ProcessIdToWindowHandle(c.pid, c.caption), c.expected);
    }
}

} // namespace
