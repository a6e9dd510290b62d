/*
 * EndRequest latches the program's end request. LocalWait runs a nested QEventLoop that quit() or
 * a raised EndRequest stops. wait() builds one LocalWait and stops it with a single-shot timer.
 */
#include "platform/eventloop.h"

#include <QCoreApplication>
#include <QTimer>

#include <chrono>
#include <thread>

namespace platform::eventloop {

void EndRequest::raise()
{
    if (raised_)
        return;
    raised_ = true;
    emit requested();
}

bool LocalWait::exec(QEventLoop::ProcessEventsFlags Flags)
{
    if (quit_ || ended())
        return quit_;
    QMetaObject::Connection ending;
    // Connected only for this exec, so a raise outside it leaves the loop alone; the ended() check
    // above covers one raised before.
    if (end_ != nullptr)
        ending = QObject::connect(end_, &EndRequest::requested, &loop_, &QEventLoop::quit);
    loop_.exec(Flags);
    QObject::disconnect(ending);
    return quit_;
}

void LocalWait::quit()
{
    quit_ = true;
    loop_.quit();
}

void wait(int Ms, QEventLoop::ProcessEventsFlags Flags, const EndRequest *End)
{
    if (Ms <= 0)
        return;
    if (QCoreApplication::instance() == nullptr) {
        std::this_thread::sleep_for(std::chrono::milliseconds(Ms));
        return;
    }
    LocalWait wait(End);
    QTimer timer;
    timer.setSingleShot(true);
    // Precise, so a short wait is not stretched by a coarse timer's tolerance.
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, [&wait] { wait.quit(); });
    timer.start(Ms);
    (void)wait.exec(Flags);
}

} // namespace platform::eventloop
