#include "platform/eventloop.h"

#include <QCoreApplication>
#include <QTimer>

#include <chrono>
#include <thread>

namespace platform::eventloop {

void wait(int Ms, QEventLoop::ProcessEventsFlags Flags)
{
    if (Ms <= 0)
        return;
    if (QCoreApplication::instance() == nullptr) {
        std::this_thread::sleep_for(std::chrono::milliseconds(Ms));
        return;
    }
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(Ms);
    loop.exec(Flags);
}

} // namespace platform::eventloop
