/*
 * Opens serial devices for COM port numbers and drives them as raw, non-blocking lines.
 * deviceOfPort maps a number to a path; open() locks and configures the device through
 * configure(); read(), write() and bytesWaiting() then use the descriptor open() kept. Every
 * failure goes through fail(), which builds error() from the device name and the errno text. Each
 * open() first closes any earlier device, so a Port holds at most one descriptor.
 */
#include "platform/serial.h"

#include "platform/environment.h"
#include "platform/syscalls_internal.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace platform::serial {

namespace {

// The device that TESSVAR_COMn names for COMn; empty when none is named.
QString deviceFromEnvironment(int Number)
{
    return platform::environment::value(QByteArray("TESSVAR_COM" + QByteArray::number(Number)).constData())
        .trimmed();
}

// An unlisted rate such as 300 gives B0, which configure() turns into EINVAL.
speed_t speedOf(int Baud)
{
    switch (Baud) {
    case 1200:
        return B1200;
    case 2400:
        return B2400;
    case 4800:
        return B4800;
    case 9600:
        return B9600;
    case 19200:
        return B19200;
    case 38400:
        return B38400;
    case 57600:
        return B57600;
    case 115200:
        return B115200;
    default:
        return B0;
    }
}

// Any count outside 5 to 7 gives eight data bits.
tcflag_t sizeOf(int DataBits)
{
    switch (DataBits) {
    case 5:
        return CS5;
    case 6:
        return CS6;
    case 7:
        return CS7;
    default:
        return CS8;
    }
}

// Raw line with the given settings, receiver on, modem lines ignored, no flow control.
bool configure(int Fd, const LineSettings &Settings)
{
    const speed_t speed = speedOf(Settings.baud);
    termios t{};
    if (speed == B0 || ::tcgetattr(Fd, &t) != 0) {
        errno = speed == B0 ? EINVAL : errno;
        return false;
    }
    ::cfmakeraw(&t);
    t.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
    t.c_cflag |= sizeOf(Settings.dataBits) | CLOCAL | CREAD;
    // Any parity other than 'N' or 'O', not only 'E', sets even parity.
    if (Settings.parity != 'N')
        t.c_cflag |= Settings.parity == 'O' ? (PARENB | PARODD) : PARENB;
    if (Settings.stopBits == 2)
        t.c_cflag |= CSTOPB;
    t.c_iflag &= ~(IXON | IXOFF | IXANY);
    // VMIN and VTIME of zero make a read return at once with whatever is waiting, possibly
    // nothing.
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    return ::cfsetispeed(&t, speed) == 0 && ::cfsetospeed(&t, speed) == 0 &&
           ::tcsetattr(Fd, TCSANOW, &t) == 0 && ::tcflush(Fd, TCIFLUSH) == 0;
}

} // namespace

QString deviceOfPort(int Number)
{
    const QString named = deviceFromEnvironment(Number);
    // With no variable set, COM1 becomes /dev/ttyS0 and COM3 becomes /dev/ttyS2.
    return named.isEmpty() ? QStringLiteral("/dev/ttyS%1").arg(Number - 1) : named;
}

Port::~Port()
{
    close();
}

bool Port::fail(int Error)
{
    error_ = device_ + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(Error));
    return false;
}

bool Port::open(const QString &Device, const LineSettings &Settings)
{
    close();
    device_ = Device;
    error_.clear();
    UniqueFd fd =
        sys::open(QFile::encodeName(Device).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (!fd)
        return fail(errno);
    int error = 0;
    // The non-blocking flock makes a second opener fail at once; its EWOULDBLOCK is reported as
    // EBUSY, so error() reads as a busy device.
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
        error = errno == EWOULDBLOCK ? EBUSY : errno;
    else if (::ioctl(fd.get(), TIOCEXCL) != 0 || !configure(fd.get(), Settings))
        error = errno;
    if (error != 0)
        return fail(error);
    // Only a fully set-up descriptor is kept; on any failure the local one closes when it leaves
    // scope.
    fd_ = std::move(fd);
    return true;
}

void Port::close()
{
    if (fd_)
        ::ioctl(fd_.get(), TIOCNXCL); // another process may hold the device open too (a pseudo-terminal)
    fd_.reset();                      // and ends the lock
}

int Port::bytesWaiting() const
{
    int count = 0;
    if (!fd_ || ::ioctl(fd_.get(), FIONREAD, &count) != 0)
        return 0;
    return count;
}

QByteArray Port::read(int Max)
{
    QByteArray bytes(qMax(Max, 0), Qt::Uninitialized);
    ssize_t n = -1;
    if (fd_ && Max > 0)
        n = sys::read(fd_.get(), bytes.data(), static_cast<size_t>(Max));
    // A failed read, including EAGAIN when nothing waits, yields an empty array rather than an
    // error.
    bytes.resize(n > 0 ? n : 0);
    return bytes;
}

bool Port::write(const QByteArray &Bytes)
{
    if (!fd_)
        return fail(EBADF);
    const char *data = Bytes.constData();
    qsizetype left = Bytes.size();
    while (left > 0) {
        const ssize_t n = sys::write(fd_.get(), data, static_cast<size_t>(left));
        if (n >= 0) {
            data += n;
            left -= n;
            continue;
        }
        if (errno != EAGAIN)
            return fail(errno);
        pollfd p{fd_.get(), POLLOUT, 0};
        // Waits up to 1000 ms for room in the buffer; a timeout is reported as ETIMEDOUT.
        if (const int ready = sys::poll(&p, 1, 1000); ready <= 0)
            return fail(ready == 0 ? ETIMEDOUT : errno);
    }
    return true;
}

} // namespace platform::serial
