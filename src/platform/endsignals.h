#pragma once
// The signals by which the system or the user asks a program to end (SIGTERM at logout or from
// kill, SIGINT from Ctrl+C, SIGHUP when its terminal goes), taken into the event loop: while an
// EndSignals object lives, these signals no longer end the process on the spot; each one that
// arrives calls onSignal in the main thread, from the event loop, once the code running when it
// came has returned there. The handler itself only writes a byte into a pipe.
#include "platform/fd.h"

#include <QObject>

#include <functional>

class QSocketNotifier;

namespace platform::endsignals {

class EndSignals : public QObject
{
    Q_OBJECT
public:
    // Only one may live at a time; a second one takes no signals (active() is false).
    explicit EndSignals(QObject *parent = nullptr);
    // The signals end the process again, as by default.
    ~EndSignals() override;
    EndSignals(const EndSignals &) = delete;
    EndSignals &operator=(const EndSignals &) = delete;

    [[nodiscard]] bool active() const { return readFd_.valid(); }
    // Called with the signal's number.
    std::function<void(int)> onSignal;

private:
    void take();

    UniqueFd readFd_;
    UniqueFd writeFd_;
    QSocketNotifier *notifier_ = nullptr;
};

} // namespace platform::endsignals
