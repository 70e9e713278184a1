#include "event_wait.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

// The answer is the one that ended the wait: asked again, a condition that holds only at
// moments (two drawings alike) could say otherwise.
bool processEventsUntil(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (true) {
        if (done()) return true;
        if (timer.elapsed() >= timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

bool windowAnswers(int forMs) {
    constexpr int kTicks = 10;
    constexpr int kHeldMs = 2000;
    int ticks = 0;
    QTimer ticking;
    QObject::connect(&ticking, &QTimer::timeout, [&ticks] { ++ticks; });
    ticking.start(10);
    QElapsedTimer running;
    running.start();
    return processEventsUntil(
        [&] { return running.elapsed() >= forMs && ticks >= kTicks; }, forMs + kHeldMs);
}
