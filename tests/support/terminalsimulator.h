#pragma once
// The bank's payment terminal on the far end of a pseudo-terminal pair: the program under test
// opens device() as its serial port, and a script on the simulator's own thread plays the
// terminal's side step by step.
//
//   TerminalSimulator terminal;
//   terminal.play([](TerminalSimulator &t) {
//       t.expect("B1D\r");          // the next bytes on the line must be these
//       t.send("\x05");
//       t.expectFrame(...);
//   });
//   ... run the program's side ...
//   terminal.join();
//   EXPECT_THAT(terminal.failures(), IsEmpty());
#include <QByteArray>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <thread>

class TerminalSimulator
{
public:
    TerminalSimulator();
    ~TerminalSimulator();
    TerminalSimulator(const TerminalSimulator &) = delete;
    TerminalSimulator &operator=(const TerminalSimulator &) = delete;

    [[nodiscard]] QString device() const { return device_; } // empty when no pair could be opened
    void play(std::function<void(TerminalSimulator &)> Script);
    void join();                                // waits until the script has ended
    [[nodiscard]] QByteArray received() const;  // every byte the terminal received so far
    [[nodiscard]] QStringList failures() const; // what the script did not see as it expected
    [[nodiscard]] bool finished() const { return finished_; }

    // Script steps, on the simulator's thread.
    // The next bytes received must be Bytes (waits up to Ms for them); false, recorded, if not.
    bool expect(const QByteArray &Bytes, int Ms = 10000);
    void send(const QByteArray &Bytes);
    // Bytes received during the next Ms (also consumed); for checking that nothing was sent.
    QByteArray quiet(int Ms);
    // Waits up to Ms until Condition holds (checked every few milliseconds).
    bool waitUntil(const std::function<bool()> &Condition, int Ms = 10000);

    // STX, Message, ETX and the block check of Message and ETX.
    [[nodiscard]] static QByteArray frame(const QByteArray &Message);
    [[nodiscard]] static char lrc(const QByteArray &Bytes);

private:
    void pump(int Ms); // reads what arrives within Ms into unread_

    int master_ = -1;
    int slave_ = -1; // kept open so that the far end never reads a hang-up between opens
    QString device_;
    std::thread thread_;
    std::atomic<bool> finished_{false};
    mutable QMutex mutex_;
    QByteArray received_;
    QByteArray unread_;
    QStringList failures_;
};
