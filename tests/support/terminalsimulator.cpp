#include "support/terminalsimulator.h"

#include <QDeadlineTimer>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

TerminalSimulator::TerminalSimulator()
{
    char name[256] = {};
    termios raw{};
    ::cfmakeraw(&raw);
    if (::openpty(&master_, &slave_, name, &raw, nullptr) != 0)
        return;
    ::fcntl(master_, F_SETFL, O_NONBLOCK);
    device_ = QString::fromLocal8Bit(name);
}

TerminalSimulator::~TerminalSimulator()
{
    join();
    if (master_ >= 0)
        ::close(master_);
    if (slave_ >= 0)
        ::close(slave_);
}

void TerminalSimulator::play(std::function<void(TerminalSimulator &)> Script)
{
    finished_ = false;
    thread_ = std::thread([this, Script = std::move(Script)] {
        Script(*this);
        finished_ = true;
    });
}

void TerminalSimulator::join()
{
    if (thread_.joinable())
        thread_.join();
}

QByteArray TerminalSimulator::received() const
{
    const QMutexLocker lock(&mutex_);
    return received_;
}

QStringList TerminalSimulator::failures() const
{
    const QMutexLocker lock(&mutex_);
    return failures_;
}

void TerminalSimulator::pump(int Ms)
{
    pollfd p{master_, POLLIN, 0};
    if (::poll(&p, 1, Ms) <= 0)
        return;
    char buffer[4096];
    const ssize_t n = ::read(master_, buffer, sizeof buffer);
    if (n <= 0)
        return;
    const QMutexLocker lock(&mutex_);
    received_.append(buffer, n);
    unread_.append(buffer, n);
}

bool TerminalSimulator::expect(const QByteArray &Bytes, int Ms)
{
    const QDeadlineTimer deadline(Ms);
    for (;;) {
        {
            const QMutexLocker lock(&mutex_);
            if (unread_.size() >= Bytes.size() || deadline.hasExpired()) {
                const QByteArray got = unread_.left(Bytes.size());
                unread_.remove(0, got.size());
                if (got == Bytes)
                    return true;
                failures_.append(
                    QStringLiteral("expected %1, got %2")
                        .arg(QString::fromLatin1(Bytes.toHex(' ')), QString::fromLatin1(got.toHex(' '))));
                return false;
            }
        }
        pump(qMax<qint64>(1, qMin<qint64>(50, deadline.remainingTime())));
    }
}

void TerminalSimulator::send(const QByteArray &Bytes)
{
    qsizetype done = 0;
    while (done < Bytes.size()) {
        const ssize_t n =
            ::write(master_, Bytes.constData() + done, static_cast<size_t>(Bytes.size() - done));
        if (n > 0)
            done += n;
        else if (errno != EAGAIN && errno != EINTR)
            return;
    }
}

QByteArray TerminalSimulator::quiet(int Ms)
{
    const QDeadlineTimer deadline(Ms);
    while (!deadline.hasExpired())
        pump(qMax<qint64>(1, deadline.remainingTime()));
    const QMutexLocker lock(&mutex_);
    return std::exchange(unread_, QByteArray());
}

bool TerminalSimulator::waitUntil(const std::function<bool()> &Condition, int Ms)
{
    const QDeadlineTimer deadline(Ms);
    while (!Condition()) {
        if (deadline.hasExpired()) {
            const QMutexLocker lock(&mutex_);
            failures_.append(QStringLiteral("a condition never held"));
            return false;
        }
        pump(5);
    }
    return true;
}

char TerminalSimulator::lrc(const QByteArray &Bytes)
{
    char sum = 0;
    for (const char c : Bytes)
        sum = static_cast<char>(sum ^ c);
    return sum;
}

QByteArray TerminalSimulator::frame(const QByteArray &Message)
{
    const QByteArray body = Message + '\x03';
    return '\x02' + body + lrc(body);
}
