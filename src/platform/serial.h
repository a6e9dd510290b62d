#pragma once
// Serial ports in place of the Windows COM ports. COMn is /dev/ttyS(n-1) unless the environment
// variable TESSVAR_COMn names another device (a USB adapter such as /dev/ttyUSB0, or one end of a
// pseudo-terminal). The line is raw: no echo, no line editing, no character translation and no
// flow control; reads never wait, so the caller polls as its protocol needs.
#include "platform/fd.h"

#include <QByteArray>
#include <QString>

namespace platform::serial {

// The device of COMn (Number >= 1).
[[nodiscard]] QString deviceOfPort(int Number);

struct LineSettings
{
    int baud = 9600;
    char parity = 'N'; // 'N' none, 'E' even, 'O' odd
    int dataBits = 8;  // 5 to 8
    int stopBits = 1;  // 1 or 2
};

class Port
{
public:
    Port() = default;
    ~Port();
    Port(const Port &) = delete;
    Port &operator=(const Port &) = delete;

    // Opens the device for reading and writing, for this process alone as a COM port is on
    // Windows (a second open fails with "Device or resource busy"), drops what was waiting and
    // sets the line. False when it cannot: error() then reads "<device>: <the system's reason>".
    [[nodiscard]] bool open(const QString &Device, const LineSettings &Settings = {});
    void close();
    [[nodiscard]] bool isOpen() const { return fd_.valid(); }
    // The open port's descriptor, for an event loop to wake when bytes arrive; -1 when closed.
    [[nodiscard]] int descriptor() const { return fd_.get(); }
    [[nodiscard]] QString error() const { return error_; }

    // Bytes received and waiting to be read; 0 when the port is closed.
    [[nodiscard]] int bytesWaiting() const;
    // Up to Max of the waiting bytes, without waiting; empty when none wait.
    [[nodiscard]] QByteArray read(int Max);
    // Sends every byte, waiting (at most a second) while the line's buffer is full. False when
    // they could not be sent; error() says why.
    [[nodiscard]] bool write(const QByteArray &Bytes);

private:
    bool fail(int Error);

    UniqueFd fd_;
    QString device_;
    QString error_;
};

} // namespace platform::serial
