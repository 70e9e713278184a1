#include "event_wait.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

bool processEventsUntil(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return done();
}

int ticksWhileRunningEvents(int timeoutMs) {
    int ticks = 0;
    QTimer ticking;
    QObject::connect(&ticking, &QTimer::timeout, [&ticks] { ++ticks; });
    ticking.start(10);
    processEventsUntil([] { return false; }, timeoutMs);
    return ticks;
}
