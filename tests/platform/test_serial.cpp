// The serial port layer against the far end of a pseudo-terminal pair.
#include "platform/environment.h"
#include "platform/serial.h"
#include "support/terminalsimulator.h"
#include "support/testdir.h"

#include <QThread>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace serial = platform::serial;

TEST(SerialTest, ComPortsMapToTtySUnlessTheEnvironmentNamesADevice)
{
    // COM1 is left to the default while COM3 is named by the environment; load() re-reads the
    // variables so the change takes effect.
    qunsetenv("TESSVAR_COM1");
    qputenv("TESSVAR_COM3", "/dev/ttyUSB0");
    platform::environment::load();
    const struct
    {
        int number;
        const char *device;
    } cases[] = {{1, "/dev/ttyS0"}, {2, "/dev/ttyS1"}, {3, "/dev/ttyUSB0"}, {12, "/dev/ttyS11"}};
    // Without an override port n maps to /dev/ttyS(n-1), so 12 gives /dev/ttyS11.
    for (const auto &c : cases)
        EXPECT_EQ(serial::deviceOfPort(c.number), QLatin1String(c.device)) << c.number;
    // The override is removed and the environment reloaded so that later tests see the default
    // mapping.
    qunsetenv("TESSVAR_COM3");
    platform::environment::load();
}

TEST(SerialTest, OpensARawLineAt9600Baud8DataBitsNoParityOneStopBitWithoutFlowControl)
{
    TerminalSimulator terminal;
    ASSERT_FALSE(terminal.device().isEmpty());
    serial::Port port;
    ASSERT_TRUE(port.open(terminal.device())) << port.error().toStdString();

    termios t{};
    // The settings are read through a second descriptor on the same device; O_NOCTTY keeps it from
    // becoming this process's controlling terminal.
    const int fd = ::open(terminal.device().toLocal8Bit().constData(), O_RDONLY | O_NOCTTY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::tcgetattr(fd, &t), 0);
    ::close(fd);
    EXPECT_EQ(::cfgetospeed(&t), static_cast<speed_t>(B9600));
    EXPECT_EQ(::cfgetispeed(&t), static_cast<speed_t>(B9600));
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    EXPECT_NE(t.c_cflag & (CLOCAL | CREAD), 0u);
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF | ICRNL | ISTRIP), 0u);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
}

TEST(SerialTest, SendsAndReceivesEveryByteUnchangedAndReadsNeverWait)
{
    TerminalSimulator terminal;
    serial::Port port;
    ASSERT_TRUE(port.open(terminal.device()));
    QByteArray all;
    // All 256 byte values, so any translation such as CR to NL or a stripped high bit would show
    // in the echo.
    for (int b = 0; b < 256; ++b)
        all.append(static_cast<char>(b));

    // Nothing has arrived yet: the count is zero and read returns empty at once instead of
    // blocking.
    EXPECT_EQ(port.bytesWaiting(), 0);
    EXPECT_TRUE(port.read(1024).isEmpty());
    // The simulator thread expects exactly these bytes, then sends them back; join waits for that
    // script to finish.
    terminal.play([&all](TerminalSimulator &t) {
        t.expect(all);
        t.send(all);
    });
    ASSERT_TRUE(port.write(all));
    terminal.join();
    EXPECT_TRUE(terminal.failures().isEmpty()) << terminal.failures().join(u'\n').toStdString();
    // Polls up to 200 times at 5 ms, one second in all, for the whole echo to arrive.
    for (int i = 0; i < 200 && port.bytesWaiting() < 256; ++i)
        QThread::msleep(5);
    EXPECT_EQ(port.bytesWaiting(), 256);
    EXPECT_EQ(port.read(100), all.left(100)); // at most what is asked for; the rest waits
    EXPECT_EQ(port.read(1024), all.mid(100));
}

TEST(SerialTest, DropsWhatArrivedBeforeTheOpen)
{
    TerminalSimulator terminal;
    // Sent before the port is opened, so open must discard it.
    terminal.send("stale");
    serial::Port port;
    ASSERT_TRUE(port.open(terminal.device()));
    EXPECT_EQ(port.bytesWaiting(), 0);
}

TEST(SerialTest, AnOpenThatFailsNamesTheDeviceAndTheSystemsReason)
{
    TestDir dir;
    const QString plain = dir.write(QStringLiteral("plain"), "x");
    const QString missing = dir.file(QStringLiteral("ttyS9"));
    serial::Port port;
    EXPECT_FALSE(port.open(missing));
    EXPECT_EQ(port.error(), missing + QStringLiteral(": No such file or directory"));
    EXPECT_FALSE(port.open(plain));
    // A regular file opens but is no terminal, so setting it up fails, and the error is the path
    // followed by that system text.
    EXPECT_EQ(port.error(), plain + QStringLiteral(": Inappropriate ioctl for device"));
    EXPECT_FALSE(port.isOpen());
}

TEST(SerialTest, APortIsOpenForOneUserAtATime)
{
    TerminalSimulator terminal;
    serial::Port first;
    serial::Port second;
    ASSERT_TRUE(first.open(terminal.device()));
    // While the first Port holds the device a second open fails as busy; after close the same open
    // succeeds.
    EXPECT_FALSE(second.open(terminal.device()));
    EXPECT_EQ(second.error(), terminal.device() + QStringLiteral(": Device or resource busy"));
    first.close();
    EXPECT_TRUE(second.open(terminal.device())) << second.error().toStdString();
}
