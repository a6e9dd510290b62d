#pragma once
// Waiting without blocking the thread's event loop: timers, windows, sockets and queued calls
// keep running while the caller waits, and the thread sleeps in between.
#include <QEventLoop>
#include <QObject>

namespace platform::eventloop {

// The program's request to end, as the waits in hand see it. The session owns the program's one
// and hands it down to what waits; a wait that can be cut short watches it and ends as its own
// stop would. Raised once and never lowered: a second request changes nothing.
class EndRequest : public QObject
{
    Q_OBJECT
public:
    explicit EndRequest(QObject *parent = nullptr) : QObject(parent) {}
    // Raises it; the first time, requested() is emitted.
    void raise();
    [[nodiscard]] bool raised() const { return raised_; }

signals:
    void requested();

private:
    bool raised_ = false;
};

// The property of a window that finishes its work before the program ends (a card payment): the
// end request answers every other modal window as its escape would, never this one.
inline constexpr char FinishesBeforeEndProperty[] = "FinishesBeforeEnd";

// Runs the calling thread's events for Ms milliseconds; returns at once when Ms <= 0, and as soon
// as End (when given) is raised. Without an application there is no event loop to keep alive, and
// the thread sleeps instead.
void wait(int Ms, QEventLoop::ProcessEventsFlags Flags = QEventLoop::AllEvents,
          const EndRequest *End = nullptr);

// The one local wait: runs the thread's events until quit() is called, or End (when given) is
// raised; true when it ended by quit(). Nothing of the caller runs while it waits but what its
// own timers, notifiers and signals call.
class LocalWait
{
public:
    explicit LocalWait(const EndRequest *End = nullptr) : end_(End) {}
    LocalWait(const LocalWait &) = delete;
    LocalWait &operator=(const LocalWait &) = delete;

    // Waits; returns at once when End is raised already or quit() was called before.
    bool exec(QEventLoop::ProcessEventsFlags Flags = QEventLoop::AllEvents);
    void quit();
    [[nodiscard]] bool ended() const { return end_ != nullptr && end_->raised(); }

private:
    const EndRequest *end_;
    QEventLoop loop_;
    bool quit_ = false;
};

} // namespace platform::eventloop
